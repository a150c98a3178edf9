#include "Business/VisitorUpdater.h"

#include "Base/Settings.h"
#include "Base/LogLocation.h"
#include "Base/WorkerThread.h"
#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/LogCategories.h"
#include "Network/Network.h"

#include <QDebug>
#include <QMetaObject>
#include <QTimer>

#include <exception>

VisitorUpdater::VisitorUpdater(QObject* parent) : QObject(parent)
{
    last = now().addDays(-1);
    intervalMs = intervalFrom(Settings::visitorListInterval.value()) * 1000;

    WorkerThread::start(QStringLiteral("VisitorUpdater"), this);
    enabled = false;

    Network* network = Core::network();
    connect(network, &Network::initialized, this, &VisitorUpdater::begin);
    if (network->isInitialized())
        QTimer::singleShot(0, this, &VisitorUpdater::begin);
    connect(network, &Network::visitorListReceived, this, &VisitorUpdater::visitorListReceived);
}

int VisitorUpdater::intervalFrom(int seconds)
{
    // 0 would poll as fast as the timers run and a negative value would never come round;
    // the top keeps every wait within what a timer takes.
    return qBound(minIntervalSeconds, seconds, maxIntervalSeconds);
}

void VisitorUpdater::begin()
{
    // Both triggers may arrive; only the first starts the chain of steps.
    if (started.exchange(true))
        return;
    doWork();
}

void VisitorUpdater::doWork()
{
    sendVisitorList();
}

QDateTime VisitorUpdater::now() const
{
    return QDateTime::currentDateTime().addMSecs(clockShift.load());
}

void VisitorUpdater::next(qint64 ms)
{
    QTimer::singleShot(int(qBound<qint64>(0, ms, 2 * qint64(maxIntervalSeconds) * 1000)), this,
                       &VisitorUpdater::sendVisitorList);
}

void VisitorUpdater::sendVisitorList()
{
    if (!enabled) {
        next(100);
        return;
    }
    const QDateTime current = now();
    qint64 elapsed = last.msecsTo(current);
    if (elapsed < 0) {
        // The clock was set back: the interval counts from the new time, as waiting out the
        // jump would stop the polls for as long as the clock went back.
        last = current;
        elapsed = 0;
    }
    const qint64 period = intervalMs.load();
    if (elapsed < period) {
        next(period - elapsed);
        return;
    }
    // A request of another login is not answered to this one.
    if (pending && elapsed < 2 * period && Core::network()->loginFields().user == revisionLogin) {
        next(100);
        return;
    }
    try {
        Network* network = Core::network();
        if (network->isConnected()) {
            // A revision belongs to the login it was polled for: another account's busy
            // marks hold nothing for this one, so its first poll asks for everything.
            const QString login = network->loginFields().user;
            if (login != revisionLogin) {
                revision = 0;
                revisionLogin = login;
            }
            pending = true;
            last = now();
            emit network->sendVisitorListDiff(QString::number(revision));
        }
    } catch (...) {
        qCDebug(lcCore) << "VisitorUpdater Error";
        Log::caught(QStringLiteral("The visitor list could not be asked for"), VANTORELL_LOG_LOCATION());
    }
    next(period);
}

void VisitorUpdater::visitorListReceived(qlonglong newRevision, QVector<Visitor*> updatedVisitors,
                                         QStringList ids, QStringList customFields)
{
    pending = false;
    last = now();
    revision = newRevision;

    // The answer is to the poll made for revisionLogin: its busy marks are against that login,
    // read when the poll went out, whichever account has signed in since.
    const QString& own = revisionLogin;
    for (Visitor* visitor : qAsConst(updatedVisitors)) {
        if (visitor && visitor->state == QLatin1String("chat") && !visitor->currentOperator.isEmpty() &&
            visitor->currentOperator != own)
            visitor->state = QStringLiteral("busy");
    }

    CustomFieldsHelper* fields = Core::customFields();
    for (const QString& name : qAsConst(customFields))
        QMetaObject::invokeMethod(
            fields, [fields, name] { fields->add(name); }, Qt::QueuedConnection);

    // The counts of this answer are in the file log already: the network service wrote them
    // as it read the reply.
    emit NewVisitors(ids, updatedVisitors);
}

void VisitorUpdater::forceUpdate()
{
    last = now().addDays(-1);
    QTimer::singleShot(100, this, &VisitorUpdater::sendVisitorList);
}

void VisitorUpdater::wait(int ms)
{
    QTimer::singleShot(ms, this, &VisitorUpdater::sendVisitorList);
}
