#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QTcpServer>

class QTcpSocket;

// A hostile XMPP server on a loopback address that plays a script: once a client has opened
// its stream, it writes the greeting (its own stream header and whatever follows); each
// reply is written once per connection, as soon as what the client sent holds its trigger.
// It keeps every byte the client sent, to prove what never went out.
class ScriptedServer : public QTcpServer
{
    Q_OBJECT
public:
    using Reply = QPair<QByteArray, QByteArray>; // trigger, what is written

    explicit ScriptedServer(const QByteArray& greeting, const QList<Reply>& replies = {},
                            QObject* parent = nullptr);
    ~ScriptedServer() override;

    // On 127.0.0.1 (or the given loopback address), on the given port or one the system picks.
    bool start(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    int accepted() const { return acceptedCount; }
    // Everything the clients sent, connection after connection.
    QByteArray received() const;

private:
    struct Connection
    {
        QTcpSocket* socket = nullptr;
        QByteArray received;
        bool greeted = false;
        QList<int> fired;
    };
    void readFrom(Connection& connection);

    QByteArray greeting;
    QList<Reply> replies;
    int acceptedCount = 0;
    QList<Connection*> connections;
};
