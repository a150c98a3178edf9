#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

class QThread;

// Every line written to the debug stream (qDebug, qWarning, ...) while a capture lives,
// with its type, category and the thread that wrote it; safe from any thread. install() in
// initTestCase captures the rest of the run (the test framework puts its own handler in
// place when the run starts); a DebugCapture object captures one scope. Lines go on to the
// handler that was there before, unless the capture is quiet.
class DebugCapture
{
public:
    enum Mode
    {
        PassOn,
        QuietDebug, // only warnings and worse go on
        ShortLines, // only lines shorter than longLine go on (whole replies stay out)
        Quiet
    };
    static constexpr int longLine = 2000;
    struct Entry
    {
        QtMsgType type;
        QString category;
        QString text;
        QThread* thread;
    };

    // Starts from an empty record.
    explicit DebugCapture(Mode mode = PassOn);
    ~DebugCapture();
    DebugCapture(const DebugCapture&) = delete;
    DebugCapture& operator=(const DebugCapture&) = delete;

    // A capture that lasts to the end of the process.
    static void install(Mode mode = PassOn);

    static QList<Entry> entries();
    // The texts of the debug lines (qDebug only), in order.
    static QStringList lines();
    static bool contains(const QString& text);
    // Every entry as "category text", one a line.
    static QByteArray text();
    static void clear();

private:
    QtMessageHandler previous;
    Mode previousMode;
};
