#pragma once

#include <QObject>

class ConnectionHelper;
class CustomFieldsHelper;
class FilesHelper;
class IdleDetector;
class Network;
class OperatorHelper;
class PhoneCallHelper;
class QuickResponsesHelper;
class UIHelper;
class VisitorHelper;
class VisitorUpdater;

// The service locator: each accessor returns one process-wide service, built on its first
// call (concurrent first calls build it once) and destroyed after the entry point returns,
// in the reverse order of construction. Worker threads are joined first (stopWorkers).
class Core : public QObject
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Core(QObject* parent = nullptr);

    Q_INVOKABLE static void initialize();
    Q_INVOKABLE static Network* network();
    Q_INVOKABLE static VisitorUpdater* visitorUpdater();
    Q_INVOKABLE static VisitorHelper* visitors();
    Q_INVOKABLE static ConnectionHelper* reconnector();
    Q_INVOKABLE static UIHelper* ui();
    Q_INVOKABLE static QuickResponsesHelper* quickResponses();
    Q_INVOKABLE static CustomFieldsHelper* customFields();
    Q_INVOKABLE static OperatorHelper* operators();
    Q_INVOKABLE static PhoneCallHelper* phone();
    Q_INVOKABLE static FilesHelper* files();
    Q_INVOKABLE static IdleDetector* idleDetector();
    Q_INVOKABLE static Core* core();
    // A pseudo-random integer from low to high inclusive, from the calling thread's generator.
    Q_INVOKABLE static int rand(int high, int low);

    // Joins every worker thread (WorkerThread::joinAll: the most recently made first, the
    // network service's after the workers that use it, the file logger's last). For the
    // entry point's shut-down, after the last event loop and before the services are
    // destroyed.
    static void stopWorkers();
};
