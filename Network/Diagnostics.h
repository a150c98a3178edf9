#pragma once

#include <QObject>
#include <QString>

// The file log "./vantorell.log" in the working directory. Callers only post a queued
// call; the file is opened, appended and closed per entry on the logger's own thread,
// so a reader (the bug report) always sees whole lines.
class Diagnostics : public QObject
{
    Q_OBJECT
public:
    explicit Diagnostics(QObject* parent = nullptr);

    // Makes the logger and its thread on the first call.
    static Diagnostics* instance();
    // Queues one entry; callable from any thread, returns at once.
    static void Log(QString text);
    // Moves "./vantorell.log" aside into "./vantorell1.log" .. "./vantorell9.log".
    static void rotateLogs();

    static constexpr qint64 maxFileSize = 10000000;

public slots:
    void write(QString value);
};
