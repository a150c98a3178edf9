// The network service's chat messages: what the operator sends (with the delivery check
// that resends an unconfirmed message); every message that arrives goes to the dispatch.

#include "Network/Network.h"

#include "Network/IncomingDispatch.h"
#include "Network/LogCategories.h"
#include "Network/OutgoingMessages.h"

#include <QDebug>

void Network::_sendMessage(QString jid, QString body, QString content, bool store, bool confirmDelivery)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendMessage";
    // Nothing to send or check once the session is released.
    if (!client)
        return;
    const XmppMessage message =
        OutgoingMessages::chatMessage(jid, body, content, store, loginFields().displayName, confirmDelivery);
    if (confirmDelivery)
        deliveries->watch(message);
    _sendPacket(message);
}

void Network::_sendTyping(QString jid)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendTyping";
    _sendPacket(OutgoingMessages::typingNotice(jid, loginFields().displayName));
}

void Network::_sendInvitation(QString jid, QString text)
{
    _sendPacket(OutgoingMessages::invitation(jid, text));
}

void Network::_sendDesktopCommand(QString jid, QString type, QString value)
{
    Q_UNUSED(value) // the service's commands carry no value from the console
    _sendMessage(jid, OutgoingMessages::desktopCommandBody(type), QStringLiteral("desktopcommand"), false,
                 false);
}

void Network::_loadInvitationHistory(QString vid)
{
    _sendDesktopCommand(vid, QStringLiteral("GetInvitationHistory"), QString());
}

void Network::_redirectVisitorTo(QString visitorJid, QString login, QString message)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_redirectVisitorTo";
    if (visitorJid.isEmpty())
        return;
    messageDispatch->sendPlainMessage(visitorJid, OutgoingMessages::redirectRequest(login, message));
}

void Network::xmppMessageReceived(const XmppMessage& message)
{
    messageDispatch->dispatch(message);
}
