/*
 * Builds the chat stanzas and control texts that the client sends. Every stanza comes from stanza,
 * with an empty sender and the chat type. The three single-message builders also add a fresh UUID
 * id, a content attribute that the receiving parser sorts on, and a local time stamp. Texts that
 * travel in a body or in displayName pass through BodyEscaping first. redirectRequest and
 * redirectAnswer build the ":r" and ":ok redirect" bodies that NotificationParser recognises.
 */
#include "Network/OutgoingMessages.h"

#include "Network/BodyEscaping.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

namespace OutgoingMessages {

QString newMessageId()
{
    // 36 characters of hex digits and dashes, without braces.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString timeStamp(const QDateTime& localTime)
{
    // Month first, then day, year and 24-hour time, unlike the year-first formats the parser
    // reads.
    return localTime.toString(QStringLiteral("MM/dd/yyyy hh:mm:ss"));
}

namespace {

XmppMessage stanza(const QString& jid, const QString& body)
{
    XmppMessage message(QString(), jid, body);
    message.setType(QXmppMessage::Chat);
    return message;
}

} // namespace

XmppMessage chatMessage(const QString& jid, const QString& body, const QString& content, bool store,
                        const QString& displayName, bool confirmDelivery)
{
    XmppMessage message = stanza(jid, BodyEscaping::escape(body));
    message.setId(newMessageId());
    // content is sent in lower case, the case of every value the parser compares it against.
    message.setAttribute(QStringLiteral("content"), content.toLower());
    message.setAttribute(QStringLiteral("store"), store ? QStringLiteral("true") : QStringLiteral("false"));
    message.setAttribute(QStringLiteral("displayName"), BodyEscaping::escape(displayName));
    message.setAttribute(QStringLiteral("time"), timeStamp());
    // A requested receipt comes back carrying this id, and the parser turns it into a
    // ConfirmNotification.
    message.setReceiptRequested(confirmDelivery);
    return message;
}

XmppMessage typingNotice(const QString& jid, const QString& displayName)
{
    // The body is the fixed word "start".
    XmppMessage message = stanza(jid, QStringLiteral("start"));
    message.setId(newMessageId());
    message.setAttribute(QStringLiteral("content"), QStringLiteral("typing"));
    message.setAttribute(QStringLiteral("displayName"), BodyEscaping::escape(displayName));
    message.setAttribute(QStringLiteral("time"), timeStamp());
    return message;
}

XmppMessage invitation(const QString& jid, const QString& text)
{
    XmppMessage message = stanza(jid, BodyEscaping::escape(text));
    message.setId(newMessageId());
    message.setAttribute(QStringLiteral("content"), QStringLiteral("invitation"));
    message.setAttribute(QStringLiteral("time"), timeStamp());
    return message;
}

QString desktopCommandBody(const QString& type)
{
    // Built as JSON rather than pasted together, so that any type stays one JSON string.
    QJsonObject command;
    command.insert(QStringLiteral("type"), type);
    // value is always JSON null, so desktopCommand on the receiving side sets neither document nor
    // rawValue.
    command.insert(QStringLiteral("value"), QJsonValue::Null);
    return QString::fromUtf8(QJsonDocument(command).toJson(QJsonDocument::Compact));
}

QList<XmppMessage> plainMessages(const QString& jid, const QStringList& resources, const QString& text)
{
    const QString body = BodyEscaping::escape(text);
    QList<XmppMessage> messages;
    // With no resources, one stanza goes to jid itself; otherwise there is one per resource, each
    // addressed "jid/resource", all with the same escaped body.
    if (resources.isEmpty()) {
        messages.append(stanza(jid, body));
        return messages;
    }
    for (const QString& resource : resources)
        messages.append(stanza(jid + QLatin1Char('/') + resource, body));
    return messages;
}

QString redirectRequest(const QString& login, const QString& message)
{
    // "op7" and "hello" give ":r op7 hello", a form the parser drops on receipt, both live and in
    // history.
    return QStringLiteral(":r ") + login + QLatin1Char(' ') + message;
}

QString redirectAnswer(const QString& ownLogin)
{
    // The parser's ok-redirect path removes the prefix and trims the rest, which gives back
    // ownLogin.
    return QStringLiteral(":ok redirect ") + ownLogin;
}

} // namespace OutgoingMessages
