#pragma once

#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QXmppMessage.h>

// The chat service's message stanza: the library's message plus every attribute of
// the `message` element (the service puts "content", "store", "displayName", "time"
// there), and a body written raw with a "mid" attribute repeating the stanza id.
//
// The body is written byte for byte: callers set it already escaped for XML text
// ("&" -> "&amp;", then "<" -> "&lt;", then ">" -> "&gt;"). Attribute values are given
// unescaped. A map meant for sending holds no "id", "to", "from" or "xml:lang": those
// are written from the stanza's own members.
class XmppMessage : public QXmppMessage
{
public:
    XmppMessage(const QString& from = QString(), const QString& to = QString(),
                const QString& body = QString(), const QString& thread = QString());

    // The names in the map, in ascending order.
    QStringList attributeNames() const;
    // The value stored under name; "" when there is none.
    QString attribute(const QString& name) const;
    // Stores value under name, replacing an earlier value.
    void setAttribute(const QString& name, const QString& value);

    // Reads like the library, then adds every attribute of the element to the map
    // (the map is never cleared, so parsing twice keeps the names of both).
    void parse(const QDomElement& element) override;
    // Whether the stanza has a body: a parsed one had a `body` element (empty or not), any
    // other has text in it. Chat states and other notices come without one.
    bool hasBody() const { return bodyElement || !body().isEmpty(); }
    // Writes like the library except for the attributes and the body. Needs a writer
    // on a device (as the library itself does for XHTML bodies) for the raw parts;
    // a writer without one gets an equivalent, fully escaped element.
    void toXml(QXmlStreamWriter* writer) const override;

private:
    void writeTo(QXmlStreamWriter* writer) const;
    QByteArray libraryTail() const;

    // Implicitly shared, so copying the stanza copies the map cheaply.
    QMap<QString, QString> m_attributes;
    bool bodyElement = false;
};

Q_DECLARE_METATYPE(XmppMessage)
