#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include "Network/Xmpp/XmppMessage.h"

// The message stanzas the console sends. The service reads their meaning from custom
// attributes ("content", "store", "displayName", "time") and from body prefixes. Bodies
// go into the stanza escaped (BodyEscaping), because the stanza writes its body raw.
namespace OutgoingMessages {

// A new random UUID without braces.
QString newMessageId();
// The local time as "MM/dd/yyyy hh:mm:ss".
QString timeStamp(const QDateTime& localTime = QDateTime::currentDateTime());

// A chat message; asks for a delivery receipt when confirmDelivery is set.
XmppMessage chatMessage(const QString& jid, const QString& body, const QString& content, bool store,
                        const QString& displayName, bool confirmDelivery);
// The notice that the operator is typing.
XmppMessage typingNotice(const QString& jid, const QString& displayName);
XmppMessage invitation(const QString& jid, const QString& text);
// The JSON text of a desktop command: {"type":TYPE,"value":null}.
QString desktopCommandBody(const QString& type);

// The library's plain text send, written by the service's stanza: type chat, no id, no
// attributes, one stanza per resource known for the address, or the address itself.
QList<XmppMessage> plainMessages(const QString& jid, const QStringList& resources, const QString& text);
// The redirect order sent to a visitor: ":r ", the operator's login, " ", the message.
QString redirectRequest(const QString& login, const QString& message);
// The answer to a redirect notice.
QString redirectAnswer(const QString& ownLogin);

} // namespace OutgoingMessages
