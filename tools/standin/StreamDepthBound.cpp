/*
 * Puts an XmlFramer in front of a client stream's socket. Each readyRead is peeked inside a
 * rolled-back transaction and fed to the framer, and only then handed to the stream's own read
 * slot through QXmppInsides. Because install detaches the stream's direct reading, this object is
 * the socket's only path into the parser. A nesting deeper than maxDepth ends the stream with a
 * policy-violation error.
 */
#include "tools/standin/StreamDepthBound.h"

#include "Network/Xmpp/QXmppInsides.h"

#include <QDebug>
#include <QHostAddress>
#include <QSslSocket>

#include <QXmppIncomingClient.h>

bool StreamDepthBound::install(QXmppIncomingClient* stream)
{
    auto* socket = stream ? stream->findChild<QSslSocket*>() : nullptr;
    // The server's side of the stream reads as the client's does (QXmppInsides).
    const int readMethod = QXmppInsides::slotIndex(stream, QXmppInsides::streamReadSlot);
    // The socket and the read slot are both checked before reading is detached.
    if (!socket || readMethod < 0 || !QXmppInsides::detachReading(socket, stream))
        return false;
    new StreamDepthBound(socket, stream, readMethod);
    return true;
}

StreamDepthBound::StreamDepthBound(QSslSocket* socket, QXmppIncomingClient* stream, int readMethod)
    : QObject(stream), socket(socket), stream(stream), readMethod(readMethod)
{
    framer.setLimits(maxDepth, 0);
    connect(socket, &QIODevice::readyRead, this, &StreamDepthBound::socketReadyRead);
    // The stream starts afresh once encrypted.
    connect(socket, &QSslSocket::encrypted, this, &StreamDepthBound::restart);
}

void StreamDepthBound::restart()
{
    // After TLS starts the client opens a new stream, so the framer's state starts over.
    framer.reset();
}

void StreamDepthBound::socketReadyRead()
{
    // The stream may already be deleted, and the QPointer then reads null.
    if (!stream)
        return;
    if (refused) {
        // Once refused, everything further is discarded unread.
        socket->skip(socket->bytesAvailable());
        return;
    }
    // A look at what arrived, which stays in the socket for the stream to read.
    socket->startTransaction();
    const QByteArray fresh = socket->read(socket->bytesAvailable());
    socket->rollbackTransaction();
    QVector<XmlFramer::Mark> marks;
    // The framer keeps its state between calls, so nesting split across reads is still counted.
    framer.feed(fresh.constData(), fresh.size(), &marks);
    for (const XmlFramer::Mark& mark : qAsConst(marks)) {
        if (mark.kind != XmlFramer::Mark::TooDeep)
            continue;
        refused = true;
        socket->skip(socket->bytesAvailable());
        qWarning().noquote() << QStringLiteral(
                                    "Refused a stanza nested deeper than %1 levels from %2; its stream ends")
                                    .arg(maxDepth)
                                    .arg(stream->jid().isEmpty() ? socket->peerAddress().toString()
                                                                 : stream->jid());
        stream->sendData(QByteArrayLiteral("<stream:error><policy-violation "
                                           "xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"));
        stream->disconnectFromHost();
        return;
    }
    // No mark was too deep, so the stream now reads the same bytes itself.
    QXmppInsides::readSocket(stream, readMethod);
}
