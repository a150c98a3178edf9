#pragma once

#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>

// A small HTTPS server on loopback that answers GET requests from a table of paths.
class FeedServer : public QTcpServer
{
    Q_OBJECT
public:
    FeedServer(const QSslCertificate& certificate, const QSslKey& key) : certificate(certificate), key(key) {}

    // Port 0 lets the system choose a free port, and url() reads it back through serverPort(), so
    // addresses only mean something after start() has returned true.
    bool start() { return listen(QHostAddress::LocalHost, 0); }
    QString url(const QString& path) const
    {
        return QStringLiteral("https://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    // Keys are the request target exactly as sent, so "/a.xml?x=1" and "/a.xml" are different
    // keys.
    QMap<QString, QByteArray> bodies;
    int requests = 0;

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate);
        socket->setPrivateKey(key);
        // Parenting to the server and deleting on disconnect free each socket that got past
        // setSocketDescriptor, whichever side ends the connection.
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket] {
            QByteArray& request = pending[socket];
            request += socket->readAll();
            // TLS can deliver the request in pieces, so the bytes wait in pending and nothing is
            // answered until the header's blank line has arrived.
            if (!request.contains("\r\n\r\n"))
                return;
            ++requests;
            // For "GET /feed.xml HTTP/1.1" the split gives three words and the path "/feed.xml"; a
            // request line without a space leaves an empty path.
            const QList<QByteArray> words = request.left(request.indexOf("\r\n")).split(' ');
            const QString path = words.size() > 1 ? QString::fromLatin1(words.at(1)) : QString();
            pending.remove(socket);
            QByteArray reply;
            if (bodies.contains(path)) {
                const QByteArray body = bodies.value(path);
                reply = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                        QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
            } else {
                reply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            }
            socket->write(reply);
            socket->disconnectFromHost();
        });
        socket->startServerEncryption();
    }

private:
    QSslCertificate certificate;
    QSslKey key;
    QMap<QSslSocket*, QByteArray> pending;
};
