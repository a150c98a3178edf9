#pragma once

class LoopbackHttpServer;
class StandInServer;

// Simulated visitors for the demo: visitors on the customers' sites from several countries,
// systems and browsers with revisions and custom fields, one chatting, one busy with another
// operator (it can be seized), a history, the other operators (the redirect targets) and
// tagged quick responses. Every messagePeriodMs (the first time after 5 s at most) the
// chatting visitor sends every signed-in session a typing preview and a message (with its
// record); 0 leaves them out. It answers the operator's messages with a preview and a reply.
// With a file server, a second chatting visitor sends a file that this server serves.
// Every movePeriodMs something happens on the sites, in a round of twelve that starts again:
// visitors arrive and leave, start chatting, are taken by the second operator, go back to
// browsing; so every poll of the visitor list (30 s) finds it changed. 0 keeps the list still.
// Only the unnamed Berlin visitor and three later ones move; the others stay as they are.
void addDemoVisitors(StandInServer& server, int messagePeriodMs = 45000, LoopbackHttpServer* files = nullptr,
                     int movePeriodMs = 10000);

// The same surface filled with hostile data: markup and scripts in every text, control
// characters, "../" and absolute file names, fields of 100 KB; a visitor sends all of it as
// messages now and then (with a file server, file links with such names as well).
void addHostileVisitors(StandInServer& server, int messagePeriodMs = 45000,
                        LoopbackHttpServer* files = nullptr);
