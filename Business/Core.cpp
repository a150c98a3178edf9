#include "Business/Core.h"

#include "Business/ConnectionHelper.h"
#include "Business/UIHelper.h"
#include "Network/Diagnostics.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QMutex>
#include <QRandomGenerator>
#include <QThread>
#include <QTime>
#include <QVector>

#include <atomic>

namespace {
// Per thread, like the toolkit's classic generator: seeding one thread leaves the
// others alone. Unseeded threads start from seed 1.
QRandomGenerator& generator()
{
    thread_local QRandomGenerator perThread(1u);
    return perThread;
}

QMutex workersMutex;
QVector<QThread*> workers; // threads of the worker services, in start order
std::atomic<bool> networkBuilt{false};
} // namespace

Core::Core(QObject* parent) : QObject(parent)
{
    qDebug() << "core ctor";
    generator().seed(quint32(QTime::currentTime().msec()));
}

void Core::initialize()
{
    qDebug() << "initialize core";
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");

    // The services in their build order. Services that join the program later take their
    // place in this list: network, visitorUpdater, visitors (which builds ui), quickResponses,
    // ui, reconnector, operators, customFields, phone, files, idleDetector.
    network();
    ui();
    reconnector();

    ui()->installLanguage();
}

// Function-local statics: built once even when first called from two threads at once, built
// again on the next call when a constructor threw, destroyed at exit in reverse order.

Network* Core::network()
{
    static Network instance(nullptr);
    networkBuilt.store(true);
    return &instance;
}

ConnectionHelper* Core::reconnector()
{
    static ConnectionHelper instance(nullptr);
    static const bool registered = (addWorker(instance.thread()), true);
    Q_UNUSED(registered)
    return &instance;
}

UIHelper* Core::ui()
{
    static UIHelper instance(nullptr);
    return &instance;
}

Core* Core::core()
{
    static Core instance(nullptr);
    return &instance;
}

int Core::rand(int high, int low)
{
    if (high < low)
        qSwap(high, low); // an empty range would divide by zero
    const qint64 span = qint64(high) - low + 1;
    const qint64 r = qint64(generator().generate() & 0x7fffffffu);
    return int(low + r % span);
}

void Core::addWorker(QThread* thread)
{
    QMutexLocker locker(&workersMutex);
    if (thread && !workers.contains(thread))
        workers.append(thread);
}

void Core::stopWorkers()
{
    QVector<QThread*> threads;
    {
        QMutexLocker locker(&workersMutex);
        threads = workers;
    }
    // The workers use the network service, so they stop first; the network service then
    // releases its session on its own thread and joins that thread; the file logger, to
    // which all of them write, goes last.
    for (int i = threads.size() - 1; i >= 0; --i) {
        threads.at(i)->quit();
        threads.at(i)->wait();
    }
    if (networkBuilt.load())
        network()->shutdown();
    Diagnostics::shutdown();
}
