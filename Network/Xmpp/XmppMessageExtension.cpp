/*
 * Claims each received message element, parses it into an XmppMessage that keeps its custom
 * attributes, and emits it.
 */
#include "Network/Xmpp/XmppMessageExtension.h"

#include <QDomElement>

XmppMessageExtension::XmppMessageExtension()
{
    qRegisterMetaType<XmppMessage>("XmppMessage");
}

bool XmppMessageExtension::handleStanza(const QDomElement& stanza)
{
    if (stanza.tagName() != QLatin1String("message"))
        return false;
    XmppMessage message;
    message.parse(stanza);
    emit messageReceived(message);
    return true;
}
