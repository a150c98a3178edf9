#pragma once

// Sentinels for a test that reads an absence: each returns once what would have come before
// it has come, so the test reads the state then instead of after a fixed wait.

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/VisitorUpdater.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMetaObject>
#include <QSignalSpy>
#include <QTimer>

#include <atomic>
#include <memory>

namespace RoundTrips {

// Returns once the updater's thread has run the steps due in the next ms and what they
// emitted has been delivered here: a timer of the updater's own thread fires after the
// steps due before it, and its answer reaches this thread after their emissions.
inline bool updaterPassed(VisitorUpdater* updater, int ms)
{
    const auto passed = std::make_shared<std::atomic<bool>>(false);
    QObject* const target = updater;
    QMetaObject::invokeMethod(
        target,
        [target, ms, passed] {
            QTimer::singleShot(ms, target, [passed] {
                QMetaObject::invokeMethod(
                    qApp, [passed] { passed->store(true); }, Qt::QueuedConnection);
            });
        },
        Qt::QueuedConnection);
    QElapsedTimer clock;
    clock.start();
    while (!passed->load() && clock.elapsed() < ms + 20000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    return passed->load();
}

// A session test's updater polls this often, so that a few of its steps pass in a short time.
const int quickPollInterval = 50;

// Returns once several steps of an updater polling every quickPollInterval have passed, each
// of which would have polled if it could.
inline bool quickPollsPassed()
{
    return updaterPassed(Core::visitorUpdater(), 300);
}

// Signed in: returns once an operator-list query asked now has come back answered to this
// thread. Whatever the console had sent before is at the service by then, and whatever the
// service had sent before has been handed to this thread.
inline bool serviceRoundTrip(int timeout = 20000)
{
    QCoreApplication::sendPostedEvents();
    QSignalSpy updated(Core::operators(), &OperatorHelper::updated);
    Core::operators()->update();
    return updated.wait(timeout);
}

} // namespace RoundTrips
