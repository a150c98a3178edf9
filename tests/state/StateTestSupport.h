#pragma once

// Shared set-up of the state tests: the application's identity (which places the settings
// in the test's private home), loopback-only addresses for every service, and a small
// loopback HTTP server.

#include "Business/Core.h"
#include "Network/Network.h"
#include "Network/Settings.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <functional>

namespace StateTest {

// Before any service is built: settings under the application's names, and every address
// of the service on loopback (nothing listens on port 9, so a stray request fails at once).
inline void prepareApplication()
{
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setOrganizationDomain(QStringLiteral("http://127.0.0.1"));
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    qputenv("VANTORELL_TEST_CHAT_HOST", "127.0.0.1");
    qputenv("VANTORELL_WEB_FRONTEND", "http://127.0.0.1:9");
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:9");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("VANTORELL_CONFIG_SERVICE"))
        qputenv("VANTORELL_CONFIG_SERVICE", "http://127.0.0.1:9");
    qputenv("VANTORELL_WEBSITE", "http://127.0.0.1:9");
    // The texts the tests compare are the English ones.
    if (!Settings::language.isSet())
        Settings::language.setValue(QStringLiteral("en"));
}

// Signs the operator's login into the network service as the login form would, once the
// service has read its own fields at initialisation (which would overwrite it otherwise).
inline bool setLogin(const QString& login)
{
    Network* network = Core::network();
    if (!QTest::qWaitFor([network] { return network->isInitialized(); }, 30000))
        return false;
    network->editLoginFields([&login](Network::LoginFields& fields) { fields.user = login; });
    return true;
}

struct HttpAnswer
{
    int status = 200; // 0: no answer at all, the connection stays open
    QByteArray body;
};

// Answers every GET with what the handler gives for its target (path and query). One
// request per connection; the server stops with the object.
class HttpServer : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<HttpAnswer(const QString& target)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr)
        : QObject(parent), handler(std::move(handler))
    {
        connect(&server, &QTcpServer::newConnection, this, &HttpServer::accept);
    }

    bool start() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }
    QString base() const { return QStringLiteral("http://127.0.0.1:") + QString::number(port()); }

    QStringList targets; // every request's target, in arrival order
    int abandoned = 0;   // requests left unanswered that the client gave up (closed)

private slots:
    void accept()
    {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            auto* buffer = new QByteArray;
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QObject::destroyed, [buffer] { delete buffer; });
            connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
                buffer->append(socket->readAll());
                if (!buffer->contains("\r\n\r\n"))
                    return;
                const QList<QByteArray> line = buffer->left(buffer->indexOf("\r\n")).split(' ');
                const QString target = line.size() > 1 ? QString::fromLatin1(line.at(1)) : QString();
                buffer->clear();
                targets.append(target);
                const HttpAnswer answer = handler(target);
                if (answer.status == 0) {
                    connect(socket, &QTcpSocket::disconnected, this, [this] { ++abandoned; });
                    return;
                }
                QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) + " X\r\n";
                reply += "Content-Type: application/json\r\nConnection: close\r\n";
                reply += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
                reply += answer.body;
                socket->write(reply);
                socket->disconnectFromHost();
            });
        }
    }

private:
    QTcpServer server;
    Handler handler;
};

} // namespace StateTest
