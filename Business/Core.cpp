#include "Business/Core.h"

#include "Base/WorkerThread.h"
#include "Business/ConnectionHelper.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/FilesHelper.h"
#include "Business/IdleDetector.h"
#include "Business/LogCategories.h"
#include "Business/OperatorHelper.h"
#include "Business/PhoneCallHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Business/VisitorUpdater.h"
#include "Network/Network.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QTime>
#include <QVector>

namespace {
// Per thread, like the toolkit's classic generator: seeding one thread leaves the
// others alone. Unseeded threads start from seed 1.
QRandomGenerator& generator()
{
    thread_local QRandomGenerator perThread(1u);
    return perThread;
}
} // namespace

Core::Core(QObject* parent) : QObject(parent)
{
    qCDebug(lcCore) << "core ctor";
    generator().seed(quint32(QTime::currentTime().msec()));
}

void Core::initialize()
{
    qCDebug(lcCore) << "initialize core";
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");

    // The services in their build order; the visitor store builds the interface hub.
    network();
    visitorUpdater();
    visitors();
    quickResponses();
    ui();
    reconnector();
    operators();
    customFields();
    phone();
    files();
    idleDetector();

    ui()->installLanguage();
}

namespace {
// One function-local static per service: built once even when first called from two
// threads at once, built again on the next call when its constructor threw, destroyed at
// exit in the reverse order of construction.
template <typename Service> Service* single()
{
    static Service instance(nullptr);
    return &instance;
}
} // namespace

Network* Core::network()
{
    return single<Network>();
}

VisitorUpdater* Core::visitorUpdater()
{
    return single<VisitorUpdater>();
}

VisitorHelper* Core::visitors()
{
    return single<VisitorHelper>();
}

QuickResponsesHelper* Core::quickResponses()
{
    return single<QuickResponsesHelper>();
}

OperatorHelper* Core::operators()
{
    return single<OperatorHelper>();
}

CustomFieldsHelper* Core::customFields()
{
    return single<CustomFieldsHelper>();
}

PhoneCallHelper* Core::phone()
{
    return single<PhoneCallHelper>();
}

FilesHelper* Core::files()
{
    return single<FilesHelper>();
}

IdleDetector* Core::idleDetector()
{
    return single<IdleDetector>();
}

ConnectionHelper* Core::reconnector()
{
    return single<ConnectionHelper>();
}

UIHelper* Core::ui()
{
    return single<UIHelper>();
}

Core* Core::core()
{
    return single<Core>();
}

int Core::rand(int high, int low)
{
    if (high < low)
        qSwap(high, low); // an empty range would divide by zero
    const qint64 span = qint64(high) - low + 1;
    const qint64 r = qint64(generator().generate() & 0x7fffffffu);
    return int(low + r % span);
}

void Core::stopWorkers()
{
    WorkerThread::joinAll();
}
