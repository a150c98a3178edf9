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

    // What an entry is about, for the budget below. Note: the console's own entries
    // (warnings, errors, sign-in notes), rare and never held back. The others are what
    // strangers can make the console write at any rate: each kind may write up to
    // entriesPerSecond entries and charactersPerSecond characters a second, saved up for
    // at most burstSeconds; what goes beyond is counted, and one line a minute says how
    // much of which kind was dropped.
    enum Kind
    {
        Note,
        Received, // traffic from the server, previews apart
        Previews, // traffic carrying visitors' typing previews, and the tab host's lines on them
        Sent,     // traffic to the server (receipts and answers go out for what comes in)
        Visitors, // the tab host's lines on what visitors send
        KindCount
    };
    static constexpr int entriesPerSecond = 40;
    static constexpr int charactersPerSecond = 8 * 1024;
    static constexpr int burstSeconds = 8;
    static constexpr int summaryIntervalMs = 60000;

    // Makes the logger and its thread on the first call.
    static Diagnostics* instance();
    // Queues one entry, shortened to maxEntryLength; callable from any thread, returns at once.
    static void Log(QString text);
    // The same for an entry of kind, within its budget; nowMs: the caller's clock
    // (milliseconds since the epoch), when it has read it already. False when dropped.
    static bool Log(const QString& text, Kind kind, qint64 nowMs = -1);
    // Writes the line on what was dropped since the last one now, if anything was.
    static void summarizeDropped();
    // The kind's name in that line.
    static QString kindName(Kind kind);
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
