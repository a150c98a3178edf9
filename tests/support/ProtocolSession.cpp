#include "support/ProtocolSession.h"
#include "Base/WorkerThread.h"

#include "Network/Notifications/NotificationCopy.h"

#include "support/FreePort.h"
#include "support/NetworkTest.h"

#include <QtTest>

ProtocolRecorder::ProtocolRecorder(Network* network)
{
    // The service releases its records once the receivers have run: a receiver keeps copies.
    const auto note = [this](const char* name, BaseNotification* record) {
        order << QLatin1String(name);
        received.append({QLatin1String(name), copyNotification(record)});
    };
    // Each history item is copied into a fresh vector that this recorder owns, and the service's
    // own vector is not kept.
    connect(network, &Network::historyLoaded, this, [this](QString id, QVector<BaseNotification*>* items) {
        order << QStringLiteral("historyLoaded");
        auto* copies = new QVector<BaseNotification*>;
        for (const BaseNotification* item : qAsConst(*items))
            copies->append(copyNotification(item));
        histories.append({id, copies});
    });
    // The list is stored as handed over, and clear() deletes it together with its entries, so the
    // recorder treats it as its own.
    connect(network, &Network::operatorsLoaded, this, [this](QVector<Operator*>* operators) {
        order << QStringLiteral("operatorsLoaded");
        operatorLists.append(operators);
    });
    connect(network, &Network::visitorSeizedByYou, this, [this](QString vid) {
        order << QStringLiteral("visitorSeizedByYou");
        seizedByYou << vid;
    });
    connect(network, &Network::visitorInfo, this, [this](Visitor* visitor) {
        order << QStringLiteral("visitorInfo");
        infos << visitor;
    });
    // QOverload picks between the two quickResponsesLoaded signals. This form has no login and
    // fills ownResponses, while the next form is stored alongside its login.
    connect(network, QOverload<QList<QuickResponse*>*>::of(&Network::quickResponsesLoaded), this,
            [this](QList<QuickResponse*>* list) {
                order << QStringLiteral("quickResponsesLoaded");
                ownResponses << list;
            });
    connect(network, QOverload<QString, QList<QuickResponse*>*>::of(&Network::quickResponsesLoaded), this,
            [this](QString login, QList<QuickResponse*>* list) {
                order << QStringLiteral("quickResponsesLoaded(login)");
                otherResponses.append({login, list});
            });
    // The visitor vector is kept by value, but its Visitor pointers are deleted in clear(). The id
    // and field lists are plain copies.
    connect(network, &Network::visitorListReceived, this,
            [this](qlonglong revision, QVector<Visitor*> visitors, QStringList ids, QStringList fields) {
                order << QStringLiteral("visitorListReceived");
                differences.append({revision, visitors, ids, fields});
            });
    // The note lambda stores a copy under the signal's name, which is the name that last<T>() and
    // count() look up later.
    connect(network, &Network::messageReceived, this,
            [note](TextNotification* n) { note("messageReceived", n); });
    connect(network, &Network::typingReceived, this,
            [note](TypingNotification* n) { note("typingReceived", n); });
    connect(network, &Network::replaceReceived, this,
            [note](ReplaceNotification* n) { note("replaceReceived", n); });
    connect(network, &Network::mouseReceived, this,
            [note](MouseNotification* n) { note("mouseReceived", n); });
    connect(network, &Network::cobrowseReceived, this,
            [note](CobrowseNotification* n) { note("cobrowseReceived", n); });
    connect(network, &Network::redirectReceived, this,
            [note](RedirectNotification* n) { note("redirectReceived", n); });
    connect(network, &Network::fileNotificationReceived, this,
            [note](FileNotification* n) { note("fileNotificationReceived", n); });
    connect(network, &Network::invitationShown, this,
            [note](InvitationNotification* n) { note("invitationShown", n); });
    // The name recorded in order is spelled exactly as the signal is, so count() must be called
    // with that same spelling.
    connect(network, &Network::udpateVisitorInfo, this, [this](Visitor* v) {
        order << QStringLiteral("udpateVisitorInfo");
        visitorUpdates << v;
    });
    connect(network, &Network::visitorSeized, this, [this](QString vid, QString login) {
        order << QStringLiteral("visitorSeized");
        seized.append({vid, login});
    });
}

ProtocolRecorder::~ProtocolRecorder()
{
    clear();
}

// Every pointer payload is deleted before the lists are emptied. seizedByYou, seized and order
// hold only strings. A second call finds empty lists and does nothing.
void ProtocolRecorder::clear()
{
    for (auto& h : histories) {
        qDeleteAll(*h.second);
        delete h.second;
    }
    for (auto* list : qAsConst(operatorLists)) {
        qDeleteAll(*list);
        delete list;
    }
    qDeleteAll(infos);
    for (auto* list : qAsConst(ownResponses)) {
        qDeleteAll(*list);
        delete list;
    }
    for (auto& r : otherResponses) {
        qDeleteAll(*r.second);
        delete r.second;
    }
    // Only the visitors are owned here, since ids and customFields are values.
    for (auto& d : differences)
        qDeleteAll(d.visitors);
    for (auto& r : received)
        delete r.second;
    qDeleteAll(visitorUpdates);
    histories.clear();
    operatorLists.clear();
    seizedByYou.clear();
    infos.clear();
    ownResponses.clear();
    otherResponses.clear();
    differences.clear();
    received.clear();
    visitorUpdates.clear();
    seized.clear();
    order.clear();
}

ProtocolSession::ProtocolSession()
{
    // This is set at construction, so it is already in the environment before signIn() creates the
    // network service.
    qputenv("VANTORELL_CHAT_DOMAIN", domain().toUtf8());
}

ProtocolSession::~ProtocolSession()
{
    if (network) {
        if (auto* thread = qobject_cast<WorkerThread*>(network->thread()))
            thread->join(); // releases the session on its thread
        recorder.reset();
        delete network;
    }
    if (standIn)
        standIn->close();
}

bool ProtocolSession::startServer(const QString& displayName, int clockLag)
{
    standIn = std::make_unique<StandInServer>();
    standIn->scenario().addOperator(login(), QStringLiteral("secret"), displayName);
    standIn->scenario().clockLagSeconds = clockLag;
    scenario = &standIn->scenario();
    QObject::connect(standIn.get(), &StandInServer::queryReceived,
                     [this](const QString& xmlns, const QString&) { queries << xmlns; });
    // The port is chosen before listening because signIn() needs that same number. When listen
    // fails, the result is false.
    port = freeLoopbackPort();
    return standIn->listen(QHostAddress::LocalHost, port);
}

bool ProtocolSession::signIn()
{
    // The recorder is connected before qWaitFor runs any events, so nothing the service emits
    // while it initialises goes unrecorded.
    network = new Network;
    network->setUiThread(QThread::currentThread());
    recorder = std::make_unique<ProtocolRecorder>(network);
    // On a timeout, the network and recorder stay in place and the destructor cleans them up.
    if (!QTest::qWaitFor([this] { return network->isInitialized(); }, 20000))
        return false;
    NetworkTest::signIn(network, login(), QStringLiteral("secret"), QStringLiteral("127.0.0.1"), port);
    return QTest::qWaitFor(
        [this] { return queries.contains(QStringLiteral("consultant:init")) && !network->isConnecting(); },
        20000);
}
