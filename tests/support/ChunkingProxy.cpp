/*
 * Relays one loopback client to an upstream port: bytes from the client pass straight through,
 * while bytes from upstream are written back in pieces. accept pairs each new client socket with a
 * fresh upstream socket, and a disconnect on either side closes the other. fromServer gathers
 * upstream bytes in pending and forwards them through write, unless the proxy is holding, is
 * already writing, or has no client. write turns cuts and pieceSize into piece end offsets, blocks
 * until each piece is flushed, and then runs pieceWait. Bytes that arrive during a wait stay in
 * pending until the current write ends, so they are never spliced into it.
 */
#include "support/ChunkingProxy.h"

#include "support/FreePort.h"

#include <QScopeGuard>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

#include <utility>

ChunkingProxy::ChunkingProxy(QObject* parent) : QObject(parent), server(new QTcpServer(this))
{
    // The default wait runs the event loop for 20 ms, so readyRead handlers, including fromServer,
    // can run between pieces.
    pieceWait = [] { QTest::qWait(20); };
    connect(server, &QTcpServer::newConnection, this, &ChunkingProxy::accept);
}

ChunkingProxy::~ChunkingProxy()
{
    if (client)
        client->abort();
    if (upstream)
        upstream->abort();
}

bool ChunkingProxy::listen(quint16 port)
{
    upstreamPort = port;
    // upstreamPort is only stored here and is read at each new connection; the proxy's own port is
    // a new free port.
    return server->listen(QHostAddress::LocalHost, freeLoopbackPort());
}

quint16 ChunkingProxy::port() const
{
    return server->serverPort();
}

quint16 ChunkingProxy::clientPort() const
{
    return client ? client->peerPort() : 0;
}

void ChunkingProxy::accept()
{
    // Drains every pending connection, and each one replaces the pair before it, so only the last
    // one accepted stays.
    while (QTcpSocket* socket = server->nextPendingConnection()) {
        if (client) {
            // One client at a time: a newer connection replaces the older (a reconnection).
            client->abort();
            client->deleteLater();
        }
        if (upstream) {
            upstream->abort();
            upstream->deleteLater();
        }
        client = socket;
        // Each piece goes out when written: Nagle's wait for the previous piece's (delayed)
        // acknowledgement is not what the pieces are about.
        client->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        upstream = new QTcpSocket(this);
        // Bytes still held from the old upstream are dropped, so the new client never receives
        // them.
        pending.clear();
        connect(client, &QTcpSocket::readyRead, this, [this] {
            if (upstream)
                upstream->write(client->readAll());
        });
        connect(client, &QTcpSocket::disconnected, upstream, &QTcpSocket::disconnectFromHost);
        connect(upstream, &QTcpSocket::readyRead, this, &ChunkingProxy::fromServer);
        connect(upstream, &QTcpSocket::disconnected, client, &QTcpSocket::disconnectFromHost);
        upstream->connectToHost(QHostAddress::LocalHost, upstreamPort);
        emit clientConnected();
    }
}

void ChunkingProxy::fromServer()
{
    if (upstream)
        pending += upstream->readAll();
    // A wait between pieces lets more arrive: it goes out after the pieces before it.
    if (holding || writing || !client)
        return;
    // This loops because the waits inside write can let more bytes into pending; a hold() made
    // during a wait stops the loop.
    while (!pending.isEmpty() && !holding) {
        const QByteArray bytes = pending;
        pending.clear();
        write(bytes, {});
    }
}

void ChunkingProxy::release(const QList<int>& cuts)
{
    holding = false;
    const QByteArray bytes = pending;
    pending.clear();
    write(bytes, cuts);
    fromServer();
}

void ChunkingProxy::write(const QByteArray& bytes, const QList<int>& cuts)
{
    if (!client)
        return;
    QList<int> ends;
    int from = 0;
    // Cuts must ascend: one at or below the previous cut, or at or past the end, is skipped. With
    // 10 bytes, pieceSize 4 and cuts {6}, ends becomes {4, 6, 10}.
    for (int cut : cuts) {
        if (cut <= from || cut >= bytes.size())
            continue;
        for (int at = from + pieceSize; pieceSize > 0 && at < cut; at += pieceSize)
            ends << at;
        ends << cut;
        from = cut;
    }
    for (int at = from + pieceSize; pieceSize > 0 && at < bytes.size(); at += pieceSize)
        ends << at;
    ends << bytes.size();

    writing = true;
    int start = 0;
    for (int end : qAsConst(ends)) {
        if (!client)
            break;
        client->write(bytes.constData() + start, end - start);
        // Waits until the piece has left Qt's buffer, the client is gone, or 5 s pass without
        // progress, so each piece is sent on its own.
        while (client && client->bytesToWrite() > 0 && client->waitForBytesWritten(5000)) {
        }
        start = end;
        // There is no wait after the last piece.
        if (end < bytes.size() && pieceWait)
            pieceWait();
    }
    writing = false;
}

qint64 ChunkingProxy::sendToClient(const QByteArray& bytes, int size, bool pause)
{
    // A guarded copy lets the loop stop when the client closes or when a newer connection replaces
    // it (to != client).
    const QPointer<QTcpSocket> to = client;
    qint64 written = 0;
    // What the server sends during the pauses (a reply to the client's keep-alive, say) waits
    // until these bytes are out: spliced into them, it would break the stream.
    const bool wasWriting = std::exchange(writing, true);
    // Restores the flag on every exit; only the outermost writer forwards what arrived meanwhile.
    const auto flush = qScopeGuard([this, wasWriting] {
        writing = wasWriting;
        if (!writing)
            fromServer();
    });
    while (to && to == client && to->state() == QAbstractSocket::ConnectedState && written < bytes.size()) {
        const qint64 piece =
            to->write(bytes.constData() + written, qMin<qint64>(size, bytes.size() - written));
        // A failed or empty write ends the loop; the count so far is returned.
        if (piece <= 0)
            break;
        written += piece;
        while (to && to->bytesToWrite() > 0 && to->waitForBytesWritten(5000)) {
        }
        if (pause && pieceWait && written < bytes.size())
            pieceWait();
    }
    return written;
}
