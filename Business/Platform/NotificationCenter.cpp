#include "Business/Platform/NotificationCenter.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>
#include <QMainWindow>
#include <QWidget>

namespace {
const char* const service = "org.freedesktop.Notifications";
const char* const objectPath = "/org/freedesktop/Notifications";
const char* const interfaceName = "org.freedesktop.Notifications";
// How long the window asks for attention: long enough to be seen once.
constexpr int attentionMs = 2000;

QDBusMessage call(const char* method)
{
    return QDBusMessage::createMethodCall(QLatin1String(service), QLatin1String(objectPath),
                                          QLatin1String(interfaceName), QLatin1String(method));
}
} // namespace

NotificationCenter::NotificationCenter(QObject* parent) : QObject(parent) {}

NotificationCenter* NotificationCenter::instance()
{
    static NotificationCenter* const center = new NotificationCenter;
    return center;
}

void NotificationCenter::showNotification(QString title, QString text)
{
    showNotification(title, text, QString());
}

void NotificationCenter::showNotification(QString title, QString text, QString key)
{
    requestAttention();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qDebug() << "notification not shown: no session bus";
        return;
    }
    if (!watching) {
        // Closed (expired or dismissed): the next notification of its key is a new one.
        watching =
            bus.connect(QLatin1String(service), QLatin1String(objectPath), QLatin1String(interfaceName),
                        QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
    if (key.isEmpty()) {
        notify(title, text, 0, [](uint) {});
        return;
    }
    Shown& entry = shown[key];
    entry.title = title;
    entry.text = text;
    if (entry.asking) {
        entry.pending = true; // goes out once the service has answered
        return;
    }
    deliver(key);
}

void NotificationCenter::deliver(const QString& key)
{
    Shown& entry = shown[key];
    entry.asking = true;
    entry.pending = false;
    notify(entry.title, entry.text, entry.id, [this, key](uint id) {
        auto it = shown.find(key);
        if (it == shown.end())
            return;
        it->asking = false;
        if (!id) {
            shown.erase(it); // not shown: the next one starts afresh
            return;
        }
        it->id = id;
        if (it->pending)
            deliver(key);
    });
}

void NotificationCenter::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    for (auto it = shown.begin(); it != shown.end();) {
        if (it->id != id) {
            ++it;
        } else if (it->asking) {
            it->id = 0; // the answer under way names the notification that shows now
            ++it;
        } else {
            it = shown.erase(it);
        }
    }
}

void NotificationCenter::notify(const QString& title, const QString& text, uint replacesId,
                                std::function<void(uint)> done)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // A service that renders markup in the body gets the text escaped, so that what a
    // visitor typed is shown as typed; so its capabilities are asked first.
    auto* capabilities = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
    connect(capabilities, &QDBusPendingCallWatcher::finished, this,
            [this, capabilities, title, text, replacesId, done] {
                capabilities->deleteLater();
                QDBusPendingReply<QStringList> reply = *capabilities;
                if (reply.isError()) {
                    qDebug() << "notification not shown:" << reply.error().message();
                    done(0);
                    return;
                }
                const bool bodyMarkup = reply.value().contains(QStringLiteral("body-markup"));
                QDBusMessage message = call("Notify");
                message << QCoreApplication::applicationName()                         // app_name
                        << replacesId                                                  // replaces_id
                        << QString()                                                   // app_icon
                        << title                                                       // summary (plain text)
                        << (bodyMarkup ? text.toHtmlEscaped() : text) << QStringList() // body, actions
                        << QVariantMap() << int(-1); // hints, expire_timeout
                auto* posted =
                    new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
                connect(posted, &QDBusPendingCallWatcher::finished, this, [posted, done] {
                    posted->deleteLater();
                    QDBusPendingReply<uint> answer = *posted;
                    if (answer.isError()) {
                        qDebug() << "notification not shown:" << answer.error().message();
                        done(0);
                        return;
                    }
                    done(answer.value());
                });
            });
}

void NotificationCenter::requestAttention()
{
    // The console's main window if there is one, else any shown top-level window.
    QWidget* target = nullptr;
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows) {
        if (!w->isVisible())
            continue;
        if (qobject_cast<QMainWindow*>(w)) {
            target = w;
            break;
        }
        if (!target)
            target = w;
    }
    if (target)
        QApplication::alert(target, attentionMs);
}
