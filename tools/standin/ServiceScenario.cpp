/*
 * Plays the chat service's side of the console's protocol inside the XMPP server. handleStanza
 * filters what the server receives: it echoes presence addressed to the domain, and keeps a deep
 * copy of each "consultant:" query and message from a full address in the domain in stanzas. Each
 * query is then answered by answer, whose query content comes from content reading the scenario's
 * public members at that moment. Outgoing XML is built as strings, with the helpers below escaping
 * text and attribute values, then parsed again in sendXml before the server sends it. clientJid is
 * overwritten by every accepted query or message, so replies and sendMessage go to whichever
 * session spoke last, and to an empty address before any has. One counter, nextId, numbers both
 * receipts and sent messages.
 */
#include "ServiceScenario.h"

#include <QDateTime>
#include <QTimer>

#include <QXmppServer.h>
#include <QXmppUtils.h>

namespace {

// toHtmlEscaped turns &, <, > and the double quote into entities, which is enough for element text
// and for the double-quoted attribute values built below.
QString text(const QString& value)
{
    return value.toHtmlEscaped();
}

// Only the value is escaped: element("a", "x<y") gives "<a>x&lt;y</a>", so name must already be a
// valid tag name.
QString element(const QString& name, const QString& value)
{
    return QStringLiteral("<%1>%2</%1>").arg(name, text(value));
}

// The leading space lets attributes be appended straight after a tag name or after one another.
QString attribute(const QString& name, const QString& value)
{
    return QStringLiteral(" %1=\"%2\"").arg(name, text(value));
}

} // namespace

// The first element with that name wins when a name repeats; a missing name gives a null string.
QString ServiceScenario::Visitor::value(const QString& name) const
{
    for (const auto& e : elements) {
        if (e.first == name)
            return e.second;
    }
    return QString();
}

ServiceScenario::ServiceScenario() = default;

// login is the key, so adding the same login twice updates password and name in place and keeps
// its avatar, status and other list fields.
void ServiceScenario::addOperator(const QString& login, const QString& password, const QString& displayName)
{
    for (Operator& op : operators) {
        if (op.login == login) {
            op.password = password;
            op.displayName = displayName;
            return;
        }
    }
    Operator op;
    op.login = login;
    op.displayName = displayName;
    op.password = password;
    operators.append(op);
}

// The pointer points into operators and stays valid only until that list changes.
const ServiceScenario::Operator* ServiceScenario::findOperator(const QString& login) const
{
    for (const Operator& op : operators) {
        if (op.login == login)
            return &op;
    }
    return nullptr;
}

// Empty while the extension is attached to no server; handleStanza then compares addresses against
// an empty domain.
QString ServiceScenario::domain() const
{
    return server() ? server()->domain() : QString();
}

