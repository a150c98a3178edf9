/*
 * XmppStreamGuard inspects each element the server sends before the library reads it, and
 * handleStanza returns true to swallow an element or false to let it pass. Nesting depth is
 * checked first, for any element. Then the element's name picks one of four checks: the length of
 * a message body, a legacy-login query in an iq, the condition of a stream error, or the stream
 * features. Refusals are logged through refuse; tlsRequired and the client's socket decide whether
 * a missing STARTTLS ends the sign-in.
 */
#include "Network/Xmpp/XmppStreamGuard.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"
#include "Network/Xmpp/QXmppInsides.h"

#include <QDebug>
#include <QDomElement>
#include <QSslSocket>

#include <QXmppClient.h>

namespace {
const QString streamNamespace = QStringLiteral("http://etherx.jabber.org/streams");
const QString tlsNamespace = QStringLiteral("urn:ietf:params:xml:ns:xmpp-tls");
const QString legacyAuthNamespace = QStringLiteral("jabber:iq:auth");
const QString streamErrorNamespace = QStringLiteral("urn:ietf:params:xml:ns:xmpp-streams");

// Each refusal goes both to the warning category and to the diagnostics log, with the element's
// sender and id.
void refuse(const QString& what, const QDomElement& element)
{
    const QString line =
        XmppStreamGuard::refusalLine(what, element.tagName(), element.attribute(QStringLiteral("from")),
                                     element.attribute(QStringLiteral("id")));
    qCWarning(lcXmpp).noquote() << line;
    Diagnostics::Log(line + VANTORELL_LOG_LOCATION_OF("XmppStreamGuard::handleStanza"));
}

// The characters of element's own text children.
qint64 textLength(const QDomElement& element)
{
    qint64 length = 0;
    // Only direct text and CDATA children count, in UTF-16 code units, so text inside nested child
    // elements of the body is not added.
    for (QDomNode node = element.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isText() || node.isCDATASection())
            length += node.nodeValue().size();
    }
    return length;
}
} // namespace

XmppStreamGuard::XmppStreamGuard() = default;

bool XmppStreamGuard::unencryptedWhereTlsRequired()
{
    if (!tlsRequired)
        return false;
    const QSslSocket* socket = QXmppInsides::socketOf(client());
    // A client with no socket yet counts as unencrypted.
    return !socket || !socket->isEncrypted();
}

QString XmppStreamGuard::serverText(const QDomElement& text)
{
    QString line = text.text();
    for (QChar& c : line) {
        // Surrogates are kept because a lone half is not printable, and replacing it would break
        // characters outside the basic plane.
        if (!c.isPrint() && !c.isSpace() && !c.isSurrogate())
            c = QLatin1Char(' ');
    }
    line = line.simplified();
    if (line.size() > maxServerTextLength) {
        int cut = maxServerTextLength - 1;
        // Example with maxServerTextLength 200: cut is 199, so indices 0..198 are kept; if index
        // 198 is a high surrogate, cut drops to 198. Either way the result is at most 200
        // characters once the ellipsis is added.
        if (line.at(cut - 1).isHighSurrogate())
            --cut; // never half a character
        line = line.left(cut) + QChar(0x2026);
    }
    return line;
}

QString XmppStreamGuard::tooDeep()
{
    return QStringLiteral("a stanza nested deeper than %1 levels").arg(maxDepth);
}

QString XmppStreamGuard::refusalLine(const QString& what, const QString& name, const QString& from,
                                     const QString& id)
{
    return QStringLiteral("Refused %1: <%2> from \"%3\" id \"%4\"").arg(what, name, from, id);
}

int XmppStreamGuard::depth(const QDomElement& element, int limit)
{
    int deepest = 0;
    int level = 0;
    QDomNode node = element;
    // Depth first through the element children, climbing back with parentNode().
    while (!node.isNull()) {
        // Example: an element whose child has a child reaches levels 1, 2 and 3, so the result is
        // 3. The early return caps the result at limit + 1.
        ++level;
        if (level > deepest) {
            deepest = level;
            if (deepest > limit)
                return deepest;
        }
        QDomNode next = node.firstChildElement();
        if (!next.isNull()) {
            node = next;
            continue;
        }
        while (!node.isNull()) {
            // Reaching element again stops the climb, so siblings of element itself are never
            // walked.
            if (node == element)
                return deepest;
            next = node.nextSiblingElement();
            if (!next.isNull()) {
                node = next;
                break;
            }
            node = node.parentNode();
            // Each step up to a parent loses one level; the --level after the loop offsets the
            // ++level that comes when the next sibling is entered.
            --level;
        }
        // The sibling is one level in again.
        --level;
    }
    return deepest;
}

bool XmppStreamGuard::handleStanza(const QDomElement& element)
{
    // Returning true keeps the element from the library and from every later extension.
    if (depth(element, maxDepth) > maxDepth) {
        refuse(tooDeep(), element);
        return true;
    }

    if (element.tagName() == QLatin1String("message")) {
        const QDomElement body = element.firstChildElement(QStringLiteral("body"));
        // A message without a body counts as length 0.
        const qint64 length = body.isNull() ? 0 : textLength(body);
        if (length > maxBodyLength) {
            refuse(QStringLiteral("a message body of %1 characters").arg(length), element);
            return true;
        }
        return false;
    }

    if (element.tagName() == QLatin1String("iq")) {
        for (QDomElement query = element.firstChildElement(QStringLiteral("query")); !query.isNull();
             query = query.nextSiblingElement(QStringLiteral("query"))) {
            // Only a query in the legacy auth namespace is refused; other iq queries pass.
            if (query.namespaceURI() != legacyAuthNamespace)
                continue;
            refuse(QStringLiteral("the old login without SASL"), element);
            if (unencryptedWhereTlsRequired())
                emit tlsRefused();
            return true;
        }
        return false;
    }

    if (element.tagName() == QLatin1String("error") && element.namespaceURI() == streamNamespace) {
        QString condition;
        QString text;
        // The first text child and the first other child in the stream-errors namespace win; later
        // ones are ignored.
        for (QDomElement e = element.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
            if (e.namespaceURI() != streamErrorNamespace)
                continue;
            if (e.tagName() == QLatin1String("text")) {
                if (text.isEmpty())
                    text = serverText(e);
            } else if (condition.isEmpty()) {
                condition = e.tagName();
            }
        }
        if (condition.isEmpty())
            condition = QStringLiteral("undefined-condition");
        emit streamErrorReceived(condition, text);
        // The library still reads the error and reacts as usual.
        return false;
    }

    if (element.tagName() == QLatin1String("features") && element.namespaceURI() == streamNamespace) {
        // A shallow handle: the library reads the same features without them.
        QDomElement features = element;
        for (QDomElement sm = features.firstChildElement(QStringLiteral("sm")); !sm.isNull();) {
            // The next sibling is taken before removal, because a removed node has no siblings
            // left to step to.
            const QDomElement next = sm.nextSiblingElement(QStringLiteral("sm"));
            if (sm.namespaceURI().startsWith(QLatin1String("urn:xmpp:sm:")))
                features.removeChild(sm);
            sm = next;
        }
        // Once the socket is encrypted, features without STARTTLS pass unchecked.
        if (unencryptedWhereTlsRequired()) {
            bool offered = false;
            for (QDomElement e = features.firstChildElement(QStringLiteral("starttls")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("starttls")))
                offered = offered || e.namespaceURI() == tlsNamespace;
            if (!offered) {
                refuse(QStringLiteral("a stream without TLS"), element);
                emit tlsRefused();
                return true;
            }
        }
    }
    return false;
}
