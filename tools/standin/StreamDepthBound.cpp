#include "tools/standin/StreamDepthBound.h"

#include <QDebug>
#include <QHostAddress>
#include <QMetaMethod>
#include <QSslSocket>

#include <QXmppIncomingClient.h>

namespace {
// The library's slot that reads the socket into its stream (private in QXmpp 1.4).
constexpr const char* streamReadSlot = "_q_socketReadyRead()";
} // namespace

bool StreamDepthBound::install(QXmppIncomingClient* stream)
{
    auto* socket = stream ? stream->findChild<QSslSocket*>() : nullptr;
    const int readMethod =
        stream ? stream->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(streamReadSlot)) : -1;
    if (!socket || readMethod < 0 || !QObject::disconnect(socket, &QIODevice::readyRead, stream, nullptr))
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
    framer.reset();
}

void StreamDepthBound::socketReadyRead()
{
    if (!stream)
        return;
    if (refused) {
        socket->skip(socket->bytesAvailable());
        return;
    }
    // A look at what arrived, which stays in the socket for the stream to read.
    socket->startTransaction();
    const QByteArray fresh = socket->read(socket->bytesAvailable());
    socket->rollbackTransaction();
    QVector<XmlFramer::Mark> marks;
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
    stream->metaObject()->method(readMethod).invoke(stream, Qt::DirectConnection);
}
