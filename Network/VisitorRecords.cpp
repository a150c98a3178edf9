#include "Network/VisitorRecords.h"

#include "Network/Visitor.h"

#include <QDomElement>
#include <QHash>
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

// The record's elements, in the order a record is read.
enum Field
{
    BrowserName,
    BrowserType,
    BrowserVersion,
    ChatState,
    CityEn,
    City,
    CompanyId,
    CountryEn,
    Country,
    CountryCode,
    CurrentOperator,
    CurrentPageTitle,
    CurrentUrl,
    CustomName,
    InviteState,
    Ip,
    Jid,
    OperatorDisplayName,
    Organization,
    Os,
    Referrer,
    TimeOnSite,
    Trigger,
    ViewedPages,
    Visits,
    FieldCount
};

const QHash<QString, int>& fieldsByName()
{
    static const QHash<QString, int> fields = {
        {QStringLiteral("browserName"), BrowserName},
        {QStringLiteral("browserType"), BrowserType},
        {QStringLiteral("browserVersion"), BrowserVersion},
        {QStringLiteral("chatState"), ChatState},
        {QStringLiteral("city_en"), CityEn},
        {QStringLiteral("city_ru"), City},
        {QStringLiteral("companyId"), CompanyId},
        {QStringLiteral("country_en"), CountryEn},
        {QStringLiteral("country_ru"), Country},
        {QStringLiteral("country_code"), CountryCode},
        {QStringLiteral("currentOperator"), CurrentOperator},
        {QStringLiteral("currentPageTitle"), CurrentPageTitle},
        {QStringLiteral("currentUrl"), CurrentUrl},
        {QStringLiteral("customName"), CustomName},
        {QStringLiteral("inviteState"), InviteState},
        {QStringLiteral("ip"), Ip},
        {QStringLiteral("jid"), Jid},
        {QStringLiteral("operatorDisplayName"), OperatorDisplayName},
        {QStringLiteral("org"), Organization},
        {QStringLiteral("os"), Os},
        {QStringLiteral("referrer"), Referrer},
        {QStringLiteral("timeOnSite"), TimeOnSite},
        {QStringLiteral("trigger"), Trigger},
        {QStringLiteral("viewedPages"), ViewedPages},
        {QStringLiteral("visits"), Visits},
    };
    return fields;
}

// Every field from its raw text, converted as the record says.
Visitor* makeVisitor(const QString (&values)[FieldCount])
{
    auto* visitor = new Visitor;
    visitor->browserName = values[BrowserName];
    visitor->browserType = values[BrowserType];
    visitor->browserVersion = values[BrowserVersion];
    visitor->state = values[ChatState].trimmed();
    if (visitor->state.isEmpty())
        visitor->state = QStringLiteral("browse");
    visitor->cityEn = values[CityEn];
    visitor->city = values[City];
    visitor->companyId = values[CompanyId];
    visitor->countryEn = values[CountryEn];
    visitor->country = values[Country];
    visitor->countryCode = values[CountryCode].toLower();
    visitor->currentOperator = values[CurrentOperator].toLower();
    visitor->currentPageTitle = values[CurrentPageTitle];
    visitor->currentUrl = values[CurrentUrl];
    visitor->customName = values[CustomName];
    visitor->inviteState = values[InviteState];
    visitor->ip = values[Ip];
    visitor->jid = values[Jid];
    visitor->operatorDisplayName = values[OperatorDisplayName];
    visitor->organization = values[Organization];
    visitor->os = values[Os].trimmed().toLower();
    visitor->referrer = values[Referrer];
    visitor->timeOnSite = timeOfDay(values[TimeOnSite]);
    visitor->trigger = values[Trigger];
    visitor->viewedPages = values[ViewedPages];
    visitor->visits = values[Visits];
    visitor->id = visitor->jid.section(QLatin1Char('@'), 0, 0);
    return visitor;
}

// An element's own text, as the library's element reads it: its text and CDATA children,
// not the text of the elements inside it.
QString ownText(const QDomElement& element)
{
    QString text;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText())
            text += node.nodeValue();
    }
    return text;
}

// The custom fields of a record's `keys`: each `key`'s first `name` and first `value`.
void readKeys(const QDomElement& keys, Visitor* visitor, QSet<QString>* names)
{
    for (QDomElement key = keys.firstChildElement(QStringLiteral("key")); !key.isNull();
         key = key.nextSiblingElement(QStringLiteral("key"))) {
        QString name, value;
        bool haveName = false, haveValue = false;
        for (QDomElement part = key.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
            const QString tag = part.tagName();
            if (!haveName && tag == QLatin1String("name")) {
                name = ownText(part);
                haveName = true;
            } else if (!haveValue && tag == QLatin1String("value")) {
                value = ownText(part);
                haveValue = true;
            }
        }
        visitor->customFields.insert(name, value);
        names->insert(name);
    }
}

