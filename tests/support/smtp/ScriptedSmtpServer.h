#pragma once

// A scripted SMTP peer on loopback for the reply-reader cases: it sends fixed replies and
// records every byte it receives. It runs on a thread of its own, because the client under
// test blocks its thread while it waits.
//
// replies[0] is sent when a client connects, replies[i] after the i-th command line. An
// empty reply sends nothing (silence). A "|" inside a reply splits it into chunks sent
// 100 ms apart. After a reply starting with "354" the lines up to "." are mail data and
// get no reply of their own. A chunk "<close>" closes the connection; a chunk "<stall>"
// stops reading for good (what the client writes stays in the system's buffers). With a read
// limit it takes at most that many bytes every 50 ms, as a slow link delivers them. Given a
// certificate and its key, it speaks TLS from the first byte (as a port 465 server does).

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace SmtpTest {

// Every connection TLS from the first byte, with the given certificate.
class TlsTcpServer : public QTcpServer
{
public:
    TlsTcpServer(const QSslCertificate& certificate, const QSslKey& key, QObject* parent)
        : QTcpServer(parent), m_certificate(certificate), m_key(key)
    {
    }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(m_certificate);
        socket->setPrivateKey(m_key);
        socket->setPeerVerifyMode(QSslSocket::VerifyNone);
        socket->startServerEncryption();
        addPendingConnection(socket);
    }

private:
    QSslCertificate m_certificate;
    QSslKey m_key;
};

class ScriptedPeer : public QObject
{
    Q_OBJECT
public:
    explicit ScriptedPeer(const QList<QByteArray>& replies, qint64 bytesPerTick = 0,
                          const QSslCertificate& certificate = QSslCertificate(),
                          const QSslKey& key = QSslKey())
        : m_replies(replies), m_bytesPerTick(bytesPerTick), m_certificate(certificate), m_key(key)
    {
    }

    QByteArray received()
    {
        QMutexLocker lock(&m_mutex);
        return m_received;
    }
    int connections()
    {
        QMutexLocker lock(&m_mutex);
        return m_connections;
    }
    // Whether the client has closed (or dropped) its connection.
    bool closed()
    {
        QMutexLocker lock(&m_mutex);
        return m_closed;
    }
    // Closed, and everything the client wrote before is in received(): nothing more comes.
    bool drained()
    {
        QMutexLocker lock(&m_mutex);
        return m_drained;
    }

public slots:
    quint16 listen()
    {
        m_server =
            m_certificate.isNull() ? new QTcpServer(this) : new TlsTcpServer(m_certificate, m_key, this);
        connect(m_server, &QTcpServer::newConnection, this, &ScriptedPeer::accept);
        m_server->listen(QHostAddress::LocalHost, 0);
        return m_server->serverPort();
    }
    void stop()
    {
        // The connection first, while it is still whole: the server deletes it as its child.
        if (m_socket)
            m_socket->abort();
        delete m_server;
        m_server = nullptr;
        thread()->quit();
    }

private:
    void accept()
    {
        while (QTcpSocket* socket = m_server->nextPendingConnection()) {
            {
                QMutexLocker lock(&m_mutex);
                ++m_connections;
            }
            if (m_socket) { // one client at a time
                socket->abort();
                continue;
            }
            m_socket = socket;
            connect(socket, &QTcpSocket::disconnected, this, [this] {
                {
                    QMutexLocker lock(&m_mutex);
                    m_closed = true;
                }
                noteDrained();
            });
            if (m_bytesPerTick > 0) {
                // The socket's own buffer holds no more than a tick's worth, so the rest
                // waits in the system and the writer has to wait for it.
                socket->setReadBufferSize(m_bytesPerTick);
                auto* tick = new QTimer(socket);
                connect(tick, &QTimer::timeout, this, [this] {
                    if (m_socket && !m_stalled)
                        consume(m_socket->read(m_bytesPerTick));
                    noteDrained();
                });
                tick->start(50);
            } else {
                connect(socket, &QTcpSocket::readyRead, this, [this] {
                    if (!m_stalled)
                        consume(m_socket->readAll());
                    noteDrained();
                });
            }
            reply();
        }
    }

    // Once the connection is closed, a socket with nothing left in its buffer has handed
    // over all the client wrote (a stalled one never will).
    void noteDrained()
    {
        if (!m_socket || m_stalled || m_socket->bytesAvailable() > 0)
            return;
        QMutexLocker lock(&m_mutex);
        if (m_closed)
            m_drained = true;
    }

    void consume(const QByteArray& data)
    {
        if (data.isEmpty() || m_stalled)
            return;
        {
            QMutexLocker lock(&m_mutex);
            m_received += data;
        }
        m_pending += data;
        int end;
        while ((end = m_pending.indexOf('\n')) >= 0) {
            const QByteArray line = m_pending.left(end + 1);
            m_pending.remove(0, end + 1);
            if (m_inData) {
                if (line == ".\r\n") {
                    m_inData = false;
                    reply();
                }
                continue;
            }
            reply();
        }
    }

    void reply()
    {
        if (m_next >= m_replies.size() || !m_socket)
            return;
        const QByteArray text = m_replies.at(m_next++);
        if (text.startsWith("354"))
            m_inData = true;
        const QList<QByteArray> chunks = text.split('|');
        for (int i = 0; i < chunks.size(); ++i) {
            QPointer<QTcpSocket> socket = m_socket;
            const QByteArray chunk = chunks.at(i);
            QTimer::singleShot(100 * i, this, [this, socket, chunk] {
                if (!socket)
                    return;
                if (chunk == "<close>") {
                    socket->disconnectFromHost();
                } else if (chunk == "<stall>") {
                    m_stalled = true;
                    socket->setReadBufferSize(1);
                } else if (!chunk.isEmpty())
                    socket->write(chunk);
            });
        }
    }

    QList<QByteArray> m_replies;
    qint64 m_bytesPerTick = 0;
    QSslCertificate m_certificate;
    QSslKey m_key;
    QTcpServer* m_server = nullptr;
    QPointer<QTcpSocket> m_socket;
    QByteArray m_pending;
    bool m_inData = false;
    bool m_stalled = false;
    int m_next = 0;
    QMutex m_mutex;
    QByteArray m_received;
    int m_connections = 0;
    bool m_closed = false;
    bool m_drained = false;
};

class ScriptedServer
{
public:
    explicit ScriptedServer(const QList<QByteArray>& replies, qint64 bytesPerTick = 0,
                            const QSslCertificate& certificate = QSslCertificate(),
                            const QSslKey& key = QSslKey())
        : m_peer(new ScriptedPeer(replies, bytesPerTick, certificate, key))
    {
        m_peer->moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(m_peer, "listen", Qt::BlockingQueuedConnection,
                                  Q_RETURN_ARG(quint16, m_port));
    }
    ~ScriptedServer()
    {
        QMetaObject::invokeMethod(m_peer, "stop", Qt::QueuedConnection);
        m_thread.wait(10000);
        delete m_peer; // its thread has ended
    }
    ScriptedServer(const ScriptedServer&) = delete;
    ScriptedServer& operator=(const ScriptedServer&) = delete;

    quint16 port() const { return m_port; }
    // Everything the client has written so far.
    QByteArray received() const { return m_peer->received(); }
    int connections() const { return m_peer->connections(); }
    bool closed() const { return m_peer->closed(); }
    bool drained() const { return m_peer->drained(); }

private:
    QThread m_thread;
    ScriptedPeer* m_peer;
    quint16 m_port = 0;
};

} // namespace SmtpTest
