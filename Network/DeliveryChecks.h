#pragma once

#include "Network/Xmpp/XmppMessage.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

// The delivery checks of the operator's confirmed chat messages: each is checked for its
// receipt every interval and sent again while unconfirmed, up to resends times; one still
// unconfirmed after its last resend is reported. Only the ids waited for are in the table: a
// receipt for any other is dropped. Lives on the network thread with the service.
class DeliveryChecks : public QObject
{
    Q_OBJECT
public:
    static constexpr int defaultIntervalMs = 5000;
    static constexpr int resends = 3;

    // send hands a stanza to the client (a resend goes the way the first send went).
    using Send = std::function<void(const XmppMessage& message)>;
    explicit DeliveryChecks(Send send, QObject* parent = nullptr);

    // Callable from any thread; checks already scheduled keep theirs.
    void setInterval(int ms) { interval.store(ms); }

    // Waits for the receipt of message, which is about to be sent.
    void watch(const XmppMessage& message);
    // A receipt for id: false when no message waits for it.
    bool confirm(const QString& id);
    // Stops every check (the session is released): nothing is sent or reported afterwards.
    void clear();

signals:
    // A message that got no receipt after its last resend: its address and its text.
    void notDelivered(QString jid, QString text);

private:
    void schedule(const QString& id, int left, const XmppMessage& message);

    Send send;
    // Each message waited for, and whether its receipt has come.
    QMap<QString, bool> delivered;
    std::atomic<int> interval{defaultIntervalMs};
};