// One record in one walk over its children; the first child of each name counts.
Visitor* readRecord(const QDomElement& record, QSet<QString>* names)
{
    QString values[FieldCount];
    bool seen[FieldCount] = {};
    QDomElement keys;
    const QHash<QString, int>& fields = fieldsByName();
    for (QDomElement child = record.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        const auto field = fields.constFind(tag);
        if (field != fields.cend()) {
            if (!seen[*field]) {
                seen[*field] = true;
                values[*field] = ownText(child);
            }
        } else if (keys.isNull() && names && tag == QLatin1String("keys")) {
            keys = child;
        }
    }
    Visitor* visitor = makeVisitor(values);
    if (!keys.isNull())
        readKeys(keys, visitor, names);
    return visitor;
}

qlonglong revisionOf(const QString& text)
{
    bool ok = false;
    const qlonglong revision = text.toLongLong(&ok, 10);
    return ok ? revision : 0;
}

} // namespace

namespace VisitorRecords {

static_assert(fieldCount == FieldCount, "the fields of a record");

int fieldIndex(QStringView name)
{
    // Compared in place, by length first: no string is made for a name.
    struct Name
    {
        QLatin1String text;
        int field;
    };
    static const Name names[] = {{QLatin1String("browserName"), BrowserName},
                                 {QLatin1String("browserType"), BrowserType},
                                 {QLatin1String("browserVersion"), BrowserVersion},
                                 {QLatin1String("chatState"), ChatState},
                                 {QLatin1String("city_en"), CityEn},
                                 {QLatin1String("city_ru"), City},
                                 {QLatin1String("companyId"), CompanyId},
                                 {QLatin1String("country_en"), CountryEn},
                                 {QLatin1String("country_ru"), Country},
                                 {QLatin1String("country_code"), CountryCode},
                                 {QLatin1String("currentOperator"), CurrentOperator},
                                 {QLatin1String("currentPageTitle"), CurrentPageTitle},
                                 {QLatin1String("currentUrl"), CurrentUrl},
                                 {QLatin1String("customName"), CustomName},
                                 {QLatin1String("inviteState"), InviteState},
                                 {QLatin1String("ip"), Ip},
                                 {QLatin1String("jid"), Jid},
                                 {QLatin1String("operatorDisplayName"), OperatorDisplayName},
                                 {QLatin1String("org"), Organization},
                                 {QLatin1String("os"), Os},
                                 {QLatin1String("referrer"), Referrer},
                                 {QLatin1String("timeOnSite"), TimeOnSite},
                                 {QLatin1String("trigger"), Trigger},
                                 {QLatin1String("viewedPages"), ViewedPages},
                                 {QLatin1String("visits"), Visits}};
    const qsizetype size = name.size();
    for (const Name& candidate : names) {
        if (candidate.text.size() != size)
            continue;
        const char* text = candidate.text.data();
        qsizetype i = 0;
        while (i < size && name[i].unicode() == static_cast<unsigned char>(text[i]))
            ++i;
        if (i == size)
            return candidate.field;
    }
    return -1;
}

Visitor* makeVisitor(const QString (&values)[fieldCount])
{
    return ::makeVisitor(values);
}

Visitor* parseVisitor(const QDomElement& element)
{
    return readRecord(element, nullptr);
}

Visitor* readListRecord(const QDomElement& record, QSet<QString>* names)
{
    return readRecord(record, names);
}

Difference readDifference(const QDomElement& query)
{
    Difference difference;
    QString revision, ids;
    bool haveRevision = false, haveIds = false;
    QDomElement records;
    for (QDomElement child = query.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        if (!haveRevision && tag == QLatin1String("revision")) {
            revision = ownText(child);
            haveRevision = true;
        } else if (!haveIds && tag == QLatin1String("ids")) {
            ids = ownText(child);
            haveIds = true;
        } else if (records.isNull() && tag == QLatin1String("visitors")) {
            records = child;
        }
    }
    difference.revision = revisionOf(revision);
    difference.ids = ids.split(QLatin1Char(','), Qt::KeepEmptyParts);

    QSet<QString> names;
    for (QDomElement record = records.firstChildElement(QStringLiteral("visitor")); !record.isNull();
         record = record.nextSiblingElement(QStringLiteral("visitor")))
        difference.visitors.append(readRecord(record, &names));
    difference.customFields = QStringList(names.cbegin(), names.cend());
    return difference;
}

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
