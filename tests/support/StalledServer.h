#pragma once

#include <QByteArray>
#include <QList>
#include <QTcpServer>

class QTcpSocket;
class QTimer;

// A TCP server on 127.0.0.1 that accepts every connection and then never gets anywhere: it
// says nothing at all, or drips the given bytes one at a time (a server that greets one byte
// a second). For the bounds of a client's sign-in.
class StalledServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit StalledServer(const QByteArray& drip = QByteArray(), int intervalMs = 1000,
                           QObject* parent = nullptr);
    ~StalledServer() override;

    // On the given port, or one the system picks.
    bool start(quint16 port = 0);
    // Connections accepted so far, and those still open.
    int accepted() const { return acceptedCount; }
    int open() const;

private:
    void dripOnce();

    QByteArray drip;
    int acceptedCount = 0;
    QList<QPair<QTcpSocket*, int>> clients; // each with the bytes sent so far
    QTimer* timer = nullptr;
};
