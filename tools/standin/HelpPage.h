#pragma once

#include <QByteArray>

class LoopbackHttpServer;

// The online-help page that the console opens from its menu strip, as the service's web
// front end serves it (its path; the console adds a query, which the server ignores).
namespace HelpPage {
QByteArray path();
QByteArray html();
// Serves the page on the server under its path.
void addTo(LoopbackHttpServer& server);
} // namespace HelpPage
