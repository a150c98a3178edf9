#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSslCertificate>
#include <QSslKey>
#include <QTcpServer>
#include <QUrl>

#include <functional>

class QTcpSocket;

// A small HTTP/1.1 server on loopback for the service's file servers, the upload path of its
// web front end, the configuration service and the update feed: each path answers as its
// route says (status, body, with or without Content-Length, or a response that never ends),
// or as the answer function says for a path without a route. Every request is kept. It
// serves the stand-in's co-browsing page (CobrowsePage) from the start, and speaks HTTPS once
// given a certificate.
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
        // Sent as Content-Encoding when set; the body is given encoded so.
        QByteArray contentEncoding;
        // Sends the headers and half the body, then nothing more.
        bool stall = false;
        // Takes the request and never answers; the connection stays open.
        bool silent = false;
        // Further header lines, such as Location or Content-Encoding.
        QList<QPair<QByteArray, QByteArray>> headers;
        // Sent in chunks (Transfer-Encoding: chunked), with no Content-Length.
        bool chunked = false;
        // Sent gzip-encoded, with Content-Encoding: gzip.
        bool gzip = false;
        // A body of that many bytes made as it goes out, instead of body, for bodies larger
        // than a test would hold: sent as fast as the client takes it, never ahead of it.
        qint64 generatedSize = -1;
        // Interim answers (100, 103, ...) written, each with its empty header block, before
        // the answer itself.
        QList<int> interim;
        // The connection closes before the body is whole: a chunked body before its last
        // chunk, any other after half of it.
        bool cutShort = false;
        // The answer goes out one byte every trickleMs, the status line and headers too when
        // trickleHead is set (a server that makes a client wait without ever going silent).
        int trickleMs = 0;
        bool trickleHead = false;
    };
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QMap<QByteArray, QByteArray> headers; // names in lower case
        QByteArray body;
    };

    using Answer = std::function<Route(const Request& request)>;

    explicit LoopbackHttpServer(QObject* parent = nullptr);
    ~LoopbackHttpServer() override;

    bool start(const QHostAddress& address = QHostAddress::LocalHost);
    // Every connection from now on is TLS with this certificate.
    void setCertificate(const QSslCertificate& certificate, const QSslKey& key);
    bool isSecure() const { return !certificate.isNull(); }
    QString baseUrl() const;
    QString url(const QString& path) const { return baseUrl() + path; }
    // The bytes a generated body of size bytes consists of.
    static QByteArray generatedBody(qint64 size);

    // Routes match the path without its query.
    void setRoute(const QByteArray& path, const Route& route) { routes.insert(path, route); }
    // For every path without a route (404 without it).
    void setAnswer(Answer answer) { fallback = std::move(answer); }
    QList<Request> requests;
    // Connections that are still open (a stalled answer keeps its connection).
    int openConnections() const;
    // Silent requests whose client gave up (closed the connection).
    int abandoned() const { return abandonedRequests; }

signals:
    void requestReceived(const LoopbackHttpServer::Request& request);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readFrom(QTcpSocket* socket);
    void respond(QTcpSocket* socket, const Request& request);
    // Writes the next pieces of a streamed answer while the socket's queue is short.
    void pump(QTcpSocket* socket);
    // Writes bytes one at a time, one every intervalMs, then closes the connection.
    void trickle(QTcpSocket* socket, const QByteArray& bytes, int intervalMs);
    class Stream;

    QMap<QByteArray, Route> routes;
    Answer fallback;
    QSslCertificate certificate;
    QSslKey key;
    QMap<QTcpSocket*, QByteArray> buffers;
    QList<QTcpSocket*> waiting;         // connections of silent requests
    QMap<QTcpSocket*, Stream*> streams; // answers still going out
    int abandonedRequests = 0;
};
