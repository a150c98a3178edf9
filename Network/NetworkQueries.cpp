// The network service's side of the service queries and of the visitor-list differences:
// the requests, and the dispatcher that takes the server's replies.

#include "Network/Network.h"

#include "Base/CaughtException.h"
#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"
#include "Network/Notifications/BaseNotification.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/ReplyDispatch.h"
#include "Network/ServiceQueries.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/XmppReadGate.h"

#include <QDebug>
#include <QMetaMethod>
#include <QPointer>
#include <QThread>
#include <QXmppElement.h>

// The reply comes back through ReplyDispatch::initReplied to handleInitReply, which stores the
// display name and time offset and then tells the session control.
void Network::_sendIqInit()
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendIqInit";
    sendQuery(ServiceQueries::init());
}

// The reply comes back through ReplyDispatch::historyReplied, is parsed with the current
// timeOffset and emitted by historyLoaded; its records are released once the interface thread's
// receivers have run.
void Network::_loadHistory(QString visitorId)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_loadHistory";
    sendQuery(ServiceQueries::history(visitorId));
}

void Network::_loadOperators()
{
    qCDebug(lcNetwork) << "Network::"
                       << "_loadOperators";
    // Nothing reaches the caller, whatever goes wrong on the way; what went wrong is logged.
    try {
        // Asked only on a connected, authenticated client; otherwise nothing is sent and no
        // operatorsLoaded follows.
        if (client && client->isConnected() && client->isAuthenticated())
            sendQuery(ServiceQueries::operatorList());
    } catch (...) {
        const QString text =
            QStringLiteral("Error: the operator list was not asked for: ") + caughtExceptionText();
        qCWarning(lcNetwork).noquote() << text;
        Diagnostics::Log(text + VANTORELL_LOG_LOCATION());
    }
}

// The answer comes back as ReplyDispatch::seizeAnswered: a given seize emits visitorSeizedByYou,
// anything else emits visitorSeizeRefused.
void Network::_sendSeizeVisitor(QString vid, QString login)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendSeizeVisitor";
    sendQuery(ServiceQueries::seizeVisitor(vid, login));
}

void Network::_loadVisitorInfo(QString vid)
{
    qCDebug(lcNetwork) << "requesting visitor info" << vid;
    sendQuery(ServiceQueries::visitorInfo(vid));
}

// The operator's own list: handOverQuickResponses later compares the reply's login with
// loginFields().user to pick the one-argument quickResponsesLoaded.
void Network::_loadQuickResponses()
{
    _loadQuickResponses(loginFields().user);
}

void Network::_loadQuickResponses(QString inOperator)
{
    qCDebug(lcNetwork) << "Loading quick responses";
    const QXmppIq request = ServiceQueries::quickResponses(inOperator);
    // Noted before sending, so that the ledger already holds the operator's login when the reply
    // arrives and handOverQuickResponses receives it.
    queries.noteQuickResponses(request.id(), inOperator);
    sendQuery(request);
}

void Network::_saveQuickResponses(QList<QuickResponse*>* responses, QStringList deleted)
{
    qCDebug(lcNetwork) << "Saving quick responses";
    // The list is the requester's copy, ours to discard once it is on the wire.
    QList<ServiceQueries::SavedResponse> saved;
    // A null list sends only the deletions, and null entries are skipped; each kept entry's id,
    // text and tags are copied out before the objects are deleted.
    if (responses) {
        for (const QuickResponse* response : qAsConst(*responses)) {
            if (response)
                saved.append({response->id, response->text, response->tags});
        }
        qDeleteAll(*responses);
        delete responses;
    }
    sendQuery(ServiceQueries::saveQuickResponses(saved, deleted));
}

void Network::_sendVisitorListDiff(QString revision)
{
    sendQuery(ServiceQueries::visitorListDifference(revision));
}

// Without a client the query is neither noted nor sent. Noting comes first so that the ledger
// knows the id before any reply to it can arrive.
void Network::sendQuery(const QXmppIq& query)
{
    if (!client)
        return;
    queries.noteSent(query);
    _sendPacket(query);
}

// Read through a callback by ReplyDispatch, so each call sees the current client; empty when there
// is none.
QString Network::ownAccount() const
{
    return client ? client->configuration().jidBare() : QString();
}

// The parsed visitor goes to the interface thread before any signal carries it, since the receiver
// adopts it.
Visitor* Network::parseVisitor(QXmppElement& element)
{
    Visitor* visitor = VisitorRecords::parseVisitor(element);
    moveToUiThread(visitor);
    return visitor;
}

// The extension is inserted at position 0 of the client's extensions, and its differences are
// handed over by a direct connection, so they reach handOverDifference on the thread that emits
// them.
void Network::installVisitorListPath()
{
    auto* visitorLists = new VisitorListExtension;
    // The same ledger as every other reply's; one it does not take goes the usual way, which
    // drops it with its note.
    visitorLists->setLedger(&queries);
    client->insertExtension(0, visitorLists);
    connect(visitorLists, &VisitorListExtension::differenceReceived, this, &Network::handOverDifference,
            Qt::DirectConnection);
    QPointer<XmppReadGate> gate = XmppReadGate::install(client);
    // readGated records whether the gate went in; isReadGated reports it.
    readGated = !gate.isNull();
    if (!gate) {
        // Another build of the library (QXmppInsides): its stream reads the way it always did
        // (slower on large replies read in small pieces), and sign-in is not affected.
        const QString note = QStringLiteral("The XMPP stream reads without the read gate: this build of the "
                                            "library has no stream slot %1 fed by its socket")
                                 .arg(QLatin1String(QXmppInsides::streamReadSlot));
        qCWarning(lcNetwork).noquote() << note;
        Diagnostics::Log(note + VANTORELL_LOG_LOCATION());
        return;
    }
    // With the gate in place, the records it reads are passed to the visitor-list extension.
    gate->setRecordSink(visitorLists);
}

