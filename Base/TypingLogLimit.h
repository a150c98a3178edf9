#pragma once

#include <QHash>
#include <QString>

// Keeps visitors' typing previews from filling the file log: a visitor can send thousands
// a second, each as long as the chat allows, and the log would rotate away everything
// else (sign-ins, downloads) within seconds. A few previews a visitor a second are logged,
// each cut short; the rest are not logged at all. One limit per writer and thread.
class TypingLogLimit
{
public:
    static constexpr int perSecond = 3;
    // Characters of a preview's text that a log line keeps.
    static constexpr int maxLength = 200;

    // Whether a preview of visitor that comes at nowMs (a monotonic clock) is logged;
    // counted when it is.
    bool admit(const QString& visitor, qint64 nowMs);
    bool admit(const QString& visitor);

    // text at most length characters long, the rest replaced by a note of its length.
    static QString clipped(const QString& text, int length = maxLength);

private:
    struct Window
    {
        qint64 start = 0;
        int count = 0;
    };
    QHash<QString, Window> windows;
};
