#include "Network/Xmpp/VisitorListExtension.h"

#include "Network/Xmpp/VisitorListStripper.h"

#include <QDomElement>
#include <QXmppClient.h>
#include <QXmppConfiguration.h>

namespace {

// The gate's marker among the records, where it took the rest out.
QDomElement strippedMarker(const QDomElement& query)
{
    const QDomElement records = query.firstChildElement(QStringLiteral("visitors"));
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
    if (stanza.tagName() != QLatin1String("iq") ||
        stanza.attribute(QStringLiteral("type")) != QLatin1String("result"))
        return false;
    return stanza.firstChildElement().namespaceURI() == QLatin1String("consultant:visitorlistdiff");
}

bool VisitorListExtension::handleStanza(const QDomElement& stanza)
{
    if (!isDifference(stanza))
        return false;
    const QDomElement query = stanza.firstChildElement();
    // Taken first, whatever becomes of the reply: they are ours to free.
    QVector<Visitor*> stripped;
    QSet<QString> strippedNames;
    const QDomElement marker = records ? strippedMarker(query) : QDomElement();
    if (!marker.isNull())
        records(marker.attribute(QStringLiteral("serial")), &stripped, &strippedNames);
    if (ledger &&
        !ledger->take(stanza.attribute(QStringLiteral("id")), stanza.attribute(QStringLiteral("from")),
                      client() ? client()->configuration().jidBare() : QString())) {
        qDeleteAll(stripped);
        return false; // the usual way, which drops it with a note
    }
    VisitorRecords::Difference difference = VisitorRecords::readDifference(query);
    if (!stripped.isEmpty() || !strippedNames.isEmpty()) {
        difference.visitors += stripped;
        for (const QString& name : qAsConst(difference.customFields))
            strippedNames.insert(name);
        difference.customFields = QStringList(strippedNames.cbegin(), strippedNames.cend());
    }
    emit differenceReceived(difference);
    return true;
}
