#pragma once

#include "Network/Xmpp/XmlFramer.h"

#include <QObject>
#include <QPointer>

class QSslSocket;
class QXmppClient;

// Stands between the client's socket and the library's stream, which parses everything it
// has buffered every time the socket has read something, until that parses as whole
// elements: a reply of megabytes read in small pieces was parsed again at every piece, and
// a multi-byte character split between two reads was decoded as two broken halves. The gate
// hands the stream only whole top-level elements (the stream's own tags and whole stanzas),
// so the stream parses each byte once; what the stream does with them is unchanged.
//
// The bytes not yet handed on stay in the socket (read under a transaction, so each new
// piece is looked at once); the stream reads them itself when they are whole.
class XmppReadGate : public QObject
{
    Q_OBJECT
public:
    // Puts a gate on the client's stream; it lives as long as the client. Returns null, and
    // leaves the library as it was, when this library's stream cannot be gated.
    static XmppReadGate* install(QXmppClient* client);

private slots:
    void socketReadyRead();
    // A new stream on the socket (connected, encrypted or closed).
    void restart();

private:
    XmppReadGate(QSslSocket* socket, QObject* stream);
    void step();
    void handOn();
    void unget(const QByteArray& bytes);

    QSslSocket* socket;
    QPointer<QObject> stream;
    XmlFramer framer;
    qint64 held = 0;         // bytes read under the open transaction
    qint64 whole = -1;       // where the last whole unit among them ends
    unsigned generation = 0; // counts the restarts, which may come while the stream reads
    bool busy = false;
    bool again = false;
};
