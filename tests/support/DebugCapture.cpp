#include "support/DebugCapture.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

namespace {
QMutex mutex;
QList<DebugCapture::Entry> store;
DebugCapture::Mode mode = DebugCapture::PassOn;
// The handler that was there before the first capture, which PassOn hands lines to.
QtMessageHandler original = nullptr;
int depth = 0;

void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    DebugCapture::Mode now;
    {
        QMutexLocker locker(&mutex);
        store.append({type, QString::fromLatin1(context.category ? context.category : ""), text,
                      QThread::currentThread()});
        now = mode;
    }
    const bool passOn = now == DebugCapture::PassOn ||
                        (now == DebugCapture::QuietDebug && type != QtDebugMsg) ||
                        (now == DebugCapture::ShortLines && text.size() < DebugCapture::longLine);
    if (passOn && original)
        original(type, context, text);
}
} // namespace

DebugCapture::DebugCapture(Mode captureMode)
{
    QMutexLocker locker(&mutex);
    store.clear();
    previousMode = mode;
    mode = captureMode;
    previous = qInstallMessageHandler(handle);
    if (depth++ == 0)
        original = previous;
}

DebugCapture::~DebugCapture()
{
    QMutexLocker locker(&mutex);
    mode = previousMode;
    // Only while it is still the handler: the test framework puts its own back when a run
    // ends, and that must stay.
    const QtMessageHandler current = qInstallMessageHandler(previous);
    if (current != handle)
        qInstallMessageHandler(current);
    if (--depth == 0)
        original = nullptr;
}

void DebugCapture::install(Mode captureMode)
{
    // Never ends: lines may come until the process exits. Kept where the leak check finds it.
    static auto* const kept = new QList<DebugCapture*>;
    kept->append(new DebugCapture(captureMode));
}

QList<DebugCapture::Entry> DebugCapture::entries()
{
    QMutexLocker locker(&mutex);
    return store;
}

QStringList DebugCapture::lines()
{
    QStringList result;
    for (const Entry& entry : entries()) {
        if (entry.type == QtDebugMsg)
            result << entry.text;
    }
    return result;
}

bool DebugCapture::contains(const QString& text)
{
    for (const Entry& entry : entries()) {
        if (entry.text.contains(text))
            return true;
    }
    return false;
}

QByteArray DebugCapture::text()
{
    QString all;
    for (const Entry& entry : entries())
        all += entry.category + QLatin1Char(' ') + entry.text + QLatin1Char('\n');
    return all.toUtf8();
}

void DebugCapture::clear()
{
    QMutexLocker locker(&mutex);
    store.clear();
}
