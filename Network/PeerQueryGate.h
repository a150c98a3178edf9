#pragma once

#include <QXmppClientExtension.h>

// What the library's own managers would tell anyone on the server who asks the operator's
// address: the software and its version (jabber:iq:version), the local time and time zone
// (urn:xmpp:time), the software again and its features (service discovery). Only the chat
// service's own domain is answered; every other sender gets the answer the library gives to
// a query it has no handler for, so the console tells strangers nothing about itself.
//
// Goes before the library's managers (which the client makes first):
//     client->insertExtension(0, new PeerQueryGate);
class PeerQueryGate : public QXmppClientExtension
{
    Q_OBJECT

public:
    bool handleStanza(const QDomElement& element) override;

    // The namespace of what the query element (an iq get or set) asks that only the service's
    // domain is told; empty when it asks nothing such.
    static QString gatedNamespace(const QDomElement& element);
    // Whether from is the chat service itself: the domain alone (a resource may follow), or
    // no sender at all (the server speaking for the account).
    static bool isServiceDomain(const QString& from, const QString& domain);
};
