#pragma once

#include <QByteArray>
#include <QDomElement>
#include <QString>

class QXmppStanza;

// XML and stanza helpers of the tests.
namespace TestXml {

// A stanza as the library writes it to the wire.
QByteArray written(const QXmppStanza& stanza);

// The root element of xml, read with namespace processing as the library reads stanzas; a
// text that is not well-formed gives a null element and a warning with the parser's error.
// The element keeps its document alive.
QDomElement dom(const QByteArray& xml);
QDomElement dom(const QString& xml);

// Whether xml reads to its end without an error.
bool wellFormed(const QByteArray& xml);

} // namespace TestXml
