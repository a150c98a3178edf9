/*
 * Intercepts visitor-list difference replies and reads them from the stream's element.
 * isDifference recognises a reply. handleStanza first claims any records held under the serial of
 * the reply's marker, then checks the reply against the ledger. It then reads the rest with
 * readDifference, merges both sets and emits differenceReceived. Held records stay owned here
 * until their stanza claims them, dropHeldRecords runs, or the extension is destroyed.
 */
#include "Network/Xmpp/VisitorListExtension.h"

#include "Network/Visitor.h"
#include "Network/Xmpp/VisitorListStripper.h"

#include <QDomElement>
#include <QXmppClient.h>
#include <QXmppConfiguration.h>

#include <utility>

namespace {

// The gate's marker among the records, where it took the rest out.
QDomElement strippedMarker(const QDomElement& query)
{
    const QDomElement records = query.firstChildElement(QStringLiteral("visitors"));
    // The marker follows any records left in place, so the walk starts from the last child.
    for (QDomElement child = records.lastChildElement(); !child.isNull();
         child = child.previousSiblingElement()) {
        if (child.namespaceURI() == VisitorListStripper::markerNamespace &&
            child.localName() == VisitorListStripper::markerName)
            return child;
    }
    return QDomElement();
}

} // namespace

bool VisitorListExtension::isDifference(const QDomElement& stanza)
{
    // Only an IQ of type result qualifies; the namespace test then looks at its first child
    // element alone.
    if (stanza.tagName() != QLatin1String("iq") ||
        stanza.attribute(QStringLiteral("type")) != QLatin1String("result"))
        return false;
    return stanza.firstChildElement().namespaceURI() == QLatin1String("consultant:visitorlistdiff");
}

VisitorListExtension::~VisitorListExtension()
{
    dropHeldRecords();
}

void VisitorListExtension::holdRecords(const QString& serial, QVector<Visitor*> visitors, QSet<QString> names)
{
    held.append({serial, std::move(visitors), std::move(names)});
}

void VisitorListExtension::dropHeldRecords()
{
    for (const Held& records : qAsConst(held))
        qDeleteAll(records.visitors);
    held.clear();
}

bool VisitorListExtension::handleStanza(const QDomElement& stanza)
{
    if (!isDifference(stanza))
        return false;
    const QDomElement query = stanza.firstChildElement();
    // Taken first, whatever becomes of the reply: they are ours to free.
    QVector<Visitor*> stripped;
    QSet<QString> strippedNames;
    // With nothing held, no marker can be claimed, so the search is skipped.
    const QDomElement marker = held.isEmpty() ? QDomElement() : strippedMarker(query);
    if (!marker.isNull()) {
        const QString serial = marker.attribute(QStringLiteral("serial"));
        // Only the entry with the marker's serial is taken; the others wait for their own stanza
        // or for dropHeldRecords.
        for (int i = 0; i < held.size(); ++i) {
            if (held.at(i).serial == serial) {
                Held records = held.takeAt(i);
                stripped = std::move(records.visitors);
                strippedNames = std::move(records.names);
                break;
            }
        }
    }
    // A rejected reply goes on without the stripped records, so they are freed here. With no
    // client, the bare JID passed is empty.
    if (ledger &&
        !ledger->take(stanza.attribute(QStringLiteral("id")), stanza.attribute(QStringLiteral("from")),
                      client() ? client()->configuration().jidBare() : QString())) {
        qDeleteAll(stripped);
        return false; // the usual way, which drops it with a note
    }
    VisitorRecords::Difference difference = VisitorRecords::readDifference(query);
    // Stripped records are appended after the ones read from the stanza. Field names are united
    // through the set, e.g. {a} and {b} become a list of a and b in set order.
    if (!stripped.isEmpty() || !strippedNames.isEmpty()) {
        difference.visitors += stripped;
        for (const QString& name : qAsConst(difference.customFields))
            strippedNames.insert(name);
        difference.customFields = QStringList(strippedNames.cbegin(), strippedNames.cend());
    }
    emit differenceReceived(difference);
    return true;
}
