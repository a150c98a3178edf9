#include "Network/Xmpp/QXmppInsides.h"

#include <QMetaMethod>
#include <QSslSocket>
#include <QTimer>

#include <QXmppClient.h>
#include <QXmppOutgoingClient.h>

// The class QXmppStream names its friend, for its own tests, so that they reach its private
// parse: the only way to give the stream bytes without putting them back into the socket.
class tst_QXmppStream
{
public:
    static void process(QXmppStream* stream, const QByteArray& bytes)
    {
        stream->processData(QString::fromUtf8(bytes));
    }
};

namespace {
QXmppOutgoingClient* clientStream(const QXmppClient* client)
{
    return client ? client->findChild<QXmppOutgoingClient*>() : nullptr;
}
} // namespace

namespace QXmppInsides {

QXmppStream* streamOf(const QXmppClient* client)
{
    return clientStream(client);
}

QSslSocket* socketOf(const QXmppClient* client)
{
    QXmppOutgoingClient* stream = clientStream(client);
    return stream ? stream->socket() : nullptr;
}

QTimer* reconnectionTimerOf(const QXmppClient* client)
{
    if (!client)
        return nullptr;
    const auto timers = client->findChildren<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
    return timers.size() == 1 ? timers.first() : nullptr;
}

int slotIndex(const QObject* stream, const char* signature)
{
    return stream ? stream->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(signature)) : -1;
}

bool detachReading(QSslSocket* socket, QObject* stream)
{
    return QObject::disconnect(socket, &QIODevice::readyRead, stream, nullptr);
}

void readSocket(QObject* stream, int readSlot)
{
    stream->metaObject()->method(readSlot).invoke(stream, Qt::DirectConnection);
}

void parse(QObject* stream, const QByteArray& bytes)
{
    if (auto* xmppStream = qobject_cast<QXmppStream*>(stream))
        tst_QXmppStream::process(xmppStream, bytes);
}

void endStream(QObject* stream, int endSlot)
{
    stream->metaObject()->method(endSlot).invoke(stream, Qt::QueuedConnection);
}

} // namespace QXmppInsides
