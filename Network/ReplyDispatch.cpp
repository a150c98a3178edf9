#include "Network/ReplyDispatch.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"
#include "Network/QueryLedger.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QXmppElement.h>
#include <QXmppIq.h>

#include <utility>

ReplyDispatch::ReplyDispatch(QueryLedger& ledger, std::function<QString()> ownAccount, QObject* parent)
    : QObject(parent), ledger(ledger), ownAccount(std::move(ownAccount))
{
}

void ReplyDispatch::dispatch(const QXmppIq& iq)
{
    using ServiceReplies::Kind;
    const Kind kind = ServiceReplies::kindOf(iq);
    if (kind == Kind::Ignored) {
        // An error answers its query too.
        ledger.take(iq.id(), iq.from(), ownAccount());
        return;
    }
    if (kind == Kind::Unsupported) {
        qCDebug(lcNetwork) << "Received unsupported iq";
        return;
    }
    if (kind == Kind::Unknown) {
        qCDebug(lcNetwork) << "Unknown Iq received:" << ServiceReplies::namespaceOf(iq);
        return;
    }
    // Only the service answers the service's queries, and only what was asked: anyone may
    // send the console an iq result.
    if (!ledger.isAskedFor(iq.id(), iq.from(), ownAccount())) {
        const QString line =
            QStringLiteral("Dropped a reply that was not asked for: %1 id \"%2\" from \"%3\"")
                .arg(ServiceReplies::namespaceOf(iq), iq.id(), iq.from());
        qCDebug(lcNetwork).noquote() << line;
        Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
        return;
    }
    const QXmppElement query = iq.extensions().first();
    // A quick-response reply without its `responses` yields nothing and leaves its request
    // outstanding.
    const bool withoutResponses =
        kind == Kind::QuickResponses && query.firstChildElement(QStringLiteral("responses")).isNull();
    if (withoutResponses)
        return;
    ledger.forget(iq.id(), iq.from());

    switch (kind) {
    case Kind::VisitorListDifference:
        emit differenceReplied(query);
        break;
    case Kind::Init:
        emit initReplied(query);
        break;
    case Kind::History:
        emit historyReplied(iq);
        break;
    case Kind::OperatorList:
        emit operatorsReplied(iq);
        break;
    case Kind::Seize: {
        QString vid;
        if (ServiceReplies::readSeize(iq, &vid))
            emit seizeAnswered(vid, true);
        else
            emit seizeAnswered(Visitor::idOf(iq.from()), false);
        break;
    }
    case Kind::VisitorInfo: {
        const QXmppElement record = query.firstChildElement(QStringLiteral("visitor"));
        if (!record.isNull())
            emit visitorInfoReplied(record);
        break;
    }
    case Kind::QuickResponses:
        emit quickResponsesReplied(ledger.takeQuickResponses(iq.id()), query);
        break;
    case Kind::Unknown:
    case Kind::Ignored:
    case Kind::Unsupported:
        break;
    }
}
