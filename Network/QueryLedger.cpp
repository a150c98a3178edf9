#include "Network/QueryLedger.h"

#include "Base/Endpoints.h"

#include <QXmppIq.h>
#include <QXmppUtils.h>

namespace {
// Where a query went, as the reply's sender is compared with it.
QString bareAddress(const QString& jid)
{
    return QXmppUtils::jidToBareJid(jid).toLower();
}
} // namespace

void QueryLedger::noteSent(const QXmppIq& query)
{
    asked.insert(query.id(), bareAddress(query.to()));
}

bool QueryLedger::isAskedFor(const QString& id, const QString& from, const QString& ownAccount) const
{
    const QString sender = bareAddress(from);
    // A query without "to" goes to the account's server, which answers from its domain, from
    // the account's address, or without a sender.
    const bool fromOwnServer = sender.isEmpty() || sender == Endpoints::chatDomain().toLower() ||
                               (!ownAccount.isEmpty() && sender == ownAccount.toLower());
    for (auto it = asked.constFind(id); it != asked.cend() && it.key() == id; ++it) {
        if (it.value() == sender || (it.value().isEmpty() && fromOwnServer))
            return true;
    }
    return false;
}

void QueryLedger::forget(const QString& id, const QString& from)
{
    const QString sender = bareAddress(from);
    for (auto it = asked.find(id); it != asked.end() && it.key() == id; ++it) {
        if (it.value() == sender || it.value().isEmpty()) {
            asked.erase(it);
            return;
        }
    }
}

bool QueryLedger::take(const QString& id, const QString& from, const QString& ownAccount)
{
    if (!isAskedFor(id, from, ownAccount))
        return false;
    forget(id, from);
    return true;
}

void QueryLedger::noteQuickResponses(const QString& id, const QString& login)
{
    quickResponseRequests.insert(id, login);
}

QString QueryLedger::takeQuickResponses(const QString& id)
{
    return quickResponseRequests.take(id);
}

void QueryLedger::clear()
{
    asked.clear();
    quickResponseRequests.clear();
}
