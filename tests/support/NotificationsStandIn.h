#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>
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
