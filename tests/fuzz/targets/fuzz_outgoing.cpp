// Every stanza the console sends, from any texts: it is well-formed XML, what the service
// reads back is the text that was given (without the characters XML cannot carry), and in
// the log the credential payload of the sign-in is hidden whole.
//
// Input: texts, each a length byte and that many bytes (UTF-8, or UTF-16 when the length
// byte's top bit is set, so that lone surrogates and controls come through too).

#include "FuzzSupport.h"

#include "Network/BodyEscaping.h"
#include "Network/OutgoingMessages.h"
#include "Network/ServiceQueries.h"
#include "Network/Xmpp/XmlText.h"
#include "Network/XmppLogMask.h"

#include <QBuffer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QXmppNonSASLAuth.h>

#include <cstdint>

namespace {

class Texts
{
public:
    Texts(const uint8_t* data, size_t size) : data(data), size(size) {}
    QString next()
    {
        if (at >= size)
            return QString();
        const quint8 head = data[at++];
        const size_t length = qMin<size_t>(head & 0x7f, size - at);
        const char* bytes = reinterpret_cast<const char*>(data + at);
        at += length;
        if (head & 0x80)
            return QString(reinterpret_cast<const QChar*>(bytes), int(length / 2));
        return QString::fromUtf8(bytes, int(length));
    }
    int number(int below) { return at < size ? data[at++] % below : 0; }

private:
    const uint8_t* data;
    size_t size;
    size_t at = 0;
};

QByteArray written(const QXmppStanza& stanza)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    stanza.toXml(&writer);
    return bytes;
}

// The wire's line ends as an XML reader gives them back.
QString lineEnds(QString text)
{
    return text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
}

// What a strict reader reads of a stanza: the text of each element by path ("message/body")
// and each attribute ("message@to"); fails the property when it is not well-formed.
QMap<QString, QString> readBack(const QByteArray& stanza, const char* kind)
{
    QXmlStreamReader reader(stanza);
    QMap<QString, QString> values;
    QStringList path;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            path << reader.name().toString();
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                values.insert(path.join(QLatin1Char('/')) + QLatin1Char('@') +
                                  attribute.qualifiedName().toString(),
                              attribute.value().toString());
            break;
        case QXmlStreamReader::Characters:
            values[path.join(QLatin1Char('/'))] += reader.text().toString();
            break;
        case QXmlStreamReader::EndElement:
            path.removeLast();
            break;
        default:
            break;
        }
    }
    Fuzz::check(!reader.hasError(), kind,
                reader.errorString() + QStringLiteral(": ") + QString::fromUtf8(stanza));
    return values;
}

// A body is written raw, so its line ends are the reader's; everything else is escaped by the
// writer and comes back exactly.
void expect(const QMap<QString, QString>& values, const QString& key, const QString& given, const char* what)
{
    const QString clean = XmlText::withoutInvalidCharacters(given);
    const QString expected = key.endsWith(QLatin1String("/body")) ? lineEnds(clean) : clean;
    const auto codes = [](const QString& text) {
        QStringList units;
        for (const QChar c : text)
            units << QString::number(c.unicode(), 16);
        return units.join(QLatin1Char(' '));
    };
    Fuzz::check(values.value(key) == expected, what,
                key + QStringLiteral(": ") + codes(values.value(key)) + QStringLiteral(" / expected ") +
                    codes(expected));
}

