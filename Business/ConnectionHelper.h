#pragma once

#include <QObject>

#include <atomic>

// The connection watchdog: on a thread of its own it looks at the connection every 50
// minutes. Reconnecting itself is the XMPP client's automatic reconnection.
class ConnectionHelper : public QObject
{
    Q_OBJECT
public:
    explicit ConnectionHelper(QObject* parent = nullptr);

    static constexpr int periodMs = 3000000;

public slots:
    void doWork();

private slots:
    // The first of the two triggers (initialisation done, or already done at construction)
    // starts the tick chain; the other does nothing.
    void begin();

private:
    std::atomic<bool> ticking{false};
};
