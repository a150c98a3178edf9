/*
 * Serves HTTP/1.1 answers on loopback, plain or over TLS, from routes that can also go silent,
 * trickle, cut short, stall, gzip, chunk or generate their body. Each accepted socket gets a
 * buffer in `buffers`. `readFrom` collects bytes until the header and its Content-Length body are
 * complete, records the request and passes it to `respond`. `respond` picks a route by exact path,
 * then `fallback`, then a 404. Streamed answers keep a `Stream` per socket that `pump` refills on
 * bytesWritten. The disconnect handler frees a socket's buffer and stream and counts requests left
 * waiting.
 */
#include "LoopbackHttpServer.h"

#include "tools/standin/CobrowsePage.h"

#include <QSslSocket>

#include <QTcpSocket>
#include <QTimer>

#include <memory>

#include <zlib.h>

namespace {
// Requests larger than this are cut off: the stand-in never needs more.
constexpr int maxRequest = 64 * 1024 * 1024;

// Unknown codes get the generic phrase "Status", so any number still yields a status line.
QByteArray reason(int status)
{
    switch (status) {
    case 100:
        return "Continue";
    case 103:
        return "Early Hints";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 206:
        return "Partial Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 303:
        return "See Other";
    case 307:
        return "Temporary Redirect";
    case 308:
        return "Permanent Redirect";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}
// A streamed answer's pieces are made this large, and the socket is given more while less
// than twice that waits in it.
constexpr int streamPiece = 64 * 1024;

// The generated body repeats with a period that a gzip window holds, so that it compresses
// as far as gzip goes (a small answer on the wire for a large body).
constexpr int generatedPeriod = 251;

// Each byte depends only on its absolute offset, so pieces cut anywhere join into the same body:
// offset 250 gives byte 250, and offset 251 wraps to 0.
QByteArray generatedPiece(qint64 offset, int size)
{
    QByteArray piece(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        piece[i] = char((offset + i) % generatedPeriod);
    return piece;
}
} // namespace

// The body of an answer as it goes on the wire: given or generated, gzip-encoded or not,
// in chunks or not, one piece at a time.
class LoopbackHttpServer::Stream
{
public:
    // A windowBits of 15 + 16 makes zlib write a gzip header and trailer instead of a zlib
    // wrapper.
    explicit Stream(const Route& route) : route(route)
    {
        if (route.gzip) {
            zstream.zalloc = Z_NULL;
            zstream.zfree = Z_NULL;
            zstream.opaque = Z_NULL;
            deflateInit2(&zstream, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY);
        }
    }
    ~Stream()
    {
        if (route.gzip)
            deflateEnd(&zstream);
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // A generatedSize of 0 or more means a generated body of that length. A negative value means
    // the route's own body.
    qint64 sourceSize() const { return route.generatedSize >= 0 ? route.generatedSize : route.body.size(); }

    // The next bytes for the wire; empty once everything, the last chunk included, went out.
    QByteArray next()
    {
        // Skips the empty pieces that gzip yields while it is still buffering input, until real
        // bytes arrive or the end is reached.
        while (!done) {
            QByteArray data = encoded();
            if (data.isEmpty() && !finished)
                continue;
            if (data.isEmpty()) {
                done = true;
                // A chunked answer ends with the zero-length chunk, except under cutShort, which
                // leaves the terminator off.
                return route.chunked && !route.cutShort ? QByteArray("0\r\n\r\n") : QByteArray();
            }
            if (!route.chunked)
                return data;
            // A 300-byte piece is framed as "12c", CRLF, the data, then CRLF.
            return QByteArray::number(data.size(), 16) + "\r\n" + data + "\r\n";
        }
        return QByteArray();
    }

private:
    QByteArray source()
    {
        // Cut short without chunks: half of the body.
        const qint64 end = route.cutShort && !route.chunked ? sourceSize() / 2 : sourceSize();
        // At most streamPiece bytes per call: a 100000-byte body gives 65536, then 34464, then
        // empty.
        const int size = int(qMin<qint64>(streamPiece, end - offset));
        if (size <= 0)
            return QByteArray();
        QByteArray piece =
            route.generatedSize >= 0 ? generatedPiece(offset, size) : route.body.mid(int(offset), size);
        offset += size;
        return piece;
    }

    // The next piece after encoding; empty with finished set at the end.
    QByteArray encoded()
    {
        if (finished)
            return QByteArray();
        QByteArray piece = source();
        if (!route.gzip) {
            finished = piece.isEmpty();
            return piece;
        }
        // An empty source piece is the signal to finish the gzip stream with Z_FINISH.
        const bool last = piece.isEmpty();
        zstream.next_in = reinterpret_cast<Bytef*>(piece.data());
        zstream.avail_in = uInt(piece.size());
        QByteArray out;
        char buffer[16384];
        int result = Z_OK;
        do {
            zstream.next_out = reinterpret_cast<Bytef*>(buffer);
            zstream.avail_out = sizeof buffer;
            result = deflate(&zstream, last ? Z_FINISH : Z_NO_FLUSH);
            out.append(buffer, int(sizeof buffer - zstream.avail_out));
        } while (zstream.avail_out == 0 || (last && result != Z_STREAM_END && result != Z_STREAM_ERROR));
        finished = last;
        return out;
    }

    Route route;
    z_stream zstream{};
    qint64 offset = 0;
    // finished: the encoder has nothing more. done: next() has also returned the closing bytes.
    bool finished = false;
    bool done = false;
};

QByteArray LoopbackHttpServer::generatedBody(qint64 size)
{
    // The same bytes a generated route sends, for comparison; the size must fit in an int.
    return generatedPiece(0, int(size));
}

LoopbackHttpServer::LoopbackHttpServer(QObject* parent) : QTcpServer(parent)
{
    // Every server starts with two routes: the co-browsing page, and the record path, which
    // answers 204 with no body.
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
                // Drops the socket's bookkeeping. A socket still parked by a silent route counts
                // as an abandoned request.
                buffers.remove(socket);
                delete streams.take(socket);
                if (waiting.removeOne(socket))
                    ++abandonedRequests;
                socket->deleteLater();
            });
        }
    });
}

