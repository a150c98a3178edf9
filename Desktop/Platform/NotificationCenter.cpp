#include "Desktop/Platform/NotificationCenter.h"

#include "Business/LogCategories.h"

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
// Messages this far apart start the popup's count afresh.
constexpr qint64 quietMs = 10000;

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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        requestAttention();
        qCDebug(lcPlatform) << "notification not shown: no session bus";
        return;
    }
    if (!watching) {
        // Closed (expired or dismissed): the next notification is a new one.
        watching =
            bus.connect(QLatin1String(service), QLatin1String(objectPath), QLatin1String(interfaceName),
                        QStringLiteral("NotificationClosed"), this, SLOT(notificationClosed(uint, uint)));
    }
    if (key.isEmpty()) {
        requestAttention();
        notify(title, text, 0, [](uint) {});
        return;
    }
    if (!clock.isValid())
        clock.start();
    const qint64 now = clock.elapsed();
    // After a quiet spell the popup starts counting again, so that it never tells of
    // messages long answered.
    if (now - shown.lastAt > quietMs) {
        shown.messages = 0;
        shown.keys.clear();
    }
    shown.lastAt = now;
    ++shown.messages;
    shown.keys.insert(key);
    if (shown.keys.size() == 1) {
        shown.title = title;
        shown.text = text;
    } else {
        shown.title = tr("New messages");
        shown.text = tr("%n new message(s)", "", shown.messages) + QLatin1Char(' ') +
                     tr("from %n visitor(s)", "", shown.keys.size());
    }
    if (shown.asking) {
        shown.pending = true; // goes out once the service has answered
        return;
    }
    deliver();
}

void NotificationCenter::deliver()
{
    requestAttention();
    shown.asking = true;
    shown.pending = false;
    notify(shown.title, shown.text, shown.id, [this](uint id) {
        shown.asking = false;
        shown.id = id; // 0: not shown, the next one starts afresh
        if (!id) {
            shown.messages = 0;
            shown.keys.clear();
        }
        if (shown.pending)
            deliver();
    });
}

void NotificationCenter::notificationClosed(uint id, uint reason)
{
    Q_UNUSED(reason)
    if (!id || shown.id != id)
        return;
    // The answer under way, if any, names the popup that shows now.
    shown.id = 0;
    if (!shown.asking) {
        shown.messages = 0;
        shown.keys.clear();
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
                    qCDebug(lcPlatform) << "notification not shown:" << reply.error().message();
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
                        qCDebug(lcPlatform) << "notification not shown:" << answer.error().message();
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
