#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// System notifications for new messages, through the desktop's notification service on
// the session bus, with an attention request on the application's window. Never blocks
// and stays quiet when no notification service runs.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter* instance();

    void showNotification(QString title, QString text);
    // The notifications of one key (a chat tab) coalesce: while the first is still shown,
    // each later one replaces it in place (the newest text wins), and a burst of them while
    // the service is still answering goes out as one.
    void showNotification(QString title, QString text, QString key);

private slots:
    void notificationClosed(uint id, uint reason);

private:
    // The shown notification of a key, and the newest text for it.
    struct Shown
    {
        uint id = 0; // 0: none on the screen (yet)
        bool asking = false;
        bool pending = false; // a newer text came while asking
        QString title;
        QString text;
    };

    explicit NotificationCenter(QObject* parent = nullptr);
    void deliver(const QString& key);
    // Shows the notification (replacing replacesId when it is not 0); done gets the id the
    // service gave it, or 0 when it was not shown.
    void notify(const QString& title, const QString& text, uint replacesId, std::function<void(uint)> done);
    static void requestAttention();

    QHash<QString, Shown> shown;
    bool watching = false;
};
