#pragma once

#include <QObject>
#include <QString>

// The transcript page's view of its chat pane, placed in the page's window object as
// `qvChat`: the pane emits the signals, the page draws them, and the page says it has
// connected its handlers by calling invoke_initialized().
class ChatObject : public QObject
{
    Q_OBJECT
public:
    explicit ChatObject(QObject* parent = nullptr) : QObject(parent) {}

    Q_INVOKABLE void invoke_initialized() { emit initialized(); }

signals:
    void playSound();
    void markLoaded();
    void addTextMessage(QString source, QString sender, QString message_id, QString time, QString text);
    void addFileMessage(QString time, QString text, QString fileName, QString fileUrl);
    void addInfoMessage(QString time, QString text);
    void addTypingMessage(QString text);
    void redirected(QString message);
    void startRedirect(QString message);
    void confirmRedirect(QString message);
    void failRedirect(QString message);
    void seize(QString message);
    void initialized();
};
