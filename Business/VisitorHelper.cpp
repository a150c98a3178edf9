#include "Business/VisitorHelper.h"

#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/LogCategories.h"
#include "Business/OperatorHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorUpdater.h"
#include "Network/Network.h"

#include <QDebug>
#include <QScopeGuard>
#include <QSet>
#include <QTimer>

#include <utility>

VisitorHelper::VisitorHelper(QObject* parent) : QObject(parent)
{
    connect(Core::visitorUpdater(), &VisitorUpdater::NewVisitors, this,
            &VisitorHelper::NewVisitorsFromUpdater);
    connect(Core::ui(), &UIHelper::openChat, this, &VisitorHelper::openChat);
    connect(Core::ui(), &UIHelper::closeTab, this, &VisitorHelper::closeChat);
    connect(Core::network(), &Network::udpateVisitorInfo, this, &VisitorHelper::udpateVisitorInfo);
}

VisitorHelper::~VisitorHelper()
{
    // Every adopted visitor is in at least one of these places; each is deleted once.
    QSet<Visitor*> owned = retired;
    for (Visitor* v : qAsConst(live))
        owned.insert(v);
    for (Visitor* v : qAsConst(openChats))
        owned.insert(v);
    for (auto it = holds.cbegin(); it != holds.cend(); ++it)
        owned.insert(it.key());
    for (int i = pendingNext; i < pendingRecords.size(); ++i)
        owned.insert(pendingRecords.at(i));
    owned.remove(nullptr);
    qDeleteAll(owned);
}

QVector<Visitor*>* VisitorHelper::items()
{
    auto* result = new QVector<Visitor*>;
    result->reserve(live.size());
    for (Visitor* v : qAsConst(live))
        result->append(v);
    return result;
}

int VisitorHelper::onlineCount()
{
    return live.size();
}

void VisitorHelper::holdVisitor(Visitor* visitor, QObject* holder)
{
    if (!visitor || !holder)
        return;
    ++holds[visitor];
    connect(holder, &QObject::destroyed, this, [this, visitor] {
        auto it = holds.find(visitor);
        if (it == holds.end() || --it.value() > 0)
            return;
        holds.erase(it);
        retire(visitor);
    });
}

bool VisitorHelper::needed(Visitor* visitor) const
{
    return live.value(visitor->id) == visitor || openChats.value(visitor->id) == visitor ||
           holds.contains(visitor);
}

void VisitorHelper::retire(Visitor* visitor)
{
    if (!visitor || needed(visitor))
        return;
    retired.insert(visitor);
    if (purgeDue)
        return;
    purgeDue = true;
    QMetaObject::invokeMethod(this, &VisitorHelper::purge, Qt::QueuedConnection);
}

void VisitorHelper::purge()
{
    purgeDue = false;
    const QSet<Visitor*> gone = std::exchange(retired, {});
    for (Visitor* visitor : gone) {
        if (!needed(visitor))
            delete visitor;
    }
}

void VisitorHelper::NewVisitorsFromUpdater(QStringList ids, QVector<Visitor*> visitors)
{
    // A poll still being merged goes in whole first, even while its notice is heard.
    while (merging())
        mergeSlice();
    Log::info(QStringLiteral("VisitorHelper::NewVisitorsFromUpdater(total=") + QString::number(ids.size()) +
              QStringLiteral(", updated=") + QString::number(visitors.size()) + QLatin1Char(')'));
    Log::info(QStringLiteral("Total known visitors: ") + QString::number(live.size()));

    QSet<QString> online(ids.cbegin(), ids.cend());
    QStringList deleted;
    QVector<Visitor*> leaving;
    for (auto it = live.cbegin(); it != live.cend(); ++it) {
        if (!online.contains(it.key())) {
            deleted.append(it.key());
            leaving.append(it.value());
        }
    }
    // Through the property, which tells whatever shows the visitor (its chat tab's buttons,
    // its details); outside the walk over the map, which a listener may read.
    for (Visitor* visitor : qAsConst(leaving))
        visitor->setProperty("state", QStringLiteral("offline"));
    for (const QString& id : qAsConst(deleted)) {
        Log::warning(QStringLiteral("Removing visitor ") + id + QStringLiteral(" from stored list"));
        Visitor* gone = live.take(id);
        retire(gone);
        emit pushInformation(id, tr("Visitor has gone offline"));
    }

    pendingOnline = std::move(online);
    pendingRecords = std::move(visitors);
    pendingNext = 0;
    pendingDeleted = std::move(deleted);
    mergeSlice();
}

