#pragma once

#include <QObject>
#include <QVector>

class BaseNotification;
class Operator;
class QXmppIq;
class XmppMessage;

// Turns what the chat server sends into records: a live message into one notification (or
// none, when the message is not for the operator's eyes), a history reply into a list of
// notifications, an operator-list reply into a list of operators. Holds no state; every
// record and list it returns is new, without parent, and belongs to the caller.
class NotificationParser : public QObject
{
    Q_OBJECT

public:
    explicit NotificationParser(QObject* parent = nullptr);

    BaseNotification* MessageToNotification(const XmppMessage& message);
    // How many history items are asked for (the last ones), and the most that a reply
    // yields, however many it holds.
    static constexpr int historyLimit = 7;
    // offset: the server's clock offset in seconds, added to every time. In the order of the
    // reply; of a reply with more than historyLimit items, the last ones (the newest).
    QVector<BaseNotification*>* parseHistory(QXmppIq* iq, int offset);
    QVector<Operator*>* parseOperators(QXmppIq* iq);

    // Whether address is a visitor's: a login on exactly the visitors' domain ("visitor." and
    // the chat domain, in any case). Any account can put "@visitor" into its resource; only
    // the server gives out addresses on that domain.
    static bool isVisitorAddress(const QString& address);
};