// Local time, shifted back by the lag: with clockLagSeconds 60 the text reads one minute earlier
// than the local clock.
QString ServiceScenario::serverTime() const
{
    return QDateTime::currentDateTime()
        .addSecs(-clockLagSeconds)
        .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QList<QDomElement> ServiceScenario::queries(const QString& ns) const
{
    QList<QDomElement> found;
    for (const QDomDocument& document : stanzas) {
        const QDomElement e = document.documentElement();
        if (e.tagName() == QLatin1String("iq") &&
            e.firstChildElement(QStringLiteral("query")).namespaceURI() == ns)
            found.append(e);
    }
    return found;
}

// The to attribute is reduced to its bare address, so "v1@d/web" matches "v1@d"; an empty to
// returns every message.
QList<QDomElement> ServiceScenario::messages(const QString& to) const
{
    QList<QDomElement> found;
    for (const QDomDocument& document : stanzas) {
        const QDomElement e = document.documentElement();
        if (e.tagName() == QLatin1String("message") &&
            (to.isEmpty() || QXmppUtils::jidToBareJid(e.attribute(QStringLiteral("to"))) == to))
            found.append(e);
    }
    return found;
}

// Always returns true, so every presence sent to the domain is consumed here even when it is not
// echoed. Only available and unavailable presences go back; other types are only reported.
bool ServiceScenario::echo(const QDomElement& stanza)
{
    QXmppPresence presence;
    presence.parse(stanza);
    emit presenceReceived(presence);
    const auto type = presence.type();
    if (!echoPresence || (type != QXmppPresence::Available && type != QXmppPresence::Unavailable))
        return true;
    // Back to the sending resource, as the service's server does.
    QXmppPresence back = presence;
    // Both from and to are the sender's full address, so the echo reaches the very resource that
    // sent it.
    back.setFrom(stanza.attribute(QStringLiteral("from")));
    back.setTo(stanza.attribute(QStringLiteral("from")));
    server()->sendPacket(back);
    return true;
}

// Returning false hands the stanza on to the server's normal routing; true means this extension
// has dealt with it.
bool ServiceScenario::handleStanza(const QDomElement& stanza)
{
    const QString tag = stanza.tagName();
    const QString from = stanza.attribute(QStringLiteral("from"));
    const QString to = stanza.attribute(QStringLiteral("to"));
    if (tag == QLatin1String("presence") && to == domain())
        return echo(stanza);
    // Only what the console's session sends; the server's own traffic passes on.
    if (QXmppUtils::jidToDomain(from) != domain() || QXmppUtils::jidToResource(from).isEmpty())
        return false;

    if (tag == QLatin1String("iq")) {
        const QDomElement query = stanza.firstChildElement(QStringLiteral("query"));
        const QString ns = query.namespaceURI();
        // A result without a query is the console's answer to one of the server's own requests,
        // such as a ping; its id is recorded, and because its namespace is empty the stanza still
        // passes on.
        if (query.isNull() && stanza.attribute(QStringLiteral("type")) == QLatin1String("result"))
            answered.append(stanza.attribute(QStringLiteral("id")));
        if (!ns.startsWith(QLatin1String("consultant:")))
            return false;
        // The sign-in query goes to the service itself and is only read.
        if (ns == QLatin1String("consultant:init") &&
            ((!to.isEmpty() && to != domain()) ||
             stanza.attribute(QStringLiteral("type")) != QLatin1String("get")))
            return false;
        clientJid = from;
        // A deep copy into a document of its own, so the kept stanza outlives the server's
        // element.
        QDomDocument copy;
        copy.appendChild(copy.importNode(stanza, true));
        stanzas.append(copy);
        // The signal goes out before the reply is built, so a slot can change the scenario and
        // that change shapes this very answer.
        emit queryReceived(ns, copy.documentElement());
        answer(copy.documentElement(), ns);
        return true;
    }
    if (tag == QLatin1String("message")) {
        clientJid = from;
        QDomDocument copy;
        copy.appendChild(copy.importNode(stanza, true));
        stanzas.append(copy);
        const QDomElement message = copy.documentElement();
        const QString id = message.attribute(QStringLiteral("id"));
        const QString to = QXmppUtils::jidToBareJid(message.attribute(QStringLiteral("to")));
        const QDomElement request = message.firstChildElement(QStringLiteral("request"));
        // A receipt is scheduled once per message id; a resent message with an id already in
        // receiptsScheduled gets no second receipt.
        if (!request.isNull() && request.namespaceURI() == QLatin1String("urn:xmpp:receipts") &&
            !id.isEmpty() && !receiptsScheduled.contains(id)) {
            // The delay is looked up by the bare destination, 0 when absent; a negative delay
            // schedules nothing and leaves the id unrecorded, so a resend is checked again.
            const int delay = receiptDelays.value(to, 0);
            if (delay >= 0) {
                receiptsScheduled.insert(id);
                // The timer is bound to this object, so a receipt whose delay has not run out is
                // not sent once the scenario is destroyed.
                QTimer::singleShot(delay, this, [this, to, id] { sendReceipt(to, id); });
            }
        }
        emit messageReceived(message);
        return true;
    }
    return false;
}

void ServiceScenario::sendReceipt(const QString& from, const QString& id)
{
    // The receipt comes from the visitor's bare address and goes to clientJid as it is when the
    // timer fires, not when it was scheduled.
    sendXml(QStringLiteral("<message xmlns=\"jabber:client\" from=\"%1\" to=\"%2\" id=\"receipt-%3\">"
                           "<received xmlns=\"urn:xmpp:receipts\" id=\"%4\"/></message>")
                .arg(text(from), text(clientJid), QString::number(++nextId), text(id)));
}

bool ServiceScenario::sendXml(const QString& xml)
{
    QDomDocument document;
    // Parsed with namespace processing; malformed XML or no server gives false and sends nothing.
    if (!document.setContent(xml, true) || !server())
        return false;
    return server()->sendElement(document.documentElement());
}

// Attributes come out in the map's key order with their values escaped but their names not. A null
// body leaves out the body element while an empty one sends an empty one, and childrenXml goes in
// exactly as given.
bool ServiceScenario::sendMessage(const QString& from, const QString& body,
                                  const QMap<QString, QString>& attributes, const QString& childrenXml,
                                  const QString& type)
{
    QString attrs;
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        attrs += attribute(it.key(), it.value());
    const QString xml =
        QStringLiteral("<message xmlns=\"jabber:client\" from=\"%1\" to=\"%2\" type=\"%3\" "
                       "id=\"stand-in-%4\"%5>%6%7</message>")
            .arg(text(from), text(clientJid), text(type), QString::number(++nextId), attrs,
                 body.isNull() ? QString() : element(QStringLiteral("body"), body), childrenXml);
    return sendXml(xml);
}

// Elements keep their order; the keys block is written only when the record has custom fields.
QString ServiceScenario::visitorXml(const Visitor& visitor)
{
    QString xml = QStringLiteral("<visitor>");
    for (const auto& e : visitor.elements)
        xml += element(e.first, e.second);
    if (!visitor.keys.isEmpty()) {
        xml += QStringLiteral("<keys>");
        for (const auto& key : visitor.keys)
            xml += QStringLiteral("<key>") + element(QStringLiteral("name"), key.first) +
                   element(QStringLiteral("value"), key.second) + QStringLiteral("</key>");
        xml += QStringLiteral("</keys>");
    }
    return xml + QStringLiteral("</visitor>");
}

QString ServiceScenario::content(const QDomElement& iq, const QString& ns)
{
    const QDomElement query = iq.firstChildElement(QStringLiteral("query"));
    // contains, not value, decides: a raw reply set to an empty string still replaces the
    // scenario's answer with an empty query.
    if (rawReplies.contains(ns))
        return rawReplies.value(ns);

    if (ns == QLatin1String("consultant:init")) {
        // The login is the user part of the sender, e.g. "anna" for "anna@domain/console"; an
        // unknown login gets an empty display name.
        const QString login = QXmppUtils::jidToUser(iq.attribute(QStringLiteral("from")));
        const Operator* op = findOperator(login);
        return element(QStringLiteral("displayName"), op ? op->displayName : QString()) +
               element(QStringLiteral("time"), serverTime()) +
               element(QStringLiteral("clientEmail"), login + QStringLiteral("@example.invalid")) +
               element(QStringLiteral("firstMessage"), QString()) +
               element(QStringLiteral("defaultWelcome"), QStringLiteral("Hello! How can I help you?")) +
               element(QStringLiteral("visitorListInterval"), QString::number(visitorListInterval));
    }
    if (ns == QLatin1String("consultant:visitorlistdiff")) {
        // A missing or non-numeric revision reads as 0, so with the default record revision of 1
        // every record is sent. The ids list holds every online visitor's local part whatever its
        // revision, and the reply names the scenario's revision member.
        const qlonglong since = query.firstChildElement(QStringLiteral("revision")).text().toLongLong();
        QStringList ids;
        QString records;
        for (const Visitor& visitor : qAsConst(visitors)) {
            if (visitor.online)
                ids << visitor.value(QStringLiteral("jid")).section(QLatin1Char('@'), 0, 0);
            if (visitor.revision > since)
                records += visitorXml(visitor);
        }
        return element(QStringLiteral("revision"), QString::number(revision)) +
               element(QStringLiteral("ids"), ids.join(QLatin1Char(','))) + QStringLiteral("<visitors>") +
               records + QStringLiteral("</visitors>");
    }
    if (ns == QLatin1String("consultant:history")) {
        QString xml;
        for (const HistoryItem& item : histories.value(query.attribute(QStringLiteral("jid")))) {
            xml += QStringLiteral("<message") + attribute(QStringLiteral("content"), item.content) +
                   attribute(QStringLiteral("type"), QStringLiteral("chat")) +
                   attribute(QStringLiteral("from"), item.from) + attribute(QStringLiteral("to"), item.to) +
                   attribute(QStringLiteral("displayName"), item.displayName) +
                   attribute(QStringLiteral("time"), item.time) + QStringLiteral("><body") +
                   attribute(QStringLiteral("mid"), item.mid) + QStringLiteral(">") + text(item.body) +
                   QStringLiteral("</body>");
            if (!item.replaceId.isEmpty())
                xml += QStringLiteral("<replace") + attribute(QStringLiteral("id"), item.replaceId) +
                       QStringLiteral("/>");
            xml += QStringLiteral("</message>");
        }
        return xml;
    }
    if (ns == QLatin1String("consultant:operatorlist")) {
        QString xml;
        for (const Operator& op : qAsConst(operators)) {
            xml += QStringLiteral("<operator>") + element(QStringLiteral("login"), op.login) +
                   element(QStringLiteral("displayName"), op.displayName) +
                   element(QStringLiteral("avatar"), op.avatar) +
                   element(QStringLiteral("status"), op.status) +
                   element(QStringLiteral("description"), op.description) +
                   element(QStringLiteral("onDesktop"), op.onDesktop) +
                   element(QStringLiteral("departments"), op.departments) + QStringLiteral("</operator>");
        }
        return xml;
    }
    if (ns == QLatin1String("consultant:seizevisitor")) {
        // The seize answer is looked up by the local part of the address the query was sent to.
        const QString vid = iq.attribute(QStringLiteral("to")).section(QLatin1Char('@'), 0, 0);
        return text(seizeAnswers.value(vid, QStringLiteral("ok")));
    }
    if (ns == QLatin1String("consultant:visitorinfo")) {
        // The query text must equal a record's jid element exactly; no match gives an empty query.
        const QString address = query.text();
        for (const Visitor& visitor : qAsConst(visitors)) {
            if (visitor.value(QStringLiteral("jid")) == address)
                return visitorXml(visitor);
        }
        return QString();
    }
    if (ns == QLatin1String("consultant:quickresponse")) {
        const QString own = QXmppUtils::jidToUser(iq.attribute(QStringLiteral("from")));
        const QDomElement saved = query.firstChildElement(QStringLiteral("responses"));
        // A save stores the list under the sender's own login, while a get reads the list of
        // whichever login the query text names.
        if (iq.attribute(QStringLiteral("type")) == QLatin1String("set")) {
            // A save replaces the operator's list and drops the deleted ids.
            QList<QuickResponse> list;
            for (QDomElement r = saved.firstChildElement(QStringLiteral("response")); !r.isNull();
                 r = r.nextSiblingElement(QStringLiteral("response")))
                list.append(
                    {r.attribute(QStringLiteral("uuid")), r.text(), r.attribute(QStringLiteral("category"))});
            // insert replaces the whole stored list, so responses left out of a save are gone.
            quickResponses.insert(own, list);
            return QString();
        }
        QString xml = QStringLiteral("<responses>");
        for (const QuickResponse& r : quickResponses.value(query.text())) {
            xml += QStringLiteral("<response") + attribute(QStringLiteral("uuid"), r.uuid);
            // A null category writes no category attribute; an empty but non-null one still writes
            // category="".
            if (!r.category.isNull())
                xml += attribute(QStringLiteral("category"), r.category);
            xml += QStringLiteral(">") + text(r.text) + QStringLiteral("</response>");
        }
        return xml + QStringLiteral("</responses>");
    }
    return QString();
}

void ServiceScenario::answer(const QDomElement& iq, const QString& ns)
{
    // An unanswered namespace is checked first, so it wins over refused and the query simply
    // waits.
    if (unanswered.contains(ns))
        return;
    const QString type = refused.contains(ns) ? QStringLiteral("error") : QStringLiteral("result");
    // The reply comes from the address the query was sent to, or from the domain when it named
    // none.
    QString from = domain();
    const QString to = iq.attribute(QStringLiteral("to"));
    if (!to.isEmpty())
        from = to;
    QString xml = QStringLiteral("<iq xmlns=\"jabber:client\" type=\"%1\" id=\"%2\" from=\"%3\" to=\"%4\">")
                      .arg(type, text(iq.attribute(QStringLiteral("id"))), text(from), text(clientJid));
    xml += QStringLiteral("<query xmlns=\"%1\">%2</query>").arg(text(ns), content(iq, ns));
    // An error reply still carries the query with its content, followed by a cancel item-not-found
    // condition.
    if (type == QLatin1String("error"))
        xml += QStringLiteral(
            "<error type=\"cancel\"><item-not-found xmlns=\"urn:ietf:params:xml:ns:xmpp-stanzas\"/>"
            "</error>");
    xml += QStringLiteral("</iq>");
    sendXml(xml);
}
