#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

class QTcpSocket;

// A small HTTP/1.1 server on loopback for the service's file servers and the upload path of
// its web front end: each path answers as its route says (status, body, with or without
// Content-Length, or a response that never ends). Every request is kept. It serves the
// stand-in's co-browsing page (CobrowsePage) from the start, and speaks HTTPS once given a
// certificate.
class LoopbackHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Route
    {
        int status = 200;
        QByteArray body;
        QByteArray contentType = QByteArrayLiteral("application/octet-stream");
        // Without it the body ends when the connection closes.
        bool contentLength = true;
        // Sends the headers and half the body, then nothing more.
        bool stall = false;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    explicit LoopbackHttpServer(QObject* parent = nullptr);

    bool start(const QHostAddress& address = QHostAddress::LocalHost);
    // Every connection from now on is TLS with this certificate.
    void setCertificate(const QSslCertificate& certificate, const QSslKey& key);
    bool isSecure() const { return !certificate.isNull(); }
    QString baseUrl() const;
    QString url(const QString& path) const { return baseUrl() + path; }

    void setRoute(const QByteArray& path, const Route& route) { routes.insert(path, route); }
    QList<Request> requests;
    // Connections that are still open (a stalled answer keeps its connection).
    int openConnections() const;

signals:
    void requestReceived(const LoopbackHttpServer::Request& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);

    QMap<QByteArray, Route> routes;
    QMap<QTcpSocket*, QByteArray> buffers;
    QSslCertificate certificate;
    QSslKey key;
};
