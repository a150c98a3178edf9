/*
 * Reads visitor records and difference replies into new Visitor objects, from either the stream's
 * DOM tree or the library's element copy, through the same templates. A record is read in one
 * pass: each child's tag is looked up in a fixed name table, the first child of each field keeps
 * its text, and makeVisitor then normalizes the values and derives the id from jid. A difference
 * yields a revision number, the comma-split ids keyed like the records, the records themselves and
 * the union of the custom field names seen across them. countsLine sums a difference up for the
 * log.
 */
#include "Network/VisitorRecords.h"

#include "Network/Visitor.h"

#include <QDomElement>
#include <QSet>
#include <QTime>
#include <QXmppElement.h>

#include <algorithm>

namespace {

// Seconds on the site as a time of day; the clock wraps at 24 hours.
QTime timeOfDay(const QString& seconds)
{
    // Text that is not a decimal number gives midnight. Negative counts wrap forward: -1 gives
    // 23:59:59, and 90061 gives 90061 % 86400 = 3661, so 01:01:01.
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
    // These values index values[] and seen[] in readRecord and are returned by fieldIndex.
    // FieldCount must stay last, and the static_assert below ties it to fieldCount.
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

// An element's own text, as the library's element reads it: its text and CDATA children,
// not the text of the elements inside it.
QString ownText(const QDomElement& element)
{
    // Comments and processing instructions are skipped, and an element with no text gives an empty
    // string.
    QString text;
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText())
            text += node.nodeValue();
    }
    return text;
}

QString ownText(const QXmppElement& element)
{
    return element.value();
}

// The reader below takes a record from the stream's own tree (QDomElement) or from the
// library's copy of it (QXmppElement), which walk alike.

// The custom fields of a record's `keys`: each `key`'s first `name` and first `value`.
template <typename Element> void readKeys(const Element& keys, Visitor* visitor, QSet<QString>* names)
{
    // A key with no name element is stored under the empty name. A later key with the same name
    // replaces the earlier value in customFields and adds no second entry to names.
    for (Element key = keys.firstChildElement(QStringLiteral("key")); !key.isNull();
         key = key.nextSiblingElement(QStringLiteral("key"))) {
        QString name, value;
        bool haveName = false, haveValue = false;
        for (Element part = key.firstChildElement(); !part.isNull(); part = part.nextSiblingElement()) {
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

// One record in one walk over its children; the first child of each name counts. Without
// names the record's custom fields are not read.
template <typename Element> Visitor* readRecord(const Element& record, QSet<QString>* names)
{
    // Fields missing from the record stay empty, and makeVisitor turns them into its defaults.
    // Unknown tags are ignored, and only the first keys element is kept, and only when names is
    // given.
    QString values[FieldCount];
    bool seen[FieldCount] = {};
    Element keys;
    for (Element child = record.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const QString tag = child.tagName();
        const int field = VisitorRecords::fieldIndex(tag);
        if (field >= 0) {
            if (!seen[field]) {
                seen[field] = true;
                values[field] = ownText(child);
            }
        } else if (keys.isNull() && names && tag == QLatin1String("keys")) {
            keys = child;
        }
    }
    // The visitor is made before the keys are read so that readKeys can fill its customFields. It
    // is created without a parent, so the caller owns it.
    Visitor* visitor = VisitorRecords::makeVisitor(values);
    if (!keys.isNull())
        readKeys(keys, visitor, names);
    return visitor;
}

// A missing or non-numeric revision reads as 0.
qlonglong revisionOf(const QString& text)
{
    bool ok = false;
    const qlonglong revision = text.toLongLong(&ok, 10);
    return ok ? revision : 0;
}

template <typename Element> VisitorRecords::Difference readDifferenceOf(const Element& query)
{
    VisitorRecords::Difference difference;
    QString revision, ids;
    bool haveRevision = false, haveIds = false;
    Element records;
    for (Element child = query.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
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
    // Empty ids text still splits into one empty entry, and ",," leaves empty entries in place;
    // countsLine does not count them.
    difference.ids = ids.split(QLatin1Char(','), Qt::KeepEmptyParts);
    // Keyed as the records are.
    for (QString& id : difference.ids)
        id = Visitor::idOf(id);

    QSet<QString> names;
    // Records are appended in document order, each reading its custom fields into the shared names
    // set.
    for (Element record = records.firstChildElement(QStringLiteral("visitor")); !record.isNull();
         record = record.nextSiblingElement(QStringLiteral("visitor")))
        difference.visitors.append(readRecord(record, &names));
    // The names come from a set, so each appears once, in no particular order.
    difference.customFields = QStringList(names.cbegin(), names.cend());
    return difference;
}

} // namespace

namespace VisitorRecords {

static_assert(fieldCount == FieldCount, "the fields of a record");

// A linear search for an exact, case-sensitive match, returning the Field value or -1. Comparing
// each UTF-16 unit with a Latin-1 byte is exact because every name in the table is ASCII. Example:
// "city_en" gives CityEn, and "City_en" gives -1.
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

// chatState is trimmed and an empty one becomes "browse". The country code and current operator
// are lower-cased, os is trimmed and lower-cased, and time on site goes through timeOfDay. The id
// comes last, from jid: "V7@Host" gives "v7", and a record without jid gets an empty id.
Visitor* makeVisitor(const QString (&values)[fieldCount])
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
    visitor->id = Visitor::idOf(visitor->jid);
    return visitor;
}

// The single-record readers pass no names set, so a record's keys are skipped and customFields
// stays empty.
Visitor* parseVisitor(const QDomElement& element)
{
    return readRecord(element, nullptr);
}

Visitor* parseVisitor(const QXmppElement& element)
{
    return readRecord(element, nullptr);
}

// Unlike parseVisitor, this reads the record's custom fields and adds their names to names.
Visitor* readListRecord(const QDomElement& record, QSet<QString>* names)
{
    return readRecord(record, names);
}

Difference readDifference(const QDomElement& query)
{
    return readDifferenceOf(query);
}

Difference readDifference(const QXmppElement& query)
{
    return readDifferenceOf(query);
}

QString countsLine(const Difference& difference)
{
    // The ids between doubled commas, or the one id of an empty list, are nobody.
    const auto online = std::count_if(difference.ids.cbegin(), difference.ids.cend(),
                                      [](const QString& id) { return !id.isEmpty(); });
    // The first count is the records read and the second is the non-empty ids. Example: ids "a,,b"
    // count 2 online.
    return QString::number(difference.visitors.size()) + QStringLiteral(" visitors updated. ") +
           QString::number(online) + QStringLiteral(" visitors online");
}

} // namespace VisitorRecords
