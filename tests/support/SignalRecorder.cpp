/*
 * record() connects directly, and the taken values reach arrive() on the emitter's thread.
 * arrive() moves the append onto the recorder's thread, and the readers work on the list from
 * there.
 */
#include "support/SignalRecorder.h"

#include <QTest>
#include <QThread>

SignalRecorder::SignalRecorder(QObject* parent) : QObject(parent)
{
    clock.start();
}

void SignalRecorder::arrive(const QString& name, const QVariantList& arguments)
{
    // Runs on the emitter's thread; the list is touched on the recorder's thread only.
    QMetaObject::invokeMethod(
        this,
        [this, name, arguments] {
            // The timestamp is read when the entry is appended, so a queued emission is stamped at
            // delivery, not at emission.
            all.append({name, arguments, clock.elapsed()});
            emit arrived(name);
        },
        QThread::currentThread() == thread() ? Qt::DirectConnection : Qt::QueuedConnection);
}

QStringList SignalRecorder::names() const
{
    QStringList result;
    for (const Emission& e : all)
        result << e.name;
    return result;
}

QStringList SignalRecorder::lines() const
{
    QStringList result;
    for (const Emission& e : all) {
        QStringList words{e.name};
        for (const QVariant& argument : e.arguments)
            words << argument.toString();
        result << words.join(QLatin1Char(' '));
    }
    return result;
}

int SignalRecorder::count(const QString& name) const
{
    int n = 0;
    for (const Emission& e : all)
        n += e.name == name;
    return n;
}

QList<QVariantList> SignalRecorder::argumentsOf(const QString& name) const
{
    QList<QVariantList> result;
    for (const Emission& e : all) {
        if (e.name == name)
            result << e.arguments;
    }
    return result;
}

QVariant SignalRecorder::last(const QString& name, int i) const
{
    for (int k = all.size() - 1; k >= 0; --k) {
        if (all.at(k).name == name)
            return all.at(k).arguments.value(i);
    }
    return QVariant();
}

bool SignalRecorder::waitFor(const QString& name, int wanted, int timeoutMs)
{
    // qWaitFor processes events, so queued arrivals land while it waits. Emissions recorded before
    // the call also count toward wanted.
    return QTest::qWaitFor([&] { return count(name) >= wanted; }, timeoutMs);
}
