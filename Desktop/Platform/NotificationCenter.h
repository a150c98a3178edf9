#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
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
    // The notifications of chat tabs (key: the tab) share one popup on the screen: while it
    // is shown each later one replaces it in place, and a burst of them while the service is
    // still answering goes out as one. Of one tab the popup shows the newest text; once
    // several tabs wrote since it appeared, how many messages came from how many visitors.
    void showNotification(QString title, QString text, QString key);

private slots:
    void notificationClosed(uint id, uint reason);

private:
    // The popup of the chat tabs and what it tells.
    struct Shown
    {
        uint id = 0; // 0: none on the screen (yet)
        bool asking = false;
        bool pending = false; // a newer text came while asking
        QString title;
        QString text;
        // Since the popup appeared (or the last quiet spell): the messages and their tabs.
        int messages = 0;
        QSet<QString> keys;
        qint64 lastAt = 0;
    };

    explicit NotificationCenter(QObject* parent = nullptr);
    void deliver();
    // Shows the notification (replacing replacesId when it is not 0); done gets the id the
    // service gave it, or 0 when it was not shown.
    void notify(const QString& title, const QString& text, uint replacesId, std::function<void(uint)> done);
    static void requestAttention();

    Shown shown;
    QElapsedTimer clock;
    bool watching = false;
};
