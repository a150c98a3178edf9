#include "Network/VisitorRecords.h"

#include "Network/Visitor.h"

#include <QSet>
#include <QTime>
#include <QXmppElement.h>

namespace {

QString childText(const QXmppElement& element, const QString& name)
{
    return element.firstChildElement(name).value();
}

// Seconds on the site as a time of day; the clock wraps at 24 hours.
QTime timeOfDay(const QString& seconds)
{
    bool ok = false;
    const qlonglong value = seconds.toLongLong(&ok, 10);
    if (!ok)
        return QTime(0, 0);
    constexpr qlonglong day = 24 * 60 * 60;
    const qlonglong wrapped = ((value % day) + day) % day;
    return QTime(0, 0).addSecs(int(wrapped));
}

} // namespace

namespace VisitorRecords {

Visitor* parseVisitor(const QXmppElement& element)
{
    auto* visitor = new Visitor;
    const auto text = [&element](const char* name) { return childText(element, QString::fromLatin1(name)); };

    visitor->browserName = text("browserName");
    visitor->browserType = text("browserType");
    visitor->browserVersion = text("browserVersion");
    visitor->state = text("chatState").trimmed();
    if (visitor->state.isEmpty())
        visitor->state = QStringLiteral("browse");
    visitor->cityEn = text("city_en");
    visitor->city = text("city_ru");
    visitor->companyId = text("companyId");
    visitor->countryEn = text("country_en");
    visitor->country = text("country_ru");
    visitor->countryCode = text("country_code").toLower();
    visitor->currentOperator = text("currentOperator").toLower();
    visitor->currentPageTitle = text("currentPageTitle");
    visitor->currentUrl = text("currentUrl");
    visitor->customName = text("customName");
    visitor->inviteState = text("inviteState");
    visitor->ip = text("ip");
    visitor->jid = text("jid");
    visitor->operatorDisplayName = text("operatorDisplayName");
    visitor->organization = text("org");
    visitor->os = text("os").trimmed().toLower();
    visitor->referrer = text("referrer");
    visitor->timeOnSite = timeOfDay(text("timeOnSite"));
    visitor->trigger = text("trigger");
    visitor->viewedPages = text("viewedPages");
    visitor->visits = text("visits");

    visitor->id = visitor->jid.section(QLatin1Char('@'), 0, 0);
    return visitor;
}

Difference readDifference(const QXmppElement& query)
{
    Difference difference;
    bool ok = false;
    difference.revision = childText(query, QStringLiteral("revision")).toLongLong(&ok, 10);
    if (!ok)
        difference.revision = 0;
    difference.ids = childText(query, QStringLiteral("ids")).split(QLatin1Char(','), Qt::KeepEmptyParts);

    QSet<QString> names;
    const QXmppElement records = query.firstChildElement(QStringLiteral("visitors"));
    for (QXmppElement record = records.firstChildElement(QStringLiteral("visitor")); !record.isNull();
         record = record.nextSiblingElement(QStringLiteral("visitor"))) {
        Visitor* visitor = parseVisitor(record);
        const QXmppElement keys = record.firstChildElement(QStringLiteral("keys"));
        for (QXmppElement key = keys.firstChildElement(QStringLiteral("key")); !key.isNull();
             key = key.nextSiblingElement(QStringLiteral("key"))) {
            const QString name = childText(key, QStringLiteral("name"));
            visitor->customFields.insert(name, childText(key, QStringLiteral("value")));
            names.insert(name);
        }
        difference.visitors.append(visitor);
    }
    difference.customFields = QStringList(names.cbegin(), names.cend());
    return difference;
}

QString countsLine(const Difference& difference)
{
    return QString::number(difference.visitors.size()) + QStringLiteral(" visitors updated. ") +
           QString::number(difference.ids.size()) + QStringLiteral(" visitors online");
}

} // namespace VisitorRecords
