// The hand-over on its own, from a network thread to the interface thread: a record is there
// before its receivers run and is released only after every one of them, on the interface
// thread, also when that thread changes and when the hand-over is let go with releases still
// queued.

#include "Network/HandOver.h"

#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <functional>
#include <memory>

namespace {
// What happened, in order, on whichever thread.
class Events
{
public:
    void add(const QString& event)
    {
        QMutexLocker locker(&mutex);
        events.append(event);
    }
    QStringList all() const
    {
        QMutexLocker locker(&mutex);
        return events;
    }
    int size() const { return all().size(); }

private:
    mutable QMutex mutex;
    QStringList events;
};

class Sender : public QObject
{
    Q_OBJECT
signals:
    void carried(QObject* record);
};

class Receiver : public QObject
{
    Q_OBJECT
public:
    Receiver(QString name, Events& events) : name(std::move(name)), events(events) {}
public slots:
    void take(QObject* record)
    {
        // The record is alive, and on this receiver's thread.
        const bool here = record->thread() == QThread::currentThread();
        events.add(name + (here ? QStringLiteral(" read ") : QStringLiteral(" read elsewhere ")) +
                   record->objectName());
    }

private:
    QString name;
    Events& events;
};

// A thread with an event loop, stopped and joined when it goes.
struct LoopThread
{
    explicit LoopThread(const QString& name)
    {
        thread.setObjectName(name);
        thread.start();
    }
    ~LoopThread() { stop(); }
    // Before the objects that live on it go.
    void stop()
    {
        thread.quit();
        thread.wait();
    }
    QThread thread;
};

// Runs work on the context's thread and waits for it.
void runOn(QObject* context, const std::function<void()>& work)
{
    QMetaObject::invokeMethod(context, work, Qt::BlockingQueuedConnection);
}

// A record whose release is noted, with the thread it ran on.
QObject* record(const QString& name, Events& events)
{
    auto* object = new QObject;
    object->setObjectName(name);
    QObject::connect(object, &QObject::destroyed, [name, &events] {
        events.add(QStringLiteral("released ") + name + QStringLiteral(" on ") +
                   QThread::currentThread()->objectName());
    });
    return object;
}
} // namespace

class TestHandOver : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void releasedAfterEveryReceiver_data();
    void releasedAfterEveryReceiver();
    void followsTheInterfaceThread();
    void queuedReleasesOutliveTheHandOver();
    void deliversHereOnlyOnTheInterfaceThread();
};

void TestHandOver::initTestCase()
{
    QThread::currentThread()->setObjectName(QStringLiteral("ui"));
}

void TestHandOver::cleanup()
{
    // The contexts let go on this thread.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void TestHandOver::releasedAfterEveryReceiver_data()
{
    QTest::addColumn<bool>("named"); // the interface thread named, or the application's
    QTest::addColumn<int>("receivers");
    QTest::addColumn<bool>("direct"); // one more receiver, on the network thread
    QTest::newRow("one receiver") << true << 1 << false;
    QTest::newRow("three receivers") << true << 3 << false;
    QTest::newRow("the application's thread") << false << 2 << false;
    QTest::newRow("and one connected directly") << true << 2 << true;
}

void TestHandOver::releasedAfterEveryReceiver()
{
    QFETCH(bool, named);
    QFETCH(int, receivers);
    QFETCH(bool, direct);
    LoopThread network(QStringLiteral("network"));
    Events events;
    std::atomic<QThread*> ui{named ? QThread::currentThread() : nullptr};
    HandOver handOver([&ui] { return ui.load(); });
    Sender sender;
    sender.moveToThread(&network.thread);
    std::vector<std::unique_ptr<Receiver>> heard;
    for (int i = 0; i < receivers; ++i) {
        heard.push_back(std::make_unique<Receiver>(QStringLiteral("r%1").arg(i), events));
        connect(&sender, &Sender::carried, heard.back().get(), &Receiver::take);
    }
    // Runs during the emission, on the network thread: the record has moved already.
    Receiver onNetwork(QStringLiteral("direct"), events);
    if (direct)
        connect(&sender, &Sender::carried, &onNetwork, &Receiver::take, Qt::DirectConnection);

    runOn(&sender, [&] {
        handOver.emitAndRelease(&sender, &Sender::carried, record(QStringLiteral("a"), events));
        handOver.emitAndRelease(&sender, &Sender::carried, record(QStringLiteral("b"), events));
    });
    // One that connects after the emissions but before they are delivered hears none of them.
    Receiver late(QStringLiteral("late"), events);
    connect(&sender, &Sender::carried, &late, &Receiver::take);

    QStringList expected;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        if (direct)
            expected << QStringLiteral("direct read elsewhere ") + name;
    }
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        for (int i = 0; i < receivers; ++i)
            expected << QStringLiteral("r%1 read %2").arg(i).arg(name);
        expected << QStringLiteral("released %1 on ui").arg(name);
    }
    QTRY_COMPARE(events.size(), expected.size());
    // Direct receivers ran on the network thread before anything reached the interface.
    QCOMPARE(events.all(), expected);
    runOn(&sender, [&] { handOver.release(); });
    network.stop();
}

