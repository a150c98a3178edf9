#include "Business/VisitorUpdater.h"

#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Network/Diagnostics.h"
#include "Network/LogLocation.h"
#include "Network/Network.h"
#include "Network/Settings.h"

#include <QDebug>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <exception>

QThread* VisitorUpdater::workerThread()
{
    static QThread thread;
    return &thread;
}

VisitorUpdater::VisitorUpdater(QObject* parent) : QObject(parent)
{
    last = QDateTime::currentDateTime().addDays(-1);
    interval = Settings::visitorListInterval.value();

    QThread* thread = workerThread();
    thread->setObjectName(QStringLiteral("VisitorUpdater"));
    moveToThread(thread);
    if (!thread->isRunning())
        thread->start(QThread::InheritPriority);
    enabled = false;

    Network* network = Core::network();
    connect(network, SIGNAL(initialized()), this, SLOT(begin()));
    if (network->isInitialized())
        QTimer::singleShot(0, this, SLOT(begin()));
    connect(network, SIGNAL(visitorListReceived(qlonglong, QVector<Visitor*>, QStringList, QStringList)),
            this, SLOT(visitorListReceived(qlonglong, QVector<Visitor*>, QStringList, QStringList)));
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

bool VisitorUpdater::isConnected() const
{
    const int forced = connectedOverride.load();
    if (forced >= 0)
        return forced != 0;
    return Core::network()->isConnected();
}

void VisitorUpdater::next(int ms)
{
    QTimer::singleShot(ms, this, SLOT(sendVisitorList()));
}

void VisitorUpdater::sendVisitorList()
{
    if (!enabled) {
        next(100);
        return;
    }
    const qint64 elapsed = last.msecsTo(QDateTime::currentDateTime());
    const qint64 period = qint64(interval) * 1000;
    if (elapsed < period) {
        next(int(period - elapsed));
        return;
    }
    if (pending && elapsed < 2 * period) {
        next(100);
        return;
    }
    try {
        if (isConnected()) {
            pending = true;
            last = QDateTime::currentDateTime();
            emit Core::network()->sendVisitorListDiff(QString::number(revision));
        }
    } catch (const std::exception&) {
        qDebug() << "VisitorUpdater Error";
    } catch (...) {
        qDebug() << "VisitorUpdater Error";
    }
    next(int(period));
}

void VisitorUpdater::visitorListReceived(qlonglong newRevision, QVector<Visitor*> updatedVisitors,
                                         QStringList ids, QStringList customFields)
{
    pending = false;
    last = QDateTime::currentDateTime();
    revision = newRevision;

    const QString own = Core::network()->loginFields().user;
    for (Visitor* visitor : qAsConst(updatedVisitors)) {
        if (visitor && visitor->state == QLatin1String("chat") && !visitor->currentOperator.isEmpty() &&
            visitor->currentOperator != own)
            visitor->state = QStringLiteral("busy");
    }

    CustomFieldsHelper* fields = Core::customFields();
    for (const QString& name : qAsConst(customFields))
        QMetaObject::invokeMethod(fields, "add", Qt::QueuedConnection, Q_ARG(QString, name));

    Diagnostics::Log(QString::number(updatedVisitors.size()) + QStringLiteral(" visitors updated. ") +
                     QString::number(ids.size()) + QStringLiteral(" visitors online") +
                     VANTORELL_LOG_LOCATION_OF("visitorListReceived"));

    emit NewVisitors(ids, updatedVisitors);
}

void VisitorUpdater::forceUpdate()
{
    last = QDateTime::currentDateTime().addDays(-1);
    QTimer::singleShot(100, this, SLOT(sendVisitorList()));
}

void VisitorUpdater::wait(int ms)
{
    QTimer::singleShot(ms, this, SLOT(sendVisitorList()));
}
