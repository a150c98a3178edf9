#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QObject>
#include <QSignalSpy>
#include <QStringList>
#include <QVariantMap>

// A recording stand-in of the desktop's notification service on the session bus.
class NotificationsStandIn : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct Call
    {
        QString appName, summary, body;
        int timeout;
        uint replacesId; // the notification this one replaced, 0 for a new one
        uint id;         // what the service answered
    };

    // Registers on a connection of its own, so the calls really travel through the bus.
    bool start()
    {
        bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                            QStringLiteral("notifications-stand-in"));
        return bus.isConnected() &&
               bus.registerObject(QStringLiteral("/org/freedesktop/Notifications"), this,
                                  QDBusConnection::ExportAllSlots) &&
               bus.registerService(QStringLiteral("org.freedesktop.Notifications"));
    }
    // The notification id is gone from the screen (2: dismissed by the user), as the service
    // tells its clients.
    bool close(uint id, uint reason = 2)
    {
        QDBusMessage closed = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/Notifications"),
                                                         QStringLiteral("org.freedesktop.Notifications"),
                                                         QStringLiteral("NotificationClosed"));
        closed << id << reason;
        return bus.send(closed);
    }
    // One call from this process's own connection to the bus answered: whatever that
    // connection sent before has reached the service, and what the service sent it before
    // the answer has been heard.
    bool roundTrip()
    {
        QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(
            QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("/org/freedesktop/Notifications"),
                                           QStringLiteral("org.freedesktop.Notifications"),
                                           QStringLiteral("GetCapabilities"))));
        QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
        return watcher.isFinished() || answered.wait(10000);
    }
    // Until the notifications under way from this process (each asks for the capabilities,
    // then shows) have all come.
    bool settle()
    {
        for (int rounds = 0; rounds < 20; ++rounds) {
            const int before = calls.size();
            if (!roundTrip() || !roundTrip())
                return false;
            if (calls.size() == before)
                return true;
        }
        return false;
    }
    // Closes the notification and waits until this process's own connection has had the
    // news too.
    bool dismiss(uint id) { return close(id) && roundTrip(); }
    void stop()
    {
        bus.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications-stand-in"));
    }

    QStringList capabilities{QStringLiteral("body")};
    QList<Call> calls;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    uint Notify(const QString& appName, uint replacesId, const QString& appIcon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int timeout)
    {
        Q_UNUSED(appIcon)
        Q_UNUSED(actions)
        Q_UNUSED(hints)
        // A replacement keeps the id it replaces, as a notification server answers it.
        const uint id = replacesId ? replacesId : ++lastId;
        calls.append({appName, summary, body, timeout, replacesId, id});
        return id;
    }
    void CloseNotification(uint) {}
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion)
    {
        vendor = QStringLiteral("test");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return QStringLiteral("stand-in");
    }

private:
    QDBusConnection bus{QString()};
    uint lastId = 0;
};
