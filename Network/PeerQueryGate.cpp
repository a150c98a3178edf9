#include "Network/PeerQueryGate.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"

#include <QDomElement>
#include <QStringList>
#include <QXmppClient.h>
#include <QXmppIq.h>

QString PeerQueryGate::gatedNamespace(const QDomElement& element)
{
    static const QStringList gated = {QStringLiteral("jabber:iq:version"), QStringLiteral("urn:xmpp:time"),
                                      QStringLiteral("http://jabber.org/protocol/disco#info")};
    if (element.tagName() != QLatin1String("iq"))
        return QString();
    const QString type = element.attribute(QStringLiteral("type"));
    if (type != QLatin1String("get") && type != QLatin1String("set"))
        return QString();
    for (QDomElement child = element.firstChildElement(); !child.isNull();
         child = child.nextSiblingElement()) {
        if (gated.contains(child.namespaceURI()))
            return child.namespaceURI();
    }
    return QString();
}

bool PeerQueryGate::isServiceDomain(const QString& from, const QString& domain)
{
    if (from.isEmpty())
        return true;
    // Any "@" names an account, an empty one included ("@domain" is no address at all).
    if (from.contains(QLatin1Char('@')))
        return false;
    const int slash = from.indexOf(QLatin1Char('/'));
    if (slash == from.size() - 1)
        return false; // an empty resource
    const QString bare = slash < 0 ? from : from.left(slash);
    return !bare.isEmpty() && bare.compare(domain, Qt::CaseInsensitive) == 0;
}

bool PeerQueryGate::handleStanza(const QDomElement& element)
{
    const QString asked = gatedNamespace(element);
    if (asked.isEmpty() || !client())
        return false;
    const QString from = element.attribute(QStringLiteral("from"));
    if (isServiceDomain(from, client()->configuration().domain()))
        return false;

    // The library's own answer to a query nobody handles: the asker cannot tell these
    // queries from ones the console never knew.
    QXmppIq refusal(QXmppIq::Error);
    refusal.setTo(from);
    refusal.setId(element.attribute(QStringLiteral("id")));
    refusal.setError(
        QXmppStanza::Error(QXmppStanza::Error::Cancel, QXmppStanza::Error::FeatureNotImplemented));
    client()->sendPacket(refusal);

    const QString line = QStringLiteral("Not answered: a %1 query from \"%2\"").arg(asked, from);
    qCDebug(lcXmpp).noquote() << line;
    Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
    return true;
}
