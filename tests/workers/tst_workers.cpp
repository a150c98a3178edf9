// The worker threads: one named thread per worker, and the one rule by which they are
// joined at shut-down.

#include "Base/WorkerThread.h"

#include <QMutex>
#include <QMutexLocker>
#include <QtTest>

namespace {
// Notes, from any thread, the order in which the threads end.
class Trail
{
public:
    void note(const QString& what)
    {
        QMutexLocker locker(&mutex);
        entries.append(what);
    }
    QStringList taken()
    {
        QMutexLocker locker(&mutex);
        return entries;
    }

private:
    QMutex mutex;
    QStringList entries;
};
} // namespace

class TestWorkers : public QObject
{
    Q_OBJECT

private slots:
    void oneThreadPerName();
    void stoppingRunsOnTheThreadThenItEnds();
    void joinedThreadRunsAgain();
    void joinAllNewestFirstSinkLast();
};

void TestWorkers::oneThreadPerName()
{
    QObject first;
    QObject second;
    QObject other;
    WorkerThread* a = WorkerThread::start(QStringLiteral("A"), &first);
    WorkerThread* again = WorkerThread::start(QStringLiteral("A"), &second);
    WorkerThread* b = WorkerThread::start(QStringLiteral("B"), &other);
    QCOMPARE(again, a);
    QVERIFY(b != a);
    QCOMPARE(a->objectName(), QStringLiteral("A"));
    QVERIFY(a->isRunning());
    QVERIFY(!a->parent());
    QCOMPARE(first.thread(), a);
    QCOMPARE(second.thread(), a);
    QCOMPARE(other.thread(), b);
    a->join();
    b->join();
    QVERIFY(a->isFinished());
    QVERIFY(b->isFinished());
}

void TestWorkers::stoppingRunsOnTheThreadThenItEnds()
{
    auto* worker = new QObject;
    WorkerThread* thread = WorkerThread::start(QStringLiteral("Releasing"), worker);
    QThread* ranOn = nullptr;
    QThread* joinedBy = nullptr;
    bool runningMeanwhile = false;
    connect(
        thread, &WorkerThread::stopping, worker,
        [&, worker](QThread* joiner) {
            ranOn = QThread::currentThread();
            joinedBy = joiner;
            runningMeanwhile = thread->isRunning();
            worker->moveToThread(joiner);
        },
        Qt::DirectConnection);
    thread->join();
    QCOMPARE(ranOn, thread);
    QCOMPARE(joinedBy, QThread::currentThread());
    QVERIFY(runningMeanwhile);
    QVERIFY(thread->isFinished());
    // Moved back, so it can be destroyed here.
    QCOMPARE(worker->thread(), QThread::currentThread());
    delete worker;
}

void TestWorkers::joinedThreadRunsAgain()
{
    QObject worker;
    WorkerThread* thread = WorkerThread::start(QStringLiteral("Again"), &worker);
    thread->join();
    QVERIFY(thread->isFinished());
    QObject next;
    QCOMPARE(WorkerThread::start(QStringLiteral("Again"), &next), thread);
    QVERIFY(thread->isRunning());
    // Its event loop works again.
    bool ran = false;
    QMetaObject::invokeMethod(
        &next, [&ran] { ran = true; }, Qt::BlockingQueuedConnection);
    QVERIFY(ran);
    thread->join();
}

void TestWorkers::joinAllNewestFirstSinkLast()
{
    Trail trail;
    QObject sinkWorker;
    QObject olderWorker;
    QObject newerWorker;
    // The sink is made first, as the file logger may be, and still ends last.
    const QList<WorkerThread*> threads = {
        WorkerThread::start(QStringLiteral("Sink"), &sinkWorker, WorkerThread::AfterAllOthers),
        WorkerThread::start(QStringLiteral("Older"), &olderWorker),
        WorkerThread::start(QStringLiteral("Newer"), &newerWorker)};
    for (WorkerThread* thread : threads)
        connect(
            thread, &QThread::finished, thread, [&trail, thread] { trail.note(thread->objectName()); },
            Qt::DirectConnection);
    WorkerThread::joinAll();
    for (WorkerThread* thread : threads)
        QVERIFY(thread->isFinished());
    QCOMPARE(trail.taken(), (QStringList{"Newer", "Older", "Sink"}));
    // Threads joined before (the other cases') are left as they are.
    WorkerThread::joinAll();
}

QTEST_GUILESS_MAIN(TestWorkers)
#include "tst_workers.moc"
