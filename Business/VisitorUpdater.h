#pragma once

#include "Network/Visitor.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVector>

#include <atomic>

// Keeps the visitor list current: on a thread of its own it asks the network service once
// per interval for the differences since the last revision, marks visitors chatting with
// another operator as busy and hands the result to the visitor store.
class VisitorUpdater : public QObject
{
    Q_OBJECT
public:
    explicit VisitorUpdater(QObject* parent = nullptr);

    // Written on the interface thread, read on the updater's.
    std::atomic<bool> enabled{false};

    void forceUpdate();
    void wait(int ms);

    // A seam for tests: moves the updater's clock by ms against the system clock, as a
    // clock change would, which no test may do to the machine's own clock.
    void shiftClock(qint64 ms) { clockShift = ms; }

    // The interval the updater polls at for a stored setting: whole seconds from
    // minIntervalSeconds to maxIntervalSeconds.
    static int intervalFrom(int seconds);
    static constexpr int minIntervalSeconds = 1;
    static constexpr int maxIntervalSeconds = 24 * 60 * 60;
    // The polling interval in ms, from the setting at construction; tests shorten it below
    // the setting's second, as the delivery check's interval, so that they see requests
    // follow each other without waiting whole seconds. Callable from any thread; the step
    // already scheduled keeps its time.
    void setInterval(int ms) { intervalMs.store(qBound(1, ms, maxIntervalSeconds * 1000)); }

public slots:
    void doWork();
    void sendVisitorList();
    void visitorListReceived(qlonglong revision, QVector<Visitor*> updatedVisitors, QStringList ids,
                             QStringList customFields);

signals:
    void NewVisitors(QStringList ids, QVector<Visitor*> visitors);

private slots:
    void begin();

private:
    QDateTime now() const;
    void next(qint64 ms);

    std::atomic<int> intervalMs{30 * 1000};
    bool pending = false;
    qint64 revision = 0;
    QString revisionLogin; // the login whose polls gave the revision
    QDateTime last;

    std::atomic<bool> started{false};
    std::atomic<qint64> clockShift{0};
};
