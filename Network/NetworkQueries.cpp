// The network service's side of the service queries and of the visitor-list differences:
// the requests, and the dispatcher that takes the server's replies.

#include "Network/Network.h"

#include "Network/Diagnostics.h"
#include "Network/LogLocation.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/ServiceQueries.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/XmppReadGate.h"

#include <QDebug>
#include <QXmppElement.h>

#include <exception>

void Network::_sendIqInit()
{
    qDebug() << "Network::"
             << "_sendIqInit";
    _sendPacket(ServiceQueries::init());
}

void Network::_loadHistory(QString visitorId)
{
    qDebug() << "Network::"
             << "_loadHistory";
    _sendPacket(ServiceQueries::history(visitorId));
}

void Network::_loadOperators()
{
    qDebug() << "Network::"
             << "_loadOperators";
    // Nothing reaches the caller, whatever goes wrong on the way.
    try {
        if (client && client->isConnected() && client->isAuthenticated())
            _sendPacket(ServiceQueries::operatorList());
    } catch (const std::exception& e) {
        qDebug() << "OperatorList ORor" << e.what();
    } catch (const char* text) {
        qDebug() << "OperatorList Error" << text;
    } catch (const QString& text) {
        qDebug() << "OperatorList Error" << text;
    } catch (...) {
        qDebug() << "OperatorList Error";
    }
}

void Network::_sendSeizeVisitor(QString vid, QString login)
{
    qDebug() << "Network::"
             << "_sendSeizeVisitor";
    _sendPacket(ServiceQueries::seizeVisitor(vid, login));
}

void Network::_loadVisitorInfo(QString vid)
{
    qDebug() << "requesting visitor info" << vid;
    _sendPacket(ServiceQueries::visitorInfo(vid));
}

void Network::_loadQuickResponses()
{
    _loadQuickResponses(loginFields().user);
}

void Network::_loadQuickResponses(QString inOperator)
{
    qDebug() << "Loading quick responses";
    const QXmppIq request = ServiceQueries::quickResponses(inOperator);
    quickResponseRequests.insert(request.id(), inOperator);
    _sendPacket(request);
}

void Network::_saveQuickResponses(QList<QuickResponse*>* responses, QStringList deleted)
{
    qDebug() << "Saving quick responses";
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
    _sendPacket(ServiceQueries::saveQuickResponses(saved, deleted));
}

void Network::_sendVisitorListDiff(QString revision)
{
    _sendPacket(ServiceQueries::visitorListDifference(revision));
}

Visitor* Network::parseVisitor(QXmppElement& element)
{
    Visitor* visitor = VisitorRecords::parseVisitor(element);
    moveToUiThread(visitor);
    return visitor;
}

void Network::installVisitorListPath()
{
    auto* visitorLists = new VisitorListExtension;
    client->insertExtension(0, visitorLists);
    connect(visitorLists, &VisitorListExtension::differenceReceived, this, &Network::handOverDifference,
            Qt::DirectConnection);
    XmppReadGate::install(client);
}

void Network::_parseVisitorList(QXmppElement& query)
{
    handOverDifference(VisitorRecords::readDifference(query));
}

void Network::handOverDifference(const VisitorRecords::Difference& difference)
{
    for (Visitor* visitor : difference.visitors)
        moveToUiThread(visitor);
    Diagnostics::Log(VisitorRecords::countsLine(difference) + VANTORELL_LOG_LOCATION_OF("_parseVisitorList"));
    emit visitorListReceived(difference.revision, difference.visitors, difference.ids,
                             difference.customFields);
}

void Network::handleInitReply(const QXmppElement& query)
{
    const QDateTime now = QDateTime::currentDateTime();
    const ServiceReplies::Init init = ServiceReplies::readInit(query, now);
    editLoginFields([&init](LoginFields& fields) { fields.displayName = init.displayName; });
    serverTime = init.serverTime;
    timeOffset = init.timeOffset;
    qDebug() << "Init: " << serverTime << now << timeOffset;
    setConnecting(false);
}

void Network::xmppIqReceived(const QXmppIq& iq)
{
    using ServiceReplies::Kind;
    const Kind kind = ServiceReplies::kindOf(iq);
    if (kind == Kind::Ignored)
        return;
    if (kind == Kind::Unsupported) {
        qDebug() << "Received unsupported iq";
        return;
    }
    QXmppElement query = iq.extensions().first();

    switch (kind) {
    case Kind::VisitorListDifference:
        _parseVisitorList(query);
        break;
    case Kind::Init:
        handleInitReply(query);
        break;
    case Kind::History: {
        QXmppIq reply(iq);
        emit historyLoaded(iq.id(), parser.parseHistory(&reply, timeOffset));
        break;
    }
    case Kind::OperatorList: {
        QXmppIq reply(iq);
        QVector<Operator*>* operators = parser.parseOperators(&reply);
        for (Operator* op : qAsConst(*operators))
            moveToUiThread(op);
        emit operatorsLoaded(operators);
        break;
    }
    case Kind::Seize: {
        QString vid;
        if (ServiceReplies::readSeize(iq, &vid))
            emit visitorSeizedByYou(vid);
        break;
    }
    case Kind::VisitorInfo: {
        QXmppElement record = query.firstChildElement(QStringLiteral("visitor"));
        if (!record.isNull())
            emit visitorInfo(parseVisitor(record));
        break;
    }
    case Kind::QuickResponses: {
        QList<QuickResponse*>* responses = ServiceReplies::readQuickResponses(query);
        // Without a `responses` element the reply yields nothing and its request stays.
        if (!responses)
            break;
        for (QuickResponse* response : qAsConst(*responses))
            moveToUiThread(response);
        const QString login = quickResponseRequests.value(iq.id());
        if (login == loginFields().user)
            emit quickResponsesLoaded(responses);
        else
            emit quickResponsesLoaded(login, responses);
        quickResponseRequests.remove(iq.id());
        break;
    }
    case Kind::Unknown:
        qDebug() << "Unknown Iq received:" << ServiceReplies::namespaceOf(iq);
        break;
    case Kind::Ignored:
    case Kind::Unsupported:
        break;
    }
}