void VisitorHelper::mergeSlice()
{
    const int end = sliceRecords > 0
                        ? int(qMin<qint64>(pendingRecords.size(), qint64(pendingNext) + sliceRecords))
                        : pendingRecords.size();
    const QSet<QString> online = pendingOnline;
    QVector<Visitor*> added;
    QStringList modified;
    const QStringList deleted = std::exchange(pendingDeleted, {});
    while (pendingNext < end) {
        Visitor* record = pendingRecords.at(pendingNext++);
        if (!record)
            continue;
        // A record of a visitor who is not online (one who came and went within this poll)
        // brings nobody back: an open tab takes its data and still shows the visitor gone.
        if (!online.contains(record->id)) {
            Visitor* stored = openChats.value(record->id);
            if (stored && stored != record) {
                if (!record->currentOperator.isEmpty())
                    record->operatorDisplayName = Core::operators()->getNameByLogin(record->currentOperator);
                record->state = QStringLiteral("offline");
                stored->copyFrom(record);
            }
            if (stored != record)
                delete record;
            continue;
        }
        merge(record, added, modified);
    }
    if (merging()) {
        if (!sliceDue) {
            sliceDue = true;
            QTimer::singleShot(0, this, [this] {
                sliceDue = false;
                if (merging())
                    mergeSlice();
            });
        }
    } else {
        pendingOnline.clear();
        pendingRecords.clear();
        pendingNext = 0;
    }

    // A receiver may ask the store for a visitor made on demand while it hears this.
    const bool outer = std::exchange(inSlice, true);
    const auto done = qScopeGuard([this, outer] { inSlice = outer; });
    emit VisitorChanged(&added, modified, deleted);
    emit Core::ui()->updateOnlineCount();
}

void VisitorHelper::settle()
{
    while (!inSlice && merging())
        mergeSlice();
}

void VisitorHelper::merge(Visitor* record, QVector<Visitor*>& added, QStringList& modified)
{
    if (!record)
        return;
    if (!record->currentOperator.isEmpty())
        record->operatorDisplayName = Core::operators()->getNameByLogin(record->currentOperator);

    const QString id = record->id;
    if (Visitor* stored = live.value(id)) {
        if (stored != record) {
            stored->copyFrom(record);
            delete record;
        }
        modified.append(id);
        return;
    }
    if (Visitor* stored = openChats.value(id)) {
        emit pushInformation(id, tr("Visitor is online"));
        if (stored != record) {
            stored->copyFrom(record);
            delete record;
        }
        live.insert(id, stored);
        added.append(stored);
        return;
    }
    // A record the store has let go of comes back as a new object.
    live.insert(id, record);
    added.append(record);
}

void VisitorHelper::udpateVisitorInfo(Visitor* visitor)
{
    // After the poll being merged, whose record of the visitor is older than this one.
    settle();
    QVector<Visitor*> added;
    QStringList modified;
    merge(visitor, added, modified);
    emit VisitorChanged(&added, modified, QStringList());
    emit Core::ui()->updateOnlineCount();
}

namespace {
// The bare form of a visitor's own address, or "" when address is none of that visitor's.
// Node and domain compare as XMPP compares them, without regard to case.
QString visitorAddress(const QString& id, const QString& address)
{
    const QString bare = address.section(QLatin1Char('/'), 0, 0);
    const int at = bare.indexOf(QLatin1Char('@'));
    if (id.isEmpty() || at <= 0 || bare.leftRef(at).compare(id, Qt::CaseInsensitive) != 0 ||
        !bare.midRef(at).startsWith(QLatin1String("@visitor"), Qt::CaseInsensitive))
        return QString();
    return bare;
}
} // namespace

Visitor* VisitorHelper::visitorById(QString id, bool create, const QString& address)
{
    Visitor* stored = live.value(id);
    // Gone offline with its tab open: the tab's record, never a second one beside it.
    if (!stored)
        stored = openChats.value(id);
    if (stored) {
        // A record made on demand before has no address to send to yet.
        if (stored->jid.isEmpty())
            stored->jid = visitorAddress(id, address);
        return stored;
    }
    if (!create)
        return nullptr;
    // The poll being merged may bring the visitor: made only when it does not.
    settle();
    if (Visitor* merged = live.value(id))
        return merged;
    qCDebug(lcCore) << "Dynamic visitor created!";
    auto* visitor = new Visitor(nullptr);
    visitor->id = id;
    visitor->jid = visitorAddress(id, address);
    visitor->state = QStringLiteral("chat");
    live.insert(id, visitor);
    QVector<Visitor*> added{visitor};
    emit VisitorChanged(&added, QStringList(), QStringList());
    // Counted online like any other: the tab's count follows the list's.
    emit Core::ui()->updateOnlineCount();
    return visitor;
}

void VisitorHelper::openChat(QString id, bool activate)
{
    Q_UNUSED(activate)
    markVisitorAsUsed(id);
}

void VisitorHelper::closeChat(QString id)
{
    markVisitorAsUnused(id);
}

void VisitorHelper::markVisitorAsUsed(QString visitorId)
{
    settle();
    Visitor* stored = live.value(visitorId);
    if (!stored)
        return;
    Visitor* before = openChats.value(visitorId);
    openChats.insert(visitorId, stored);
    // An offline visitor whose tab stayed open may have been replaced by one made on demand.
    if (before && before != stored)
        retire(before);
}

void VisitorHelper::markVisitorAsUnused(QString visitorId)
{
    Visitor* visitor = openChats.take(visitorId);
    retire(visitor);
}
