// The network service's side of the service queries: the requests, and what becomes of the
// replies that the dispatch takes.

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
#include "Network/VisitorLists.h"

#include <QDebug>
#include <QMetaMethod>
#include <QXmppElement.h>

void Network::_sendIqInit()
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendIqInit";
    sendQuery(ServiceQueries::init());
}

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
        if (client && client->isConnected() && client->isAuthenticated())
            sendQuery(ServiceQueries::operatorList());
    } catch (...) {
        const QString text =
            QStringLiteral("Error: the operator list was not asked for: ") + caughtExceptionText();
        qCWarning(lcNetwork).noquote() << text;
        Diagnostics::Log(text + VANTORELL_LOG_LOCATION());
    }
}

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

void Network::_loadQuickResponses()
{
    _loadQuickResponses(loginFields().user);
}

void Network::_loadQuickResponses(QString inOperator)
{
    qCDebug(lcNetwork) << "Loading quick responses";
    const QXmppIq request = ServiceQueries::quickResponses(inOperator);
    queries.noteQuickResponses(request.id(), inOperator);
    sendQuery(request);
}

void Network::_saveQuickResponses(QList<QuickResponse*>* responses, QStringList deleted)
{
    qCDebug(lcNetwork) << "Saving quick responses";
    // The list is the requester's copy, ours to discard once it is on the wire.
    QList<ServiceQueries::SavedResponse> saved;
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

void Network::sendQuery(const QXmppIq& query)
{
    if (!client)
        return;
    queries.noteSent(query);
    _sendPacket(query);
}

void Network::handleInitReply(const QXmppElement& query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ServiceReplies::Init init = ServiceReplies::readInit(query, now);
    editLoginFields([&init](LoginFields& fields) { fields.displayName = init.displayName; });
    serverTime = init.serverTime;
    timeOffset = init.timeOffset;
    qCDebug(lcNetwork) << "Init: " << serverTime << now << timeOffset;
    sessionControl->apply(SessionState::Event::InitReplied);
}

void Network::installReplyDispatch()
{
    // The account's bare address, from which its server may answer too.
    replies = new ReplyDispatch(
        queries, [this] { return client ? client->configuration().jidBare() : QString(); }, this);
    connect(replies, &ReplyDispatch::differenceReplied, visitorLists, &VisitorLists::_parseVisitorList);
    connect(replies, &ReplyDispatch::initReplied, this, &Network::handleInitReply);
    connect(replies, &ReplyDispatch::historyReplied, this, [this](const QXmppIq& iq) {
        QXmppIq reply(iq);
        QVector<BaseNotification*>* items = parser.parseHistory(&reply, timeOffset);
        // Like a live record: moved, emitted, released after its receivers.
        for (BaseNotification* item : qAsConst(*items))
            handOver.moveToUiThread(item);
        emit historyLoaded(iq.id(), items);
        handOver.releaseAfterDelivery([items] {
            qDeleteAll(*items);
            delete items;
        });
    });
    connect(replies, &ReplyDispatch::operatorsReplied, this, [this](const QXmppIq& iq) {
        QXmppIq reply(iq);
        QVector<Operator*>* operators = parser.parseOperators(&reply);
        for (Operator* op : qAsConst(*operators))
            handOver.moveToUiThread(op);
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
        emit visitorInfo(visitorLists->parseVisitor(visitor));
    });
    connect(
        replies, &ReplyDispatch::quickResponsesReplied, this,
        [this](const QString& login, const QXmppElement& query) { handOverQuickResponses(login, query); });
}

void Network::handOverQuickResponses(const QString& login, const QXmppElement& query)
{
    QList<QuickResponse*>* responses = ServiceReplies::readQuickResponses(query);
    if (!responses)
        return;
    for (QuickResponse* response : qAsConst(*responses))
        handOver.moveToUiThread(response);
    const bool own = login == loginFields().user;
    // The receivers take the list; one that none can take is freed (ServiceReplies).
    const QMetaMethod signal =
        own ? QMetaMethod::fromSignal(qOverload<QList<QuickResponse*>*>(&Network::quickResponsesLoaded))
            : QMetaMethod::fromSignal(
                  qOverload<QString, QList<QuickResponse*>*>(&Network::quickResponsesLoaded));
    if (!isSignalConnected(signal)) {
        ServiceReplies::release(responses);
        return;
    }
    // Queued ahead of the receivers' calls (releaseAfterDelivery only posts it); called at once
    // after receivers that ran during the emission.
    const std::function<void()> handedOver = ServiceReplies::handOverMark(responses);
    const bool direct = handOver.deliversHere();
    if (!direct)
        handOver.releaseAfterDelivery(handedOver);
    if (own)
        emit quickResponsesLoaded(responses);
    else
        emit quickResponsesLoaded(login, responses);
    if (direct)
        handedOver();
}
