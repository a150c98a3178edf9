#pragma once

#include <QObject>

class ConnectionHelper;
class Network;
class QThread;
class UIHelper;

// The service locator: each accessor returns one process-wide service, built on its first
// call (concurrent first calls build it once) and destroyed after the entry point returns,
// in the reverse order of construction. Worker threads are stopped first (stopWorkers).
class Core : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Core(QObject* parent = nullptr);

    Q_INVOKABLE static void initialize();
    Q_INVOKABLE static Network* network();
    Q_INVOKABLE static ConnectionHelper* reconnector();
    Q_INVOKABLE static UIHelper* ui();
    Q_INVOKABLE static Core* core();
    // A pseudo-random integer from low to high inclusive, from the calling thread's generator.
    Q_INVOKABLE static int rand(int high, int low);

    // Tells every worker thread built so far to leave its event loop and waits for it, the
    // most recently started first, then shuts the network service's thread down and last
    // the file logger's. For the entry point's shut-down, after the last event loop and
    // before the services are destroyed.
    static void stopWorkers();

private:
    static void addWorker(QThread* thread);
};
