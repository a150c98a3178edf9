#include "Base/WorkerThread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QVector>

namespace {
QMutex registryMutex;
// In the order they were made; never destroyed, as workers may outlive every other object.
// Held by a pointer that is never freed, so that the list (and every thread on it) stays
// reachable while the process ends, after the static destructors ran.
QVector<WorkerThread*>& registry()
{
    static auto* const threads = new QVector<WorkerThread*>;
    return *threads;
}
} // namespace

WorkerThread::WorkerThread(const QString& name, JoinOrder order) : anchor(new QObject), order(order)
{
    setObjectName(name);
    anchor->moveToThread(this);
}

WorkerThread* WorkerThread::start(const QString& name, QObject* worker, JoinOrder order)
{
    WorkerThread* thread = nullptr;
    {
        QMutexLocker locker(&registryMutex);
        for (WorkerThread* known : qAsConst(registry())) {
            if (known->objectName() == name)
                thread = known;
        }
        if (!thread) {
            thread = new WorkerThread(name, order);
            registry().append(thread);
        }
        // Under the lock, so that two first callers cannot both start it.
        if (worker)
            worker->moveToThread(thread);
        if (!thread->isRunning())
            thread->QThread::start(QThread::InheritPriority);
    }
    return thread;
}

void WorkerThread::join()
{
    QThread* const joiner = QThread::currentThread();
    if (joiner == this) {
        emit stopping(joiner);
        quit();
        return;
    }
    if (isRunning())
        QMetaObject::invokeMethod(
            anchor, [this, joiner] { emit stopping(joiner); }, Qt::BlockingQueuedConnection);
    quit();
    wait();
}

void WorkerThread::joinAll()
{
    QVector<WorkerThread*> threads;
    {
        QMutexLocker locker(&registryMutex);
        threads = registry();
    }
    for (int i = threads.size() - 1; i >= 0; --i) {
        if (threads.at(i)->order == BeforeOlderOnes)
            threads.at(i)->join();
    }
    for (WorkerThread* thread : qAsConst(threads)) {
        if (thread->order == AfterAllOthers)
            thread->join();
    }
}
