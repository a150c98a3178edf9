/*
 * Serves a fixed help page under one path on a loopback HTTP server.
 */
#include "tools/standin/HelpPage.h"

#include "tools/standin/LoopbackHttpServer.h"

namespace HelpPage {
QByteArray path()
{
    return QByteArrayLiteral("/chat/index.html");
}

QByteArray html()
{
    return QByteArrayLiteral(
        "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Vantorell help</title></head>\n"
        "<body style=\"font-family: sans-serif; font-size: 12px\">\n"
        "<h3 id=\"title\">Vantorell Desktop help</h3>\n"
        "<p>The <b>Visitors</b> tab lists who is on your sites now: chatting, browsing or busy with a "
        "colleague. Click a name to open a chat tab.</p>\n"
        "<p>A tab turns orange when a visitor writes while you look elsewhere.</p>\n"
        "<p>Choose your availability in the first button of the top row; "
        "\"2nd line\" takes no new chats.</p>\n"
        "</body></html>\n");
}

// The server strips the query before looking up a route, so the page is found whatever query the
// console appends. The route sets a body, an HTML content type with charset and this path.
void addTo(LoopbackHttpServer& server)
{
    LoopbackHttpServer::Route route;
    route.body = html();
    route.contentType = QByteArrayLiteral("text/html; charset=utf-8");
    server.setRoute(path(), route);
}
} // namespace HelpPage