// The sign-in's credential payload in a line of the log, as the library writes its SASL
// elements and its legacy authentication query.
void checkMask(Texts& texts)
{
    static const char* const mechanisms[] = {"PLAIN",         "DIGEST-MD5", "SCRAM-SHA-1",
                                             "SCRAM-SHA-256", "X-OAUTH2",   "X-FACEBOOK-PLATFORM",
                                             "ANONYMOUS"};
    const QString mechanism = QLatin1String(mechanisms[texts.number(int(std::size(mechanisms)))]);
    const QByteArray payload = texts.next().toUtf8().toBase64();
    for (const char* element : {"auth", "response"}) {
        QByteArray bytes;
        QXmlStreamWriter writer(&bytes);
        writer.writeStartElement(QLatin1String(element));
        writer.writeDefaultNamespace(QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl"));
        if (qstrcmp(element, "auth") == 0)
            writer.writeAttribute(QStringLiteral("mechanism"), mechanism);
        writer.writeCharacters(QString::fromLatin1(payload));
        writer.writeEndElement();
        if (payload.isEmpty())
            continue;
        const QString line = QString::fromUtf8(bytes);
        const int open = line.indexOf(QLatin1Char('>')) + 1;
        const QString masked = line.left(open) + XmppLogMask::maskText() + line.mid(open + payload.size());
        Fuzz::check(XmppLogMask::mask(line) == masked, "the payload is hidden", XmppLogMask::mask(line));
        // A line that ends inside the payload, as a read cut there logs it.
        const int cut = open + 1 + texts.number(payload.size());
        Fuzz::check(XmppLogMask::mask(line.left(cut)) == line.left(open) + XmppLogMask::maskText(),
                    "the payload is hidden up to the end of the line", XmppLogMask::mask(line.left(cut)));
    }
    QXmppNonSASLAuthIq legacy;
    legacy.setType(QXmppIq::Set);
    legacy.setUsername(texts.next());
    const QString password = texts.next();
    legacy.setPassword(password);
    legacy.setResource(texts.next());
    const QString line = QString::fromUtf8(written(legacy));
    // Whatever the library made of the password, none of it is left after its tag, also in a
    // line cut short.
    for (const QString& logged : {line, line.left(line.indexOf(QStringLiteral("<password>")) + 10 +
                                                  texts.number(qMax(1, password.size() + 1)))}) {
        const QString masked = XmppLogMask::mask(logged);
        for (int at = masked.indexOf(QStringLiteral("<password>")); at >= 0;
             at = masked.indexOf(QStringLiteral("<password>"), at + 1)) {
            const QString after = masked.mid(at + 10);
            Fuzz::check(after.isEmpty() || after.startsWith(XmppLogMask::maskText()) ||
                            after.startsWith(QLatin1Char('<')),
                        "the legacy password is hidden", masked);
        }
    }
}

} // namespace

void Fuzz::outgoing(const uint8_t* data, size_t size)
{
    Texts texts(data, size);
    const QString jid = texts.next(), body = texts.next(), content = texts.next(), name = texts.next();
    const bool store = texts.number(2), confirm = texts.number(2);

    const QByteArray chat = written(OutgoingMessages::chatMessage(jid, body, content, store, name, confirm));
    QMap<QString, QString> values = readBack(chat, "a chat message is well-formed");
    expect(values, QStringLiteral("message/body"), body, "a chat message's body reads back");
    expect(values, QStringLiteral("message@displayName"), BodyEscaping::escape(name),
           "the display name reads back escaped once more");

    values = readBack(written(OutgoingMessages::typingNotice(jid, name)), "a typing notice is well-formed");
    values = readBack(written(OutgoingMessages::invitation(jid, body)), "an invitation is well-formed");
    expect(values, QStringLiteral("message/body"), body, "an invitation's body reads back");
    const QString command = OutgoingMessages::desktopCommandBody(content);
    values = readBack(written(OutgoingMessages::chatMessage(jid, command, QStringLiteral("desktopcommand"),
                                                            false, name, false)),
                      "a desktop command is well-formed");
    expect(values, QStringLiteral("message/body"), command, "a desktop command reads back");
    const QString login = texts.next(), text = texts.next();
    for (const QString& redirect :
         {OutgoingMessages::redirectRequest(login, text), OutgoingMessages::redirectAnswer(login)}) {
        for (const XmppMessage& message : OutgoingMessages::plainMessages(jid, {texts.next()}, redirect)) {
            values = readBack(written(message), "a plain message is well-formed");
            expect(values, QStringLiteral("message/body"), redirect, "a plain message's body reads back");
        }
    }

    readBack(written(ServiceQueries::init()), "the sign-in query is well-formed");
    readBack(written(ServiceQueries::history(texts.next())), "a history query is well-formed");
    readBack(written(ServiceQueries::operatorList()), "the operator query is well-formed");
    readBack(written(ServiceQueries::seizeVisitor(jid, login)), "a seize query is well-formed");
    readBack(written(ServiceQueries::visitorInfo(jid)), "a visitor query is well-formed");
    readBack(written(ServiceQueries::quickResponses(login)), "a quick-response query is well-formed");
    QList<ServiceQueries::SavedResponse> responses;
    for (int i = texts.number(4); i > 0; --i)
        responses.append({texts.next(), texts.next(), {texts.next(), texts.next()}});
    readBack(written(ServiceQueries::saveQuickResponses(responses, {texts.next(), texts.next()})),
             "a save of quick responses is well-formed");
    readBack(written(ServiceQueries::visitorListDifference(texts.next())),
             "a visitor-list query is well-formed");

    checkMask(texts);
}
