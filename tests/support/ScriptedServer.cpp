/*
 * Each accepted socket gets a Connection record that the server owns. readFrom() adds incoming
 * bytes to the record, writes the greeting once a stream header appears, and then plays matching
 * replies. The destructor aborts every socket and frees the records.
 */
#include "support/ScriptedServer.h"

#include <QTcpSocket>

ScriptedServer::ScriptedServer(const QByteArray& greeting, const QList<Reply>& replies, QObject* parent)
    : QTcpServer(parent), greeting(greeting), replies(replies)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        // One newConnection can stand for several sockets, so the loop drains every pending one.
        while (QTcpSocket* socket = nextPendingConnection()) {
            ++acceptedCount;
            auto* connection = new Connection;
            connection->socket = socket;
            connections.append(connection);
            connect(socket, &QTcpSocket::readyRead, this, [this, connection] { readFrom(*connection); });
        }
    });
}

ScriptedServer::~ScriptedServer()
{
    for (Connection* connection : qAsConst(connections)) {
        connection->socket->abort();
        delete connection;
    }
}

bool ScriptedServer::start(const QHostAddress& address, quint16 port)
{
    // A non-loopback address is refused without ever listening.
    return address.isLoopback() && listen(address, port);
}

QByteArray ScriptedServer::received() const
{
    QByteArray all;
    for (const Connection* connection : connections)
        all += connection->received;
    return all;
}

void ScriptedServer::readFrom(Connection& connection)
{
    connection.received += connection.socket->readAll();
    // Triggers are matched against everything this connection has sent so far, so a trigger split
    // across two reads still matches.
    if (!connection.greeted && connection.received.contains("<stream:stream")) {
        connection.greeted = true;
        connection.socket->write(greeting);
    }
    if (!connection.greeted)
        return;
    // Replies are checked in script order, and one read can fire several of them. A reply that has
    // fired is never written again.
    for (int i = 0; i < replies.size(); ++i) {
        if (!connection.fired.contains(i) && connection.received.contains(replies.at(i).first)) {
            connection.fired.append(i);
            connection.socket->write(replies.at(i).second);
        }
    }
}
