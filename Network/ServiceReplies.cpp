#include "Network/ServiceReplies.h"

#include "Network/QuickResponse.h"
#include "Network/Visitor.h"

#include <QHash>

#include <QXmppElement.h>
#include <QXmppIq.h>
#include <climits>
#include <memory>

namespace ServiceReplies {

QString namespaceOf(const QXmppIq& iq)
{
    const QXmppElementList children = iq.extensions();
    return children.isEmpty() ? QString() : children.first().attribute(QStringLiteral("xmlns"));
}

Kind kindOf(const QXmppIq& iq)
{
    switch (iq.type()) {
    case QXmppIq::Error:
        return Kind::Ignored;
    case QXmppIq::Get:
    case QXmppIq::Set:
        return Kind::Unsupported;
    case QXmppIq::Result:
        break;
    }
    if (iq.extensions().isEmpty())
        return Kind::Ignored;

    static const QHash<QString, Kind> kinds = {
        {QStringLiteral("consultant:visitorlistdiff"), Kind::VisitorListDifference},
        {QStringLiteral("consultant:init"), Kind::Init},
        {QStringLiteral("consultant:history"), Kind::History},
        {QStringLiteral("consultant:operatorlist"), Kind::OperatorList},
        {QStringLiteral("consultant:seizevisitor"), Kind::Seize},
        {QStringLiteral("consultant:visitorinfo"), Kind::VisitorInfo},
        {QStringLiteral("consultant:quickresponse"), Kind::QuickResponses},
    };
    return kinds.value(namespaceOf(iq), Kind::Unknown);
}

Init readInit(const QXmppElement& query, const QDateTime& localNow)
{
    Init init;
    init.displayName = query.firstChildElement(QStringLiteral("displayName")).value();
    init.serverTime = QDateTime::fromString(query.firstChildElement(QStringLiteral("time")).value(),
                                            QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (init.serverTime.isValid()) {
        const qint64 offset = init.serverTime.secsTo(localNow);
        // A clock that is decades off is not an offset any received time could use.
        init.timeOffset = (offset > INT_MAX || offset < INT_MIN) ? 0 : int(offset);
    }
    return init;
}

bool readSeize(const QXmppIq& iq, QString* vid)
{
    const QXmppElementList children = iq.extensions();
    if (children.isEmpty() || children.first().value() != QLatin1String("ok"))
        return false;
    *vid = Visitor::idOf(iq.from());
    return true;
}

QList<QuickResponse*>* readQuickResponses(const QXmppElement& query)
{
    const QXmppElement responses = query.firstChildElement(QStringLiteral("responses"));
    if (responses.isNull())
        return nullptr;
    auto* list = new QList<QuickResponse*>;
    for (QXmppElement item = responses.firstChildElement(QStringLiteral("response")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("response"))) {
        auto* response = new QuickResponse;
        response->id = item.attribute(QStringLiteral("uuid"));
        response->text = item.value();
        response->updateShortText();
        response->tags =
            item.attribute(QStringLiteral("category")).split(QLatin1Char(','), Qt::KeepEmptyParts);
        list->append(response);
    }
    return list;
}

void release(QList<QuickResponse*>* responses)
{
    if (!responses)
        return;
    qDeleteAll(*responses);
    delete responses;
}

std::function<void()> handOverMark(QList<QuickResponse*>* responses)
{
    struct Unclaimed
    {
        QList<QuickResponse*>* responses;
        bool handedOver = false;
        ~Unclaimed()
        {
            if (!handedOver)
                release(responses);
        }
    };
    auto unclaimed = std::make_shared<Unclaimed>();
    unclaimed->responses = responses;
    return [unclaimed] { unclaimed->handedOver = true; };
}

} // namespace ServiceReplies
