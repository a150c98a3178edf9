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
    requestAttention();

    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qDebug() << "notification not shown: no session bus";
        return;
    }
    // A service that renders markup in the body gets the text escaped, so that what a
    // visitor typed is shown as typed; so its capabilities are asked first.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call("GetCapabilities")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher, title, text] {
        watcher->deleteLater();
        QDBusPendingReply<QStringList> reply = *watcher;
        if (reply.isError()) {
            qDebug() << "notification not shown:" << reply.error().message();
            return;
        }
        notify(title, text, reply.value().contains(QStringLiteral("body-markup")));
    });
}

void NotificationCenter::notify(const QString& title, const QString& text, bool bodyMarkup)
{
    QDBusMessage message = call("Notify");
    message << QCoreApplication::applicationName()                         // app_name
            << uint(0)                                                     // replaces_id
            << QString()                                                   // app_icon
            << title                                                       // summary (always plain text)
            << (bodyMarkup ? text.toHtmlEscaped() : text) << QStringList() // body, actions
            << QVariantMap() << int(-1);                                   // hints, expire_timeout
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [watcher] {
        watcher->deleteLater();
        if (watcher->isError())
            qDebug() << "notification not shown:" << watcher->error().message();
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
