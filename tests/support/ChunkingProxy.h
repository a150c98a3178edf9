#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QPointer>

#include <functional>

class QTcpServer;
class QTcpSocket;

// A loopback TCP proxy in front of a server (the stand-in, prosody) that cuts what the
// server sends into pieces of the test's choosing, so that the client reads it in exactly
// those pieces: fixed sizes, or cuts at chosen offsets (inside a tag, an attribute, a
// character). What the client sends goes through unchanged. One client at a time.
//
// Lives on the thread that made it; with the default wait between pieces (an event-loop
// pause) it suits tests, and a benchmark sets its own wait.
class ChunkingProxy : public QObject
{
    Q_OBJECT
public:
    explicit ChunkingProxy(QObject* parent = nullptr);
    ~ChunkingProxy() override;

    // Listens on 127.0.0.1 (a free port) and forwards to 127.0.0.1:upstreamPort.
    bool listen(quint16 upstreamPort);
    quint16 port() const;
    // The client's own port, once it is connected (0 before).
    quint16 clientPort() const;

    // Everything the server sends from now on goes in pieces of at most this size (0: as it
    // comes), each written alone and followed by the wait.
    void setPieceSize(int size) { pieceSize = size; }
    // Runs after each piece has been written, so that the client reads it before the next
    // one arrives. By default a short event-loop pause.
    void setPieceWait(std::function<void()> wait) { pieceWait = std::move(wait); }

    // Keeps what the server sends from now on, until release().
    void hold() { holding = true; }
    const QByteArray& held() const { return pending; }
    // Whether marker has arrived among the held bytes.
    bool holds(const QByteArray& marker) const { return pending.contains(marker); }
    // Writes the held bytes, cut at each of the ascending offsets (and in pieces of the
    // piece size), then forwards as before.
    void release(const QList<int>& cuts = {});

    // Writes bytes to the client as if the server had sent them, in pieces of pieceSize, each
    // written out before the next, without serving anything meanwhile (with pause, the piece
    // wait runs after each piece, so that the client reads each alone; what the server sends
    // meanwhile follows the bytes, unless held); it stops early when
    // the client's connection ends (or another one replaces it). Returns the number of bytes
    // written.
    qint64 sendToClient(const QByteArray& bytes, int pieceSize, bool pause = false);

signals:
    void clientConnected();

private:
    void accept();
    void fromServer();
    void write(const QByteArray& bytes, const QList<int>& cuts);

    QTcpServer* server = nullptr;
    QPointer<QTcpSocket> client;
    QPointer<QTcpSocket> upstream;
    quint16 upstreamPort = 0;
    int pieceSize = 0;
    std::function<void()> pieceWait;
    bool holding = false;
    bool writing = false;
    QByteArray pending;
};
