#pragma once

#include <QString>

// Hides the credential payload of the authentication exchange in a line of the XMPP log,
// before the line is logged, written to the file log or shown: the content of the SASL
// <auth> and <response> elements and the password or digest of a legacy jabber:iq:auth query.
class XmppLogMask
{
public:
    static QString mask(const QString& line);

    // What replaces a payload.
    static QString maskText();
};
