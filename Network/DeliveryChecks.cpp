#include "Network/DeliveryChecks.h"

#include "Network/BodyEscaping.h"
#include "Network/LogCategories.h"

#include <QDebug>
#include <QTimer>

#include <utility>

namespace {
const QString checkName = QStringLiteral("deliveryCheck");
}

DeliveryChecks::DeliveryChecks(Send send, QObject* parent) : QObject(parent), send(std::move(send)) {}

void DeliveryChecks::watch(const XmppMessage& message)
{
    // Scheduled before the send, with its own copy of the stanza.
    delivered.insert(message.id(), false);
    schedule(message.id(), resends, message);
}

bool DeliveryChecks::confirm(const QString& id)
{
    // Only for a message that waits for it: a server could send receipts for ids of any
    // number and size, and none of them may stay.
    const auto waiting = delivered.find(id);
    if (waiting == delivered.end())
        return false;
    waiting.value() = true;
    return true;
}

void DeliveryChecks::clear()
{
    // Checks still waiting would send through a released client.
    qDeleteAll(findChildren<QTimer*>(checkName, Qt::FindDirectChildrenOnly));
    delivered.clear();
}

void DeliveryChecks::schedule(const QString& id, int left, const XmppMessage& message)
{
    auto* check = new QTimer(this);
    check->setObjectName(checkName);
    check->setSingleShot(true);
    check->setTimerType(Qt::CoarseTimer);
    check->setInterval(interval.load());
    connect(check, &QTimer::timeout, this, [this, check, id, left, message] {
        check->deleteLater();
        if (delivered.value(id, false)) {
            delivered.remove(id);
            qCDebug(lcNetwork) << "Message" << id << "is delivered";
            return;
        }
        if (left <= 0) {
            delivered.remove(id);
            qCDebug(lcNetwork) << "Message" << id << "cannot be delivered";
            // The stanza holds the body escaped.
            emit notDelivered(message.to(), BodyEscaping::unescape(message.body()));
            return;
        }
        qCDebug(lcNetwork) << "Message" << id << "not yet delivered. Resending it...";
        send(message);
        schedule(id, left - 1, message);
    });
    check->start();
}
