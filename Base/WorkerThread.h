#pragma once

#include <QString>
#include <QThread>

// The threads of the console's workers: the network service, the visitor updater, the
// connection watchdog, the phone-call watcher and the file logger each live on a thread of
// their own, made by start() the first time its name is asked for, named so, never given a
// parent, kept to the end of the process, and started with the priority of the caller.
//
// The one rule for joining: joinAll(), which the entry point calls after the last event
// loop and before the services are destroyed, joins every such thread, the most recently
// made first (a worker uses those made before it; the network service's is made first),
// and the file logger's last, since every other worker writes to it. Joining emits
// stopping() on the thread itself, so that a worker can release there what lives there,
// then ends the thread's event loop and waits for it; nothing runs there afterwards.
class WorkerThread : public QThread
{
    Q_OBJECT
public:
    enum JoinOrder
    {
        BeforeOlderOnes,
        AfterAllOthers
    };

    // The thread called name, made on the first call; worker, when given, is moved onto it;
    // then the thread is started unless it runs (so a joined thread runs again).
    static WorkerThread* start(const QString& name, QObject* worker = nullptr,
                               JoinOrder order = BeforeOlderOnes);
    // Joins every thread made by start(), by the rule above.
    static void joinAll();

    // Joins this thread alone. From the thread itself it only emits stopping() and ends
    // the event loop (a thread cannot wait for itself).
    void join();

signals:
    // Emitted on the thread, right before its event loop ends; joiner is the thread that
    // joins it (a worker may move itself there, to be destroyed there).
    void stopping(QThread* joiner);

private:
    WorkerThread(const QString& name, JoinOrder order);

    QObject* const anchor; // lives on the thread, so that stopping() is emitted there
    const JoinOrder order;
};
