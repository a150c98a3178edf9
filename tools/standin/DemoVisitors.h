#pragma once

class StandInServer;

// Simulated visitors for the demo: a few visitors on the customer's site with revisions and
// custom fields, a history, other operators and quick responses, and now and then a
// visitor's message (with its record) and typing preview to every signed-in session, once
// every messagePeriodMs.
void addDemoVisitors(StandInServer& server, int messagePeriodMs = 45000);
