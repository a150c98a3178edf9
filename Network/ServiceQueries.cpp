#include "Network/ServiceQueries.h"

#include "Network/NotificationParser.h"
#include "Network/Xmpp/XmlText.h"

#include <QXmppElement.h>

namespace {

// Every text and attribute value of a query passes through here: a character that XML
// cannot carry would end the stream.
QString clean(const QString& text)
{
    return XmlText::withoutInvalidCharacters(text);
}

QXmppElement element(const QString& name, const QString& text = QString())
{
    QXmppElement e;
    e.setTagName(name);
    const QString value = clean(text);
    if (!value.isEmpty())
        e.setValue(value);
    return e;
}

QXmppElement query(const char* ns, const QString& text = QString())
{
    QXmppElement q = element(QStringLiteral("query"), text);
    q.setAttribute(QStringLiteral("xmlns"), QString::fromLatin1(ns));
    return q;
}

QXmppIq iq(QXmppIq::Type type, const QXmppElement& child)
{
    QXmppIq stanza(type);
    stanza.setExtensions({child});
    return stanza;
}

} // namespace

namespace ServiceQueries {

QString serviceAddress(const QString& visitorAddress)
{
    return QString(visitorAddress).remove(QStringLiteral("visitor."));
}

QXmppIq init()
{
    QXmppElement q = query("consultant:init");
    q.appendChild(element(QStringLiteral("version"), QStringLiteral("1")));
    return iq(QXmppIq::Get, q);
}

QXmppIq history(const QString& visitorId)
{
    QXmppElement q = query("consultant:history");
    q.setAttribute(QStringLiteral("limit"), QString::number(NotificationParser::historyLimit));
    q.setAttribute(QStringLiteral("jid"), clean(visitorId));
    QXmppIq stanza = iq(QXmppIq::Get, q);
    // The reply's id tells which visitor's history it is.
    stanza.setId(clean(visitorId));
    return stanza;
}

QXmppIq operatorList()
{
    return iq(QXmppIq::Get, query("consultant:operatorlist"));
}

QXmppIq seizeVisitor(const QString& visitorAddress, const QString& login)
{
    QXmppIq stanza = iq(QXmppIq::Get, query("consultant:seizevisitor", login));
    stanza.setTo(clean(serviceAddress(visitorAddress)));
    return stanza;
}

QXmppIq visitorInfo(const QString& visitorAddress)
{
    QXmppIq stanza = iq(QXmppIq::Get, query("consultant:visitorinfo", visitorAddress));
    stanza.setTo(clean(serviceAddress(visitorAddress)));
    return stanza;
}

QXmppIq quickResponses(const QString& login)
{
    return iq(QXmppIq::Get, query("consultant:quickresponse", login));
}

QXmppIq saveQuickResponses(const QList<SavedResponse>& responses, const QStringList& deleted)
{
    QXmppElement saved = element(QStringLiteral("responses"));
    for (const SavedResponse& response : responses) {
        QXmppElement r = element(QStringLiteral("response"), response.text);
        r.setAttribute(QStringLiteral("uuid"), clean(response.id));
        // An empty value is left out by the writer, so a response without tags has none.
        r.setAttribute(QStringLiteral("category"), clean(response.tags.join(QLatin1Char(','))));
        r.setAttribute(QStringLiteral("usagecounter"), QStringLiteral("0"));
        saved.appendChild(r);
    }
    QXmppElement gone = element(QStringLiteral("deleted"));
    for (const QString& id : deleted) {
        QXmppElement r = element(QStringLiteral("response"));
        r.setAttribute(QStringLiteral("uuid"), clean(id));
        gone.appendChild(r);
    }
    QXmppElement q = query("consultant:quickresponse");
    q.appendChild(saved);
    q.appendChild(gone);
    return iq(QXmppIq::Set, q);
}

QXmppIq visitorListDifference(const QString& revision)
{
    QXmppElement q = query("consultant:visitorlistdiff");
    q.appendChild(element(QStringLiteral("revision"), revision));
    return iq(QXmppIq::Get, q);
}

} // namespace ServiceQueries
