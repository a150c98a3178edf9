// The network service's chat messages: what the operator sends (with the delivery check
// that resends an unconfirmed message) and the dispatch of every message that arrives.

#include "Network/Network.h"

#include "Base/Endpoints.h"
#include "Network/InvitationRecords.h"
#include "Network/LogCategories.h"
#include "Network/Notifications/Notifications.h"
#include "Network/OutgoingMessages.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"

#include <QDebug>
#include <QXmppElement.h>
#include <QXmppRosterManager.h>
#include <QXmppUtils.h>

namespace {
// The service's record of a visitor counts only from that visitor's own address or from the
// service itself (an address without a login on the chat or the visitors' domain): any
// account can put a record of somebody else into a message of its own.
bool recordFromItsSource(const Visitor& record, const QString& sender)
{
    const QString bareSender = QXmppUtils::jidToBareJid(sender);
    if (bareSender.compare(Endpoints::chatDomain(), Qt::CaseInsensitive) == 0 ||
        bareSender.compare(Endpoints::visitorDomain(), Qt::CaseInsensitive) == 0)
        return true;
    return NotificationParser::isVisitorAddress(sender) &&
           QXmppUtils::jidToBareJid(record.jid).compare(bareSender, Qt::CaseInsensitive) == 0;
}
} // namespace

template <typename Record> void Network::handOver(void (Network::*signal)(Record*), Record* record)
{
    moveToUiThread(record);
    emit(this->*signal)(record);
    releaseAfterDelivery([record] { delete record; });
}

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
    sendPlainMessage(visitorJid, OutgoingMessages::redirectRequest(login, message));
}

void Network::sendPlainMessage(const QString& jid, const QString& text)
{
    QStringList resources;
    if (client) {
        if (auto* roster = client->findExtension<QXmppRosterManager>())
            resources = roster->getResources(jid);
    }
    for (const XmppMessage& message : OutgoingMessages::plainMessages(jid, resources, text))
        _sendPacket(message);
}

void Network::xmppMessageReceived(const XmppMessage& message)
{
    BaseNotification* notification = parser.MessageToNotification(message);
    if (!notification)
        return;
    notification->time = notification->time.addSecs(timeOffset);

    if (auto* text = qobject_cast<TextNotification*>(notification)) {
        const QXmppElementList extensions = message.extensions();
        for (const QXmppElement& extension : extensions) {
            if (extension.tagName() == QLatin1String("visitor")) {
                QXmppElement element(extension);
                // Judged before it is handed to the interface thread.
                Visitor* record = VisitorRecords::parseVisitor(element);
                if (record && recordFromItsSource(*record, message.from())) {
                    moveToUiThread(record);
                    emit udpateVisitorInfo(record);
                } else {
                    qCWarning(lcNetwork).noquote()
                        << "Ignored a record of visitor" << (record ? record->jid : QString()) << "from"
                        << message.from();
                    delete record;
                }
                break;
            }
        }
        if (message.type() == QXmppMessage::Error)
            delete text;
        else
            handOver(&Network::messageReceived, text);
    } else if (auto* typing = qobject_cast<TypingNotification*>(notification)) {
        if (typing->text.isEmpty())
            delete typing;
        else
            handOver(&Network::typingReceived, typing);
    } else if (auto* mouse = qobject_cast<MouseNotification*>(notification)) {
        handOver(&Network::mouseReceived, mouse);
    } else if (auto* replace = qobject_cast<ReplaceNotification*>(notification)) {
        handOver(&Network::replaceReceived, replace);
    } else if (auto* cobrowse = qobject_cast<CobrowseNotification*>(notification)) {
        handOver(&Network::cobrowseReceived, cobrowse);
    } else if (auto* command = qobject_cast<DesktopCommand*>(notification)) {
        dispatchDesktopCommand(command);
    } else if (auto* seize = qobject_cast<SeizeNotification*>(notification)) {
        const QString vid = seize->vid;
        const QString login = seize->login;
        delete seize;
        emit visitorSeized(vid, login);
    } else if (auto* confirm = qobject_cast<ConfirmNotification*>(notification)) {
        if (!deliveries->confirm(confirm->baseId))
            qCDebug(lcNetwork) << "A receipt for no message waiting for one was dropped";
        delete confirm;
    } else if (auto* redirect = qobject_cast<RedirectNotification*>(notification)) {
        // Read before the hand-over: the record is the receivers' afterwards.
        const bool answer = redirect->type == RedirectNotification::Notify;
        const QString sender = redirect->from;
        handOver(&Network::redirectReceived, redirect);
        if (answer)
            sendPlainMessage(sender, OutgoingMessages::redirectAnswer(loginFields().user));
    } else if (auto* file = qobject_cast<FileNotification*>(notification)) {
        handOver(&Network::fileNotificationReceived, file);
    } else {
        qCDebug(lcNetwork) << "unknown message";
        delete notification;
    }
}

void Network::dispatchDesktopCommand(DesktopCommand* command)
{
    bool known = false;
    const QList<InvitationNotification*> records =
        InvitationRecords::fromCommand(*command, timeOffset, &known);
    if (!known)
        qCDebug(lcNetwork) << "Unknown system type" << command->type;
    delete command;
    for (InvitationNotification* record : records)
        handOver(&Network::invitationShown, record);
}