// An answer still going out when the server goes (a test ends mid-download) is freed with it.
LoopbackHttpServer::~LoopbackHttpServer()
{
    // Streams are raw pointers in the map, so any left unfinished are deleted here.
    qDeleteAll(streams);
    streams.clear();
}

void LoopbackHttpServer::setCertificate(const QSslCertificate& inCertificate, const QSslKey& inKey)
{
    certificate = inCertificate;
    key = inKey;
}

void LoopbackHttpServer::incomingConnection(qintptr descriptor)
{
    // While isSecure() is false, this is a plain TCP server. Otherwise each connection is wrapped
    // in a QSslSocket and queued before its handshake finishes.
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

// Port 0 lets the system choose; serverPort() reads it back. A non-loopback address is refused
// without listening.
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
    // The number of sockets between accept and disconnect.
    return buffers.size();
}

void LoopbackHttpServer::readFrom(QTcpSocket* socket)
{
    QByteArray& buffer = buffers[socket];
    buffer += socket->readAll();
    // A request over 64 MiB aborts the connection.
    if (buffer.size() > maxRequest) {
        socket->abort();
        return;
    }
    const int headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    Request request;
    // Splits on '\n' and trims, so both CRLF and bare LF lines parse. "GET /a?b HTTP/1.1" gives
    // method GET and path /a?b.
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
    // A missing or bad Content-Length counts as 0. With headerEnd 10 and length 5, 19 bytes must
    // be buffered before the request is handled.
    const int length = request.headers.value("content-length").toInt();
    if (buffer.size() < headerEnd + 4 + length)
        return;
    request.body = buffer.mid(headerEnd + 4, length);
    // Consumed bytes are dropped, and any extra stays buffered until the next readyRead.
    buffer.remove(0, headerEnd + 4 + length);
    requests.append(request);
    // Listeners see the request before any answer is written.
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
    // A silent route never answers; the socket is parked in waiting until the client disconnects.
    if (route.silent) {
        waiting.append(socket);
        return;
    }
    QByteArray head;
    // Each interim status goes out as its own bodiless header block before the final one.
    for (const int status : qAsConst(route.interim))
        head += "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason(status) + "\r\n\r\n";
    head += "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reason(route.status) + "\r\n";
    head += "Content-Type: " + route.contentType + "\r\n";
    if (!route.contentEncoding.isEmpty())
        head += "Content-Encoding: " + route.contentEncoding + "\r\n";
    for (const auto& header : qAsConst(route.headers))
        head += header.first + ": " + header.second + "\r\n";
    const bool streamed = route.chunked || route.gzip || route.generatedSize >= 0;
    if (streamed) {
        if (route.gzip)
            head += "Content-Encoding: gzip\r\n";
        if (route.chunked)
            head += "Transfer-Encoding: chunked\r\n";
        else if (route.contentLength && !route.gzip)
            head += "Content-Length: " + QByteArray::number(Stream(route).sourceSize()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head);
        // Any earlier stream on this socket is deleted before the new one is stored.
        delete streams.take(socket);
        streams.insert(socket, new Stream(route));
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { pump(socket); });
        pump(socket);
        return;
    }
    // An answer without a body has no length either.
    const bool bodiless = route.status == 204 || route.status == 304 || route.status < 200;
    if (route.contentLength && !bodiless)
        head += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\n";
    head += "Connection: close\r\n\r\n";
    // With trickleHead, the header goes out byte by byte too; otherwise it is written at once and
    // only the body trickles.
    if (route.trickleMs > 0) {
        if (!route.trickleHead)
            socket->write(head);
        trickle(socket, route.trickleHead ? head + route.body : route.body, route.trickleMs);
        return;
    }
    socket->write(head);
    // Sends half the body, then closes: an 11-byte body sends 5 bytes.
    if (route.cutShort) {
        socket->write(route.body.left(route.body.size() / 2));
        socket->disconnectFromHost();
        return;
    }
    // Sends half the body and leaves the socket open.
    if (route.stall) {
        socket->write(route.body.left(route.body.size() / 2));
        return;
    }
    socket->write(route.body);
    socket->disconnectFromHost();
}

void LoopbackHttpServer::pump(QTcpSocket* socket)
{
    Stream* stream = streams.value(socket);
    if (!stream)
        return;
    // Writes while less than 131072 bytes are queued, then waits for bytesWritten to call again.
    while (socket->bytesToWrite() < 2 * streamPiece) {
        const QByteArray piece = stream->next();
        // An empty piece means the answer is complete: the stream is freed and the socket closes
        // once queued data is flushed.
        if (piece.isEmpty()) {
            delete streams.take(socket);
            socket->disconnectFromHost();
            return;
        }
        socket->write(piece);
    }
}

void LoopbackHttpServer::trickle(QTcpSocket* socket, const QByteArray& bytes, int intervalMs)
{
    // Goes with the socket.
    auto* timer = new QTimer(socket);
    // The byte counter is shared by the timer's lambda. One byte goes per tick, so 20 bytes at 50
    // ms take about 1 s, and the tick after that closes the socket.
    auto sent = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, bytes, sent] {
        if (*sent >= bytes.size()) {
            timer->stop();
            socket->disconnectFromHost();
            return;
        }
        socket->write(bytes.mid((*sent)++, 1));
    });
    timer->start(intervalMs);
}
