/*
 * Claims stanzas addressed to the server's own domain. Presences are reported and, when the
 * scenario allows, echoed back to their sender. Queries in a consultant: namespace are reported,
 * and a get of consultant:init is answered from the scenario's operators and settings. Returning
 * true from handleStanza claims a stanza; false leaves it to the server's other extensions.
 */
#include "tools/standin/StandInChatService.h"

#include "tools/standin/StandInScenario.h"

#include <QDateTime>
#include <QDomElement>

#include <QXmppElement.h>
#include <QXmppIq.h>
#include <QXmppServer.h>
#include <QXmppUtils.h>

namespace {
// Builds a child element whose text is the given value; answerInit uses it for each field of the
// reply.
QXmppElement textElement(const QString& name, const QString& text)
{
    QXmppElement element;
    element.setTagName(name);
    element.setValue(text);
    return element;
}
} // namespace

StandInChatService::StandInChatService(const StandInScenario& scenario) : scenario(scenario) {}

QString StandInChatService::extensionName() const
{
    return QStringLiteral("vantorell-chat-service");
}

bool StandInChatService::handleStanza(const QDomElement& stanza)
{
    const QString domain = server()->domain();
    const QString to = stanza.attribute(QStringLiteral("to"));
    const QString from = stanza.attribute(QStringLiteral("from"));

    // Only presence sent to the bare domain is the service's; presence to any other address falls
    // through to false.
    if (stanza.tagName() == QLatin1String("presence") && to == domain) {
        QXmppPresence presence;
        presence.parse(stanza);
        emit presenceReceived(presence);
        const auto type = presence.type();
        // Presence types other than available and unavailable are claimed but never echoed, and
        // nothing is echoed while echoPresence is false.
        if (!scenario.echoPresence ||
            (type != QXmppPresence::Available && type != QXmppPresence::Unavailable))
            return true;
        // The echo to the sending resource, as the service's server does.
        QXmppPresence echo = presence;
        echo.setFrom(from);
        echo.setTo(from);
        server()->sendPacket(echo);
        return true;
    }

    // An iq without a to attribute is treated like one sent to the domain.
    if (stanza.tagName() == QLatin1String("iq") && (to == domain || to.isEmpty())) {
        const QDomElement query = stanza.firstChildElement(QStringLiteral("query"));
        const QString xmlns = query.namespaceURI();
        if (!xmlns.startsWith(QLatin1String("consultant:")))
            return false;
        emit queryReceived(xmlns, from);
        // A consultant:init of any type but get is not claimed and falls through to the final
        // false.
        if (xmlns == QLatin1String("consultant:init") &&
            stanza.attribute(QStringLiteral("type")) == QLatin1String("get")) {
            // With answerInit off the query is still claimed, so the console gets no reply at all.
            if (scenario.answerInit)
                answerInit(stanza);
            return true;
        }
        // Every other query is the service scenario's (ServiceScenario).
        return false;
    }
    return false;
}

void StandInChatService::answerInit(const QDomElement& request)
{
    const QString from = request.attribute(QStringLiteral("from"));
    const QString login = QXmppUtils::jidToUser(from);
    // Example: with clockLagSeconds 90 and a local time of 12:00:00, the reply names 11:58:30.
    const QDateTime serviceTime = QDateTime::currentDateTime().addSecs(-scenario.clockLagSeconds);

    QXmppElement query;
    query.setTagName(QStringLiteral("query"));
    query.setAttribute(QStringLiteral("xmlns"), QStringLiteral("consultant:init"));
    query.appendChild(
        textElement(QStringLiteral("displayName"), scenario.operators.value(login).displayName));
    query.appendChild(
        textElement(QStringLiteral("time"), serviceTime.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    query.appendChild(textElement(QStringLiteral("clientEmail"), login + QStringLiteral("@example.invalid")));
    query.appendChild(textElement(QStringLiteral("firstMessage"), QString()));
    query.appendChild(
        textElement(QStringLiteral("defaultWelcome"), QStringLiteral("Hello! How can I help you?")));
    query.appendChild(
        textElement(QStringLiteral("visitorListInterval"), QString::number(scenario.visitorListInterval)));

    QXmppIq reply(QXmppIq::Result);
    // The result carries the request's id, so the client can match it to its query.
    reply.setId(request.attribute(QStringLiteral("id")));
    reply.setFrom(server()->domain());
    reply.setTo(from);
    reply.setExtensions({query});
    server()->sendPacket(reply);
}
