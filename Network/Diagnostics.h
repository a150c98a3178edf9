#pragma once

#include <QObject>
#include <QString>

// The file log "vantorell.log": in the working directory, or in the user's state folder for an
// installed console (AppPaths::logFile). Callers only post a queued call; the file is opened,
// appended and closed per entry on the logger's own thread, so a reader (the bug report)
// always sees whole lines.
class Diagnostics : public QObject
{
    Q_OBJECT
public:
    explicit Diagnostics(QObject* parent = nullptr);

    // Makes the logger and its thread on the first call.
    static Diagnostics* instance();
    // Queues one entry, shortened to maxEntryLength; callable from any thread, returns at once.
    static void Log(QString text);
    // text as one entry may hold it: at most maxEntryLength characters, the rest replaced by
    // a note of the whole length. The one bound of every entry, whichever way it is shown
    // (the file, the debug stream, the diagnostics window).
    static QString shortened(const QString& text);
    // Moves "vantorell.log" aside into "vantorell1.log" .. "vantorell9.log" in the same folder.
    static void rotateLogs();

    static constexpr qint64 maxFileSize = 10000000;
    // Far above any line worth reading, far below the file's size: a single entry (a huge
    // reply, a hostile message) cannot push the history out of the file.
    static constexpr int maxEntryLength = 32 * 1024;

public slots:
    void write(QString value);
};
