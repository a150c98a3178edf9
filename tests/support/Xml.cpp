/*
 * Writes stanzas out as wire bytes and reads XML text back as a DOM element or checks only that it
 * parses.
 */
#include "support/Xml.h"

#include <QDebug>
#include <QDomDocument>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <QXmppStanza.h>

namespace TestXml {

QByteArray written(const QXmppStanza& stanza)
{
    QByteArray bytes;
    QXmlStreamWriter writer(&bytes);
    // No writeStartDocument call, so the bytes are the stanza alone, with no XML declaration.
    stanza.toXml(&writer);
    return bytes;
}

QDomElement dom(const QByteArray& xml)
{
    QDomDocument document;
    QString error;
    int line = 0;
    int column = 0;
    // true turns on namespace processing; the warning shows at most the first 200 bytes, and the
    // failed document's root element is null.
    if (!document.setContent(xml, true, &error, &line, &column))
        qWarning().noquote() << "not well-formed:" << error << "at" << line << ":" << column << xml.left(200);
    return document.documentElement();
}

QDomElement dom(const QString& xml)
{
    return dom(xml.toUtf8());
}

bool wellFormed(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

} // namespace TestXml
