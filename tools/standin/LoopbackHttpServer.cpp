#include "LoopbackHttpServer.h"

#include "tools/standin/CobrowsePage.h"

#include <QSslSocket>

#include <QTcpSocket>

namespace {
// Requests larger than this are cut off: the stand-in never needs more.
constexpr int maxRequest = 64 * 1024 * 1024;

QByteArray reason(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
} // namespace

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QTcpServer(parent)
{
    Route page;
    page.body = CobrowsePage::html();
    page.contentType = "text/html; charset=utf-8";
    routes.insert(CobrowsePage::path, page);
    Route recorded;
    recorded.status = 204;
    routes.insert(CobrowsePage::recordPath, recorded);

    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* socket = nextPendingConnection()) {
            buffers.insert(socket, QByteArray());
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
            connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                buffers.remove(socket);
                if (waiting.removeOne(socket))
                    ++abandonedRequests;
                socket->deleteLater();
            });
        }
    });
}

void LoopbackHttpServer::setCertificate(const QSslCertificate& inCertificate, const QSslKey& inKey)
{
    certificate = inCertificate;
    key = inKey;
}

void LoopbackHttpServer::incomingConnection(qintptr descriptor)
{
    if (!isSecure()) {
        QTcpServer::incomingConnection(descriptor);
        return;
    }
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    socket->setLocalCertificate(certificate);
    socket->setPrivateKey(key);
    socket->setPeerVerifyMode(QSslSocket::VerifyNone); // clients are not asked for certificates
    socket->startServerEncryption();
    addPendingConnection(socket);
}

bool LoopbackHttpServer::start(const QHostAddress& address)
{
    // Loopback only, like every stand-in.
    return address.isLoopback() && listen(address, 0);
}

QString LoopbackHttpServer::baseUrl() const
{
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(isSecure() ? QStringLiteral("https") : QStringLiteral("http"))
        .arg(serverPort());
}

int LoopbackHttpServer::openConnections() const
{
    return buffers.size();
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > maxRequest) {
        socket->abort();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    const QList<QByteArray> start = lines.value(0).trimmed().split(' ');
    request.method = start.value(0);
    request.path = start.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines.at(i).indexOf(':');
        if (colon > 0)
            request.headers.insert(lines.at(i).left(colon).trimmed().toLower(),
                                   lines.at(i).mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    buffer.remove(0, headerEnd + 4 + length);
    requests.append(request);
    emit requestReceived(request);
    respond(socket, request);
}

void LoopbackHttpServer::respond(QTcpSocket* socket, const Request& request)
{
    QByteArray path = request.path;
    const int query = path.indexOf('?');
    if (query >= 0)
        path.truncate(query);
    Route route;
    if (routes.contains(path)) {
        route = routes.value(path);
    } else if (fallback) {
        route = fallback(request);
    } else {
        route.status = 404;
        route.body = "<html><body>not found</body></html>";
        route.contentType = "text/html";
    }
    if (route.silent) {
        waiting.append(socket);
        return;
    }
    QByteArray head = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    if (!route.contentEncoding.isEmpty())
        head += "Content-Encoding: " + route.contentEncoding + "\r\n";
    if (route.contentLength)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (route.stall) {
        socket->write(route.body.left(route.body.size() / 2));
        return;
    }
    socket->write(route.body);
    socket->disconnectFromHost();
}
