#include "Network/Xmpp/XmppMessage.h"

#include "Network/Xmpp/XmlText.h"

#include <QDomElement>
#include <QDomNamedNodeMap>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace {

QString typeName(QXmppMessage::Type type)
{
    switch (type) {
    case QXmppMessage::Error:
        return QStringLiteral("error");
    case QXmppMessage::Normal:
        return QStringLiteral("normal");
    case QXmppMessage::Chat:
        return QStringLiteral("chat");
    case QXmppMessage::GroupChat:
        return QStringLiteral("groupchat");
    case QXmppMessage::Headline:
        return QStringLiteral("headline");
    }
    return QStringLiteral("normal");
}

void writeNonEmptyAttribute(QXmlStreamWriter* writer, const QString& name, const QString& value)
{
    const QString clean = XmlText::withoutInvalidCharacters(value);
    if (!clean.isEmpty())
        writer->writeAttribute(name, clean);
}

// Closes a pending start tag, then puts bytes into the output unchanged. The writer
// writes straight through to its device, so the order on the wire is kept.
void writeRaw(QXmlStreamWriter* writer, const QByteArray& bytes)
{
    writer->writeCharacters(QString());
    writer->device()->write(bytes);
}

const QByteArray messageEndTag = QByteArrayLiteral("</message>");

} // namespace

XmppMessage::XmppMessage(const QString& from, const QString& to, const QString& body, const QString& thread)
    : QXmppMessage(from, to, body, thread)
{
}

QStringList XmppMessage::attributeNames() const
{
    return m_attributes.keys();
}

QString XmppMessage::attribute(const QString& name) const
{
    return m_attributes.value(name);
}

void XmppMessage::setAttribute(const QString& name, const QString& value)
{
    m_attributes.insert(name, value);
}

void XmppMessage::parse(const QDomElement& element)
{
    QXmppMessage::parse(element);
    bodyElement = !element.firstChildElement(QStringLiteral("body")).isNull();

    const QDomNamedNodeMap attributes = element.attributes();
    for (int i = 0; i < attributes.count(); ++i) {
        const QDomAttr attr = attributes.item(i).toAttr();
        // nodeName() is the name as written, prefix included ("xml:lang").
        m_attributes.insert(attr.nodeName(), attr.value());
    }
}

void XmppMessage::toXml(QXmlStreamWriter* writer) const
{
    if (writer->device()) {
        writeTo(writer);
        return;
    }
    // A writer on a string has no device for the raw parts: write into a buffer and
    // replay it by qualified names, which gives the same document, escaped by the writer.
    QByteArray bytes;
    {
        QXmlStreamWriter buffered(&bytes);
        writeTo(&buffered);
    }
    QXmlStreamReader reader(bytes);
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            writer->writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamNamespaceDeclaration& ns : reader.namespaceDeclarations()) {
                const QString prefix = ns.prefix().toString();
                writer->writeAttribute(prefix.isEmpty() ? QStringLiteral("xmlns")
                                                        : QStringLiteral("xmlns:") + prefix,
                                       ns.namespaceUri().toString());
            }
            for (const QXmlStreamAttribute& attr : reader.attributes())
                writer->writeAttribute(attr.qualifiedName().toString(), attr.value().toString());
            break;
        case QXmlStreamReader::Characters:
            writer->writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer->writeEndElement();
            break;
        default:
            break;
        }
    }
}

void XmppMessage::writeTo(QXmlStreamWriter* writer) const
{
    writer->writeStartElement(QStringLiteral("message"));
    writeNonEmptyAttribute(writer, QStringLiteral("xml:lang"), lang());
    writeNonEmptyAttribute(writer, QStringLiteral("id"), id());
    writeNonEmptyAttribute(writer, QStringLiteral("to"), to());
    writeNonEmptyAttribute(writer, QStringLiteral("from"), from());
    // A "type" in the map replaces the stanza's own type, at its place in the map.
    if (!m_attributes.contains(QStringLiteral("type")))
        writer->writeAttribute(QStringLiteral("type"), typeName(type()));
    for (auto it = m_attributes.cbegin(); it != m_attributes.cend(); ++it) {
        if (it.key() != QLatin1String("xmlns"))
            writeNonEmptyAttribute(writer, it.key(), it.value());
    }

    const QString subjectText = XmlText::withoutInvalidCharacters(subject());
    if (!subjectText.isEmpty())
        writer->writeTextElement(QStringLiteral("subject"), subjectText);

    // A character XML cannot carry would end the stream (and a re-login would send it again).
    const QString bodyText = XmlText::withoutInvalidCharacters(body());
    if (!bodyText.isEmpty()) {
        writer->writeStartElement(QStringLiteral("body"));
        writer->writeAttribute(QStringLiteral("mid"), XmlText::withoutInvalidCharacters(id()));
        writeRaw(writer, bodyText.toUtf8());
        writer->writeEndElement();
    }

    const QString threadText = XmlText::withoutInvalidCharacters(thread());
    if (!threadText.isEmpty()) {
        writer->writeStartElement(QStringLiteral("thread"));
        writeNonEmptyAttribute(writer, QStringLiteral("parent"), parentThread());
        writer->writeCharacters(threadText);
        writer->writeEndElement();
    }

    const QByteArray tail = libraryTail();
    if (!tail.isEmpty())
        writeRaw(writer, tail);
    writer->writeEndElement();
}

// Everything the library writes after the thread (error, chat state, XHTML, delay,
// receipts, attention, markers, invitation, hints, extensions, ...), byte for byte.
// Writing these from the public getters would miss what has no accessor (whether a
// received delay was the legacy or the current form; the protected extensionsToXml)
// and would have to track the library's order. So the library writes them itself: a
// copy without the members written above gives `<message type="...">TAIL</message>`,
// and TAIL is copied as is. One extra serialisation, no re-parse.
QByteArray XmppMessage::libraryTail() const
{
    QXmppMessage rest(*this);
    rest.setLang(QString());
    rest.setId(QString());
    rest.setTo(QString());
    rest.setFrom(QString());
    rest.setSubject(QString());
    rest.setBody(QString());
    rest.setThread(QString());

    QByteArray bytes;
    {
        QXmlStreamWriter writer(&bytes);
        rest.QXmppMessage::toXml(&writer);
    }
    const int startTagEnd = bytes.indexOf('>');
    if (startTagEnd <= 0 || bytes.at(startTagEnd - 1) == '/' || !bytes.endsWith(messageEndTag))
        return QByteArray();
    return bytes.mid(startTagEnd + 1, bytes.size() - messageEndTag.size() - startTagEnd - 1);
}
