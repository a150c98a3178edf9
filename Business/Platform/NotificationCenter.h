#pragma once

#include <QObject>
#include <QString>

// System notifications for new messages, through the desktop's notification service on
// the session bus, with an attention request on the application's window. Never blocks
// and stays quiet when no notification service runs.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static NotificationCenter* instance();

    void showNotification(QString title, QString text);

private:
    explicit NotificationCenter(QObject* parent = nullptr);
    void notify(const QString& title, const QString& text, bool bodyMarkup);
    static void requestAttention();
};