void Network::_parseVisitorList(const QXmppElement& query)
{
    handOverDifference(VisitorRecords::readDifference(query));
}

// Each visitor is moved to the interface thread before the emission, because the receiver adopts
// them; the counts are logged first.
void Network::handOverDifference(const VisitorRecords::Difference& difference)
{
    for (Visitor* visitor : difference.visitors)
        moveToUiThread(visitor);
    Diagnostics::Log(VisitorRecords::countsLine(difference) + VANTORELL_LOG_LOCATION_OF("_parseVisitorList"));
    emit visitorListReceived(difference.revision, difference.visitors, difference.ids,
                             difference.customFields);
}

// The local clock at arrival is passed in, so the offset reflects the difference between this
// machine and the server.
void Network::handleInitReply(const QXmppElement& query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ServiceReplies::Init init = ServiceReplies::readInit(query, now);
    // Under the write lock, as every login-field write must be; serverTime and timeOffset are
    // network-thread members and are set directly.
    editLoginFields([&init](LoginFields& fields) { fields.displayName = init.displayName; });
    serverTime = init.serverTime;
    timeOffset = init.timeOffset;
    qCDebug(lcNetwork) << "Init: " << serverTime << now << timeOffset;
    // Applied last, so that whatever the event sets off already sees the new display name and
    // offset.
    sessionControl->apply(SessionState::Event::InitReplied);
}

void Network::installReplyDispatch()
{
    // A child of the service; it reads the ledger to decide which replies it takes.
    replies = new ReplyDispatch(
        queries, [this] { return ownAccount(); }, this);
    connect(replies, &ReplyDispatch::differenceReplied, this, &Network::_parseVisitorList);
    connect(replies, &ReplyDispatch::initReplied, this, &Network::handleInitReply);
    connect(replies, &ReplyDispatch::historyReplied, this, [this](const QXmppIq& iq) {
        // Copied because the parser takes a non-const pointer.
        QXmppIq reply(iq);
        QVector<BaseNotification*>* items = parser.parseHistory(&reply, timeOffset);
        // Like a live record: moved, emitted, released after its receivers.
        for (BaseNotification* item : qAsConst(*items))
            moveToUiThread(item);
        emit historyLoaded(iq.id(), items);
        releaseAfterDelivery([items] {
            qDeleteAll(*items);
            delete items;
        });
    });
    // Unlike history records, the operators and their list pass to the receiver, so no release is
    // scheduled.
    connect(replies, &ReplyDispatch::operatorsReplied, this, [this](const QXmppIq& iq) {
        QXmppIq reply(iq);
        QVector<Operator*>* operators = parser.parseOperators(&reply);
        for (Operator* op : qAsConst(*operators))
            moveToUiThread(op);
        emit operatorsLoaded(operators);
    });
    connect(replies, &ReplyDispatch::seizeAnswered, this, [this](const QString& vid, bool given) {
        if (given)
            emit visitorSeizedByYou(vid);
        else
            emit visitorSeizeRefused(vid);
    });
    connect(replies, &ReplyDispatch::visitorInfoReplied, this, [this](const QXmppElement& record) {
        QXmppElement visitor(record);
        emit visitorInfo(parseVisitor(visitor));
    });
    connect(
        replies, &ReplyDispatch::quickResponsesReplied, this,
        [this](const QString& login, const QXmppElement& query) { handOverQuickResponses(login, query); });
}

void Network::handOverQuickResponses(const QString& login, const QXmppElement& query)
{
    // A null list means there is nothing to hand over and nothing is emitted.
    QList<QuickResponse*>* responses = ServiceReplies::readQuickResponses(query);
    if (!responses)
        return;
    for (QuickResponse* response : qAsConst(*responses))
        moveToUiThread(response);
    const bool own = login == loginFields().user;
    // The receivers take the list; one that none can take is freed (ServiceReplies).
    const QMetaMethod signal =
        own ? QMetaMethod::fromSignal(qOverload<QList<QuickResponse*>*>(&Network::quickResponsesLoaded))
            : QMetaMethod::fromSignal(
                  qOverload<QString, QList<QuickResponse*>*>(&Network::quickResponsesLoaded));
    // With no receiver for the chosen overload, the list is released here instead of being
    // emitted.
    if (!isSignalConnected(signal)) {
        ServiceReplies::release(responses);
        return;
    }
    // Queued ahead of the receivers' calls (releaseAfterDelivery only posts it); called at once
    // after receivers that ran during the emission.
    const std::function<void()> handedOver = ServiceReplies::handOverMark(responses);
    // When the interface context lives on this thread, the receivers run during the emission, so
    // the mark is called right after it; otherwise it is posted before the emission.
    const bool direct = uiContext()->thread() == QThread::currentThread();
    if (!direct)
        releaseAfterDelivery(handedOver);
    if (own)
        emit quickResponsesLoaded(responses);
    else
        emit quickResponsesLoaded(login, responses);
    if (direct)
        handedOver();
}
