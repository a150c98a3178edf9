#pragma once

#include <QObject>
#include <QString>

// The file log "vantorell.log": in the working directory, or in the user's private state
// folder for an installed console (AppPaths::logFile). Callers only post a queued call; the
// logger's own thread appends each entry with one write, so a reader (the bug report) always
// sees whole lines.
//
// The folder is opened once and the file is kept open: a folder or link put in their place
// later never takes the log elsewhere. The file is never opened through a link nor written
// when it is another's: such an entry at its name is removed and the file made anew. When the
// file at the name is gone or replaced (removed by hand, say), the next entry opens it anew.
class Diagnostics : public QObject
{
    Q_OBJECT
public:
    explicit Diagnostics(QObject* parent = nullptr);
    ~Diagnostics() override;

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

private:
    // Opens the current file (appending) in place of the one held; false when it cannot be.
    bool reopen();
    // Whether the file held still lies at its name.
    bool isCurrent() const;

    int file = -1;
    quint64 fileDevice = 0;
    quint64 fileInode = 0;
};