void TestHandOver::followsTheInterfaceThread()
{
    LoopThread network(QStringLiteral("network"));
    LoopThread other(QStringLiteral("other ui"));
    Events events;
    std::atomic<QThread*> ui{QThread::currentThread()};
    HandOver handOver([&ui] { return ui.load(); });
    Sender sender;
    sender.moveToThread(&network.thread);
    Receiver here(QStringLiteral("here"), events);
    connect(&sender, &Sender::carried, &here, &Receiver::take);
    runOn(&sender,
          [&] { handOver.emitAndRelease(&sender, &Sender::carried, record(QStringLiteral("a"), events)); });
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events.all(), (QStringList{QStringLiteral("here read a"), QStringLiteral("released a on ui")}));

    // Start-up names another interface thread: the records go there, and so do their releases,
    // behind the receivers there.
    ui = &other.thread;
    disconnect(&sender, &Sender::carried, &here, &Receiver::take);
    Receiver there(QStringLiteral("there"), events);
    there.moveToThread(&other.thread);
    connect(&sender, &Sender::carried, &there, &Receiver::take);
    runOn(&sender,
          [&] { handOver.emitAndRelease(&sender, &Sender::carried, record(QStringLiteral("b"), events)); });
    QTRY_COMPARE(events.size(), 4);
    QCOMPARE(events.all().mid(2),
             (QStringList{QStringLiteral("there read b"), QStringLiteral("released b on other ui")}));
    runOn(&sender, [&] { handOver.release(); });
    network.stop();
    other.stop();
}

void TestHandOver::queuedReleasesOutliveTheHandOver()
{
    LoopThread network(QStringLiteral("network"));
    Events events;
    Sender sender;
    sender.moveToThread(&network.thread);
    Receiver receiver(QStringLiteral("r"), events);
    connect(&sender, &Sender::carried, &receiver, &Receiver::take);
    QPointer<QObject> released;
    {
        std::atomic<QThread*> ui{QThread::currentThread()};
        HandOver handOver([&ui] { return ui.load(); });
        runOn(&sender, [&] {
            QObject* kept = record(QStringLiteral("a"), events);
            released = kept;
            handOver.emitAndRelease(&sender, &Sender::carried, kept);
            // The service releases its session with this release still queued.
            handOver.release();
        });
    }
    QVERIFY(released);
    QTRY_COMPARE(events.size(), 2);
    QCOMPARE(events.all(), (QStringList{QStringLiteral("r read a"), QStringLiteral("released a on ui")}));
    QVERIFY(!released);
    network.stop();
}

void TestHandOver::deliversHereOnlyOnTheInterfaceThread()
{
    LoopThread network(QStringLiteral("network"));
    std::atomic<QThread*> ui{QThread::currentThread()};
    HandOver handOver([&ui] { return ui.load(); });
    QObject context;
    context.moveToThread(&network.thread);
    bool fromNetwork = true;
    runOn(&context, [&] { fromNetwork = handOver.deliversHere(); });
    QVERIFY(!fromNetwork);
    QVERIFY(handOver.deliversHere());
    runOn(&context, [&] { handOver.release(); });
    network.stop();
}

QTEST_GUILESS_MAIN(TestHandOver)
#include "tst_handover.moc"
