#include "Network/Xmpp/XmppReadGate.h"

#include <QSslSocket>

#include <QXmppClient.h>
#include <QXmppOutgoingClient.h>

XmppReadGate* XmppReadGate::install(QXmppClient* client)
{
    auto* stream = client ? client->findChild<QXmppOutgoingClient*>() : nullptr;
    QSslSocket* socket = stream ? stream->socket() : nullptr;
    if (!socket || stream->metaObject()->indexOfSlot("_q_socketReadyRead()") < 0)
        return nullptr;
    // The stream reads when the gate says so, no longer at every read of the socket. (Its
    // connection is made by function pointer, which only a disconnection of the whole pair
    // undoes; it is the stream's only one from this signal.)
    if (!QObject::disconnect(socket, SIGNAL(readyRead()), stream, nullptr))
        return nullptr;
    return new XmppReadGate(socket, stream);
}

XmppReadGate::XmppReadGate(QSslSocket* socket, QObject* stream)
    : QObject(socket), socket(socket), stream(stream)
{
    connect(socket, &QIODevice::readyRead, this, &XmppReadGate::socketReadyRead);
    // After the stream's own handlers, which start their stream afresh on the same signals.
    connect(socket, &QAbstractSocket::connected, this, &XmppReadGate::restart);
    connect(socket, &QSslSocket::encrypted, this, &XmppReadGate::restart);
    connect(socket, &QAbstractSocket::disconnected, this, &XmppReadGate::restart);
}

void XmppReadGate::restart()
{
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    framer.reset();
    held = 0;
    whole = -1;
    ++generation;
}

void XmppReadGate::socketReadyRead()
{
    // The stream's handling may make the socket read again (the TLS handshake does).
    if (busy) {
        again = true;
        return;
    }
    busy = true;
    do {
        again = false;
        step();
    } while (again);
    busy = false;
}

void XmppReadGate::step()
{
    if (!stream)
        return;
    if (!socket->isTransactionStarted()) {
        socket->startTransaction();
        held = 0;
        whole = -1;
    }
    // Only what arrived since the last look: the transaction keeps the rest in the socket.
    const QByteArray fresh = socket->read(socket->bytesAvailable());
    if (fresh.isEmpty()) {
        if (held == 0)
            socket->rollbackTransaction();
        return;
    }
    const qint64 end = framer.feed(fresh.constData(), fresh.size());
    if (end >= 0)
        whole = held + end;
    held += fresh.size();

    if (framer.restIsSpace()) {
        // Whole units (and white space, a keep-alive of the server's): all of it goes on.
        socket->rollbackTransaction();
        handOn();
        held = 0;
        whole = -1;
        return;
    }
    if (whole <= 0)
        return; // nothing whole yet: the stream is not bothered

    // Whole units and the start of the next one: the stream must see only the units. The
    // socket's buffer cannot be cut at its end, so it is emptied and the units put back.
    socket->rollbackTransaction();
    const QByteArray all = socket->read(held);
    const QByteArray rest = all.mid(int(whole));
    unget(all.left(int(whole)));
    const unsigned before = generation;
    handOn();
    unget(rest);
    if (generation != before) {
        // A new stream began meanwhile: what follows is read from its start.
        again = true;
        return;
    }
    // The rest has been looked at already.
    socket->startTransaction();
    socket->read(rest.size());
    held = rest.size();
    whole = -1;
}

void XmppReadGate::handOn()
{
    QMetaObject::invokeMethod(stream, "_q_socketReadyRead", Qt::DirectConnection);
}

void XmppReadGate::unget(const QByteArray& bytes)
{
    for (int i = bytes.size() - 1; i >= 0; --i)
        socket->ungetChar(bytes.at(i));
}
