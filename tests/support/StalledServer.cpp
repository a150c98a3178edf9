/*
 * Accepts connections and throws away whatever clients send. A single timer, started at the first
 * connection when there is something to drip, sends each connected client its next byte on every
 * tick. Each client keeps its own offset, so one that joins late starts from the first byte.
 */
#include "support/StalledServer.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimer>

StalledServer::StalledServer(const QByteArray& drip, int intervalMs, QObject* parent)
    : QTcpServer(parent), drip(drip), timer(new QTimer(this))
{
    timer->setInterval(intervalMs);
    connect(timer, &QTimer::timeout, this, &StalledServer::dripOnce);
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++acceptedCount;
            // What the client says is read and forgotten.
            connect(socket, &QTcpSocket::readyRead, socket, [socket] { socket->readAll(); });
            clients.append({socket, 0});
        }
        // The timer is shared by all clients and is started only once. With an empty drip it never
        // starts, and the server stays silent.
        if (!this->drip.isEmpty() && !timer->isActive())
            timer->start();
    });
}

StalledServer::~StalledServer()
{
    for (const auto& client : qAsConst(clients))
        client.first->abort();
}

bool StalledServer::start(quint16 port)
{
    return listen(QHostAddress::LocalHost, port);
}

int StalledServer::open() const
{
    int count = 0;
    for (const auto& client : clients)
        count += client.first->state() == QAbstractSocket::ConnectedState ? 1 : 0;
    return count;
}

void StalledServer::dripOnce()
{
    for (auto& client : clients) {
        // Closed clients and those already sent the whole drip are skipped, and the timer keeps
        // ticking regardless.
        if (client.first->state() != QAbstractSocket::ConnectedState || client.second >= drip.size())
            continue;
        client.first->write(drip.mid(client.second, 1));
        ++client.second;
    }
}
