/*
 * Moves itself onto its own worker thread. Once the network service is initialised, it runs a
 * chain of single-shot timers that each schedule the next one every periodMs.
 */
#include "Business/ConnectionHelper.h"

#include "Base/WorkerThread.h"
#include "Business/Core.h"
#include "Network/Network.h"

#include <QTimer>

ConnectionHelper::ConnectionHelper(QObject* parent) : QObject(parent)
{
    WorkerThread::start(QStringLiteral("ConnectionHelper"), this);
    connect(Core::network(), &Network::initialized, this, &ConnectionHelper::begin);
    // Covers initialisation that finished before the connect above.
    if (Core::network()->isInitialized())
        QTimer::singleShot(0, this, &ConnectionHelper::begin);
}

void ConnectionHelper::begin()
{
    // Only the first trigger starts a chain; without this, two chains would tick side by side.
    if (ticking.exchange(true))
        return;
    doWork();
}

void ConnectionHelper::doWork()
{
    (void)Core::network()->isConnected(); // looked at only; nothing is done with it
    QTimer::singleShot(periodMs, this, &ConnectionHelper::doWork);
}
