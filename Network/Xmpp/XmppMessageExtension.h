#pragma once

#include <QXmppClientExtension.h>

#include "Network/Xmpp/XmppMessage.h"

// Takes every received `message` element before the library does, parses it as an
// XmppMessage (keeping the custom attributes that QXmppMessage drops) and emits
// messageReceived(). The element counts as handled, so the library's own managers
// (receipts, carbons, ...) and QXmppClient::messageReceived never see it: the network
// service answers receipts itself from the parsed stanza.
//
// Must be the first of the client's extensions, since the first that handles a
// stanza ends its dispatch:
//     client->insertExtension(0, new XmppMessageExtension);
class XmppMessageExtension : public QXmppClientExtension
{
    Q_OBJECT

public:
    XmppMessageExtension();

    bool handleStanza(const QDomElement& stanza) override;

signals:
    void messageReceived(const XmppMessage& message);
};
