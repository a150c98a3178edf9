#pragma once

#include "Base/TypingLogLimit.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class CobrowseNotification;
class DeliveryChecks;
class DesktopCommand;
class FileNotification;
class HandOver;
class InvitationNotification;
class MouseNotification;
class NotificationParser;
class RedirectNotification;
class ReplaceNotification;
class TextNotification;
class TypingNotification;
class Visitor;
class XmppMessage;

// Every message that arrives, parsed and handed to the signal of its kind (the service
// forwards each as its own), and the received traffic as the log keeps it. Also sends the
// plain messages that go to each resource of an address: the redirect order and the answer to
// a redirect notice. Lives on the network thread with the service.
class IncomingDispatch : public QObject
{
    Q_OBJECT
public:
    // What the dispatch reads and does beyond the message.
    struct Links
    {
        // Seconds from the server's time to the local time, added to every received time.
        std::function<int()> timeOffset;
        // The operator's login, for the answer to a redirect notice.
        std::function<QString()> ownLogin;
        // The resources the address is known with (none without a client).
        std::function<QStringList(const QString& jid)> resourcesOf;
        // Hands a stanza to the client.
        std::function<void(const XmppMessage& message)> send;
    };

    IncomingDispatch(NotificationParser& parser, DeliveryChecks& deliveries, HandOver& handOver, Links links,
                     QObject* parent = nullptr);

    void dispatch(const XmppMessage& message);
    // The library's plain text send: one stanza per resource known for jid, or jid itself.
    void sendPlainMessage(const QString& jid, const QString& text);

    // Received traffic as the log keeps it: every visitor's typing preview among the stanzas
    // is let through a few a visitor a second, cut short, and the rest left out; every other
    // message is cut to its head. Empty when nothing is left of it. previews: set when the
    // traffic held any.
    QString loggedTraffic(const QString& received, bool* previews);

signals:
    // Each record is the service's (HandOver) but the visitor of udpateVisitorInfo, which the
    // receiver adopts.
    void messageReceived(TextNotification* message);
    void typingReceived(TypingNotification* message);
    void replaceReceived(ReplaceNotification* message);
    void mouseReceived(MouseNotification* message);
    void cobrowseReceived(CobrowseNotification* message);
    void redirectReceived(RedirectNotification* message);
    void fileNotificationReceived(FileNotification* message);
    void invitationShown(InvitationNotification* message);
    void udpateVisitorInfo(Visitor* visitor);
    void visitorSeized(QString vid, QString login);

private:
    void dispatchDesktopCommand(DesktopCommand* command);

    NotificationParser& parser;
    DeliveryChecks& deliveries;
    HandOver& handOver;
    Links links;
    // Visitors' typing previews in the traffic log.
    TypingLogLimit typingLog;
};
