#pragma once

#include "Network/Xmpp/XmlFramer.h"

#include <QObject>
#include <QPointer>

class QSslSocket;
class QXmppIncomingClient;

// Stands between a client stream's socket and the library's parser, which recurses once per
// level of a stanza: a client that sends one nested deep enough would bring the whole server
// down. Every piece the client sends is read here first; while nothing in it goes deeper than
// maxDepth, the stream reads it as it always does. A stanza that goes deeper is never handed
// on: that client's stream ends with a policy-violation stream error, as a server ends a
// stream that breaks its limits; the other sessions are not touched.
class StreamDepthBound : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxDepth = 100;

    // Puts a bound on the stream (before it has read anything); it lives as long as the
    // stream. False, and the stream left as it was, when this library's stream cannot be
    // bound so.
    static bool install(QXmppIncomingClient* stream);

private slots:
    void socketReadyRead();
    void restart();

private:
    StreamDepthBound(QSslSocket* socket, QXmppIncomingClient* stream, int readMethod);

    QSslSocket* socket;
    QPointer<QXmppIncomingClient> stream;
    int readMethod;
    XmlFramer framer;
    bool refused = false;
};
