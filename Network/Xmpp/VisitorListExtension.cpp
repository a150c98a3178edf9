#include "Network/Xmpp/VisitorListExtension.h"

#include <QDomElement>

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
    if (acceptor &&
        !acceptor(stanza.attribute(QStringLiteral("id")), stanza.attribute(QStringLiteral("from"))))
        return false; // the usual way, which drops it with a note
    emit differenceReceived(VisitorRecords::readDifference(stanza.firstChildElement()));
    return true;
}
