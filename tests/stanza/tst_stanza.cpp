/*
 * Qt Test cases for XmppMessage, a QXmppMessage subclass that also keeps the message element's own
 * attributes in a map it exposes through attributeNames and attribute. The parse tests feed XML
 * through TestXml::dom. They compare the map with what was sent, and they compare the members the
 * base class fills with a plain QXmppMessage parsing the same bytes. The write tests serialise
 * with TestXml::written, read the bytes back with the stream-reader helpers wireAttributes and
 * wireBody, and also pass them through both parsers. libraryElements builds a library message one
 * feature at a time through applyFeature and expects the same bytes apart from the body's "mid".
 * throughServer runs a loopback QXmppServer with two clients, each carrying an
 * XmppMessageExtension, and inspects the traffic through logger signals.
 */
#include "Network/Xmpp/XmppMessage.h"
#include "Network/Xmpp/XmppMessageExtension.h"
#include "support/FreePort.h"
#include "support/Xml.h"

#include <QDomDocument>
#include <QTcpServer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <QXmppBitsOfBinaryDataList.h>
#include <QXmppClient.h>
#include <QXmppElement.h>
#include <QXmppLogger.h>
#include <QXmppPasswordChecker.h>
#include <QXmppServer.h>
#include <QtTest>

#include <memory>

namespace {

using TestXml::wellFormed;
using TestXml::written;

// The attributes of the first element, in the order they are on the wire, as
// alternating name and value.
QStringList wireAttributes(const QByteArray& xml)
{
    // The reader skips to the first start element. On input with no element it stops at the end,
    // attributes() is then empty, and the result is an empty list.
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && !reader.isStartElement())
        reader.readNext();
    QStringList result;
    // attributes() keeps document order and qualified names, so "xml:lang" keeps its prefix.
    // Namespace declarations are reported apart from attributes, so an xmlns never shows up in the
    // list.
    for (const QXmlStreamAttribute& attr : reader.attributes())
        result << attr.qualifiedName().toString() << attr.value().toString();
    return result;
}

// The text of the first `body` element that is a child of `message`, and its "mid".
struct WireBody
{
    // present stays false when no direct body child exists. hasMid separates a missing "mid" from
    // mid="", which the empty-id rows of writeBody_data expect.
    bool present = false;
    bool hasMid = false;
    QString mid;
    QString text;
};

// readNextStartElement walks the tree, and the first body met among the message's direct children
// is returned at once; with no such body the default WireBody comes back.
WireBody wireBody(const QByteArray& xml)
{
    WireBody body;
    QXmlStreamReader reader(xml);
    while (reader.readNextStartElement()) {
        // Going on without skipping makes the next readNextStartElement read the message's first
        // child.
        if (reader.name() == QLatin1String("message"))
            continue;
        if (reader.name() == QLatin1String("body")) {
            body.present = true;
            body.hasMid = reader.attributes().hasAttribute(QStringLiteral("mid"));
            body.mid = reader.attributes().value(QStringLiteral("mid")).toString();
            body.text = reader.readElementText();
            return body;
        }
        // Skipping whole non-body children keeps the search at one level, so a body nested inside
        // another element, such as the XHTML one, is never taken for the message body.
        reader.skipCurrentElement();
    }
    return body;
}

// Reference parse: the library's own reading of the bytes, used to check that the receiving side
// still understands what XmppMessage writes.
QXmppMessage libraryParsed(const QByteArray& xml)
{
    QXmppMessage message;
    message.parse(TestXml::dom(xml));
    return message;
}

// Same input through XmppMessage, which also fills the attribute map.
XmppMessage parsed(const QByteArray& xml)
{
    XmppMessage message;
    message.parse(TestXml::dom(xml));
    return message;
}

// One library feature per name, set through the library's own API (or, where the
// library keeps a member without a setter, by parsing a received element).
void applyFeature(QXmppMessage& m, const QString& feature)
{
    // Each branch sets only its own feature, so features listed together add up in list order. The
    // exception is "legacyDelay", which replaces the whole message and therefore wipes out any
    // feature applied before it.
    if (feature == "receiptRequest") {
        m.setReceiptRequested(true);
    } else if (feature == "receipt") {
        m.setReceiptId(QStringLiteral("m0"));
    } else if (feature == "chatState") {
        m.setState(QXmppMessage::Composing);
    } else if (feature == "delay") {
        // A fixed UTC stamp keeps the written bytes the same from run to run, so the byte
        // comparison in libraryElements holds.
        m.setStamp(QDateTime(QDate(2026, 12, 15), QTime(8, 0, 1), Qt::UTC));
    } else if (feature == "legacyDelay") {
        // The legacy form of the delay has no setter: only parsing selects it.
        m = libraryParsed("<message id='m1' to='v@visitor.test' type='chat'>"
                          "<x xmlns='jabber:x:delay' stamp='20261215T08:00:01'/></message>");
    } else if (feature == "subject") {
        // The ampersand and angle brackets check that the library's escaping of the subject is
        // left alone.
        m.setSubject(QStringLiteral("Topic & <more>"));
    } else if (feature == "thread") {
        m.setThread(QStringLiteral("t-1"));
        m.setParentThread(QStringLiteral("t-0"));
    } else if (feature == "error") {
        m.setType(QXmppMessage::Error);
        // Error type together with an error element: libraryElements compares the condition and
        // text after a round trip.
        m.setError(QXmppStanza::Error(QXmppStanza::Error::Cancel, QXmppStanza::Error::ItemNotFound,
                                      QStringLiteral("gone")));
    } else if (feature == "xhtml") {
        // Markup set as XHTML becomes an html element that holds its own body element, which is
        // the case wireBody and the "<body>" replacement in libraryElements must not touch.
        m.setXhtml(QStringLiteral("<p>hi <b>there</b></p>"));
    } else if (feature == "attention") {
        m.setAttentionRequested(true);
    } else if (feature == "markable") {
        m.setMarkable(true);
    } else if (feature == "marker") {
        m.setMarker(QXmppMessage::Displayed);
        m.setMarkerId(QStringLiteral("m0"));
    } else if (feature == "invitation") {
        m.setMucInvitationJid(QStringLiteral("room@conference.test"));
        m.setMucInvitationPassword(QStringLiteral("pw"));
        m.setMucInvitationReason(QStringLiteral("join us"));
    } else if (feature == "hints") {
        m.addHint(QXmppMessage::NoStore);
    } else if (feature == "ids") {
        m.setOriginId(QStringLiteral("o-1"));
        m.setReplaceId(QStringLiteral("r-0"));
    } else if (feature == "oob") {
        m.setOutOfBandUrl(QStringLiteral("http://127.0.0.1/file.png"));
    } else if (feature == "carbonsPrivate") {
        m.setPrivate(true);
    } else if (feature == "spoiler") {
        m.setIsSpoiler(true);
        m.setSpoilerHint(QStringLiteral("hint"));
    } else if (feature == "addresses") {
        QXmppExtendedAddress address;
        address.setType(QStringLiteral("cc"));
        address.setJid(QStringLiteral("other@vantorell.test"));
        m.setExtendedAddresses({address});
    } else if (feature == "extension") {
        QXmppElement element;
        element.setTagName(QStringLiteral("custom"));
        element.setAttribute(QStringLiteral("xmlns"), QStringLiteral("urn:vantorell:test"));
        // An ampersand in a custom element's text checks that escaping inside extensions is left
        // unchanged.
        element.setValue(QStringLiteral("value & more"));
        m.setExtensions({element});
    } else if (feature == "body") {
        m.setBody(QStringLiteral("plain text"));
    } else {
        // QFAIL only returns from this helper, so callers must check QTest::currentTestFailed
        // themselves before going on.
        QFAIL(qPrintable("unknown feature " + feature));
    }
}

// Password source for the test server: only the users "op" and "peer" are accepted, both with
// "secret", which is the password connectParty configures. Any other user gets AuthorizationError.
class Checker : public QXmppPasswordChecker
{
public:
    QXmppPasswordReply::Error getPassword(const QXmppPasswordRequest& request, QString& password) override
    {
        if (request.username() != QLatin1String("op") && request.username() != QLatin1String("peer"))
            return QXmppPasswordReply::AuthorizationError;
        password = QStringLiteral("secret");
        return QXmppPasswordReply::NoError;
    }
    // Returning true tells the server that this checker hands out passwords through getPassword.
    bool hasGetPassword() const override { return true; }
};

// Shared by the server and by every client configuration, so the JIDs in the tests end in this
// domain.
const QString domain = QStringLiteral("vantorell.test");

// The element that starts at the first "<message" of a logged chunk, up to its end.
QByteArray messageElementIn(const QString& chunk)
{
    // A logged chunk may hold stream text or several stanzas, so the search starts at the first
    // "<message" and counts depth to find its matching end.
    const int start = chunk.indexOf(QLatin1String("<message"));
    // No message in the chunk yet: the empty result makes the polling in throughServer try again.
    if (start < 0)
        return QByteArray();
    const QByteArray tail = chunk.mid(start).toUtf8();
    QXmlStreamReader reader(tail);
    int depth = 0;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement())
            ++depth;
        // Depth returning to zero marks the end of the message element, including a self-closing
        // one. The bytes up to the reader's current offset are that element.
        if (reader.isEndElement() && --depth == 0)
            return tail.left(int(reader.characterOffset()));
    }
    // A message cut off at the end of the chunk never closes, so the result is empty until the
    // rest has been logged.
    return QByteArray();
}

} // namespace

// Each slot ending in _data fills the rows for the slot of the same name, which QtTest runs once
// per row.
class TestStanza : public QObject
{
    Q_OBJECT

private slots:
    void parseReceived_data();
    void parseReceived();
    void parseTwiceKeepsBoth();
    void parseKeepsLibraryMembers();
    void copyCopiesMap();

    void writeAttributes_data();
    void writeAttributes();
    void writeBody_data();
    void writeBody();

    void libraryElements_data();
    void libraryElements();

    void writerWithoutDevice();
    void robustness_data();
    void robustness();

    void throughServer();
};

void TestStanza::parseReceived_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");

    // A service-style message whose attributes are sent in a different order from the sorted list
    // expected below.
    const QByteArray service = "<message to='op@vantorell.test' from='v1@visitor.test/web' id='m1' "
                               "type='chat' content='normal'><body>hi</body></message>";
    // attributeNames comes back sorted by name, and the stanza's standard attributes are in the
    // map alongside the custom ones.
    QTest::newRow("standard attributes land in the map")
        << service << QStringList{"content", "from", "id", "to", "type"} << "content"
        << "normal";
    // An absent name reads as an empty string, the same as an attribute present with an empty
    // value.
    QTest::newRow("missing name is empty")
        << service << QStringList{"content", "from", "id", "to", "type"} << "store"
        << "";
    // Uppercase letters sort before lowercase ones, so "B" and "Z" come before "a", as a
    // code-point order gives.
    QTest::newRow("capitals sort first") << QByteArray("<message b='1' a='2' Z='3' B='4' displayName='D'/>")
                                         << QStringList{"B", "Z", "a", "b", "displayName"} << "displayName"
                                         << "D";
    QTest::newRow("prefix kept") << QByteArray("<message xml:lang='ru' id='x'/>")
                                 << QStringList{"id", "xml:lang"} << "xml:lang"
                                 << "ru";
    // Namespace declarations are left out; a prefixed attribute is stored under its qualified
    // name.
    QTest::newRow("namespace declarations are not attributes")
        << QByteArray("<message xmlns='jabber:client' xmlns:v='urn:v' v:content='x' id='1'/>")
        << QStringList{"id", "v:content"} << "v:content"
        << "x";
    // Values are unescaped exactly once: "&amp;amp;" on the wire is stored as "&amp;".
    QTest::newRow("values unescaped")
        << QByteArray("<message displayName='A &amp;amp; B &lt;c&gt; &quot;d&quot;'/>")
        << QStringList{"displayName"} << "displayName"
        << "A &amp; B <c> \"d\"";
    QTest::newRow("empty value kept") << QByteArray("<message store=''/>") << QStringList{"store"} << "store"
                                      << "";
    // Only the message element's own attributes are collected; the body's "mid" is not in the map.
    QTest::newRow("body mid is not an element attribute")
        << QByteArray("<message id='m2'><body mid='m2'>x</body></message>") << QStringList{"id"} << "mid"
        << "";
}

void TestStanza::parseReceived()
{
    QFETCH(QByteArray, xml);
    QFETCH(QStringList, names);
    QFETCH(QString, name);
    QFETCH(QString, value);

    const XmppMessage message = parsed(xml);
    QCOMPARE(message.attributeNames(), names);
    QCOMPARE(message.attribute(name), value);
}

// A second parse merges into the map. Names from both elements stay, a name in both takes the
// later value, and id and body follow the second element.
void TestStanza::parseTwiceKeepsBoth()
{
    XmppMessage message;
    message.parse(TestXml::dom(QByteArray("<message id='1' content='normal' store='true'/>")));
    message.parse(
        TestXml::dom(QByteArray("<message id='2' store='false' time='12:00'><body>b</body></message>")));
    QCOMPARE(message.attributeNames(), (QStringList{"content", "id", "store", "time"}));
    QCOMPARE(message.attribute("content"), QStringLiteral("normal"));
    QCOMPARE(message.attribute("store"), QStringLiteral("false"));
    QCOMPARE(message.attribute("id"), QStringLiteral("2"));
    QCOMPARE(message.id(), QStringLiteral("2"));
    QCOMPARE(message.body(), QStringLiteral("b"));
}

// Parsing through XmppMessage must still fill every member the base class parses. Values that
// depend on the library's own conversion, such as lang, to and stamp, are compared with a plain
// QXmppMessage.
void TestStanza::parseKeepsLibraryMembers()
{
    const QByteArray xml =
        "<message xml:lang='en' to='op@vantorell.test/Vantorell' from='v1@visitor.test/web' id='m7' "
        "type='headline' content='typing'><subject>S</subject><body mid='m7'>a &amp; b</body>"
        "<thread parent='p'>t</thread><composing xmlns='http://jabber.org/protocol/chatstates'/>"
        "<request xmlns='urn:xmpp:receipts'/><received xmlns='urn:xmpp:receipts' id='m6'/>"
        "<delay xmlns='urn:xmpp:delay' stamp='2026-12-15T08:00:00Z'/>"
        "<unknown xmlns='urn:x'>u</unknown></message>";
    const XmppMessage ours = parsed(xml);
    const QXmppMessage library = libraryParsed(xml);
    QCOMPARE(ours.lang(), library.lang());
    QCOMPARE(ours.id(), library.id());
    QCOMPARE(ours.to(), library.to());
    QCOMPARE(ours.from(), library.from());
    QCOMPARE(ours.type(), QXmppMessage::Headline);
    QCOMPARE(ours.subject(), QStringLiteral("S"));
    QCOMPARE(ours.body(), QStringLiteral("a & b"));
    QCOMPARE(ours.thread(), QStringLiteral("t"));
    QCOMPARE(ours.parentThread(), QStringLiteral("p"));
    QCOMPARE(ours.state(), QXmppMessage::Composing);
    QVERIFY(ours.isReceiptRequested());
    QCOMPARE(ours.receiptId(), QStringLiteral("m6"));
    QCOMPARE(ours.stamp(), library.stamp());
    QVERIFY(ours.stamp().isValid());
    QCOMPARE(ours.extensions().size(), library.extensions().size());
    // Only the unknown element ends up among the extensions; the known children are taken by the
    // parser.
    QCOMPARE(ours.extensions().size(), 1);
    QCOMPARE(ours.attribute("content"), QStringLiteral("typing"));
    QCOMPARE(ours.attribute("xml:lang"), QStringLiteral("en"));
}

// The copy must own its map: changing the copy leaves the original's names and values as they
// were.
void TestStanza::copyCopiesMap()
{
    XmppMessage original;
    original.setAttribute("content", "normal");
    XmppMessage copy = original;
    copy.setAttribute("content", "typing");
    copy.setAttribute("store", "true");
    QCOMPARE(original.attributeNames(), QStringList{"content"});
    QCOMPARE(original.attribute("content"), QStringLiteral("normal"));
    QCOMPARE(copy.attribute("content"), QStringLiteral("typing"));

    // Through a QVariant too, as queued signals carry it.
    const QVariant boxed = QVariant::fromValue(copy);
    // The map comes out of the QVariant with both entries, so a copy made through the meta-type
    // system keeps it.
    QCOMPARE(boxed.value<XmppMessage>().attributeNames(), (QStringList{"content", "store"}));
}

// Expected attribute order on the wire: xml:lang, id, to, from and type, then the map entries
// sorted by name. Empty values and xmlns are left out, and map entries for the standard names
// override them.
void TestStanza::writeAttributes_data()
{
    QTest::addColumn<QString>("lang");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("from");
    QTest::addColumn<int>("type");
    QTest::addColumn<QStringList>("map");  // name, value, name, value, ...
    QTest::addColumn<QStringList>("wire"); // expected, in order

    // Given in reverse order; the expected wire list has them sorted as content, displayName,
    // store, time.
    const QStringList service{"time", "12:00:01", "store", "true", "displayName", "Op", "content", "normal"};
    QTest::newRow("service attributes after type")
        << ""
        << "m1"
        << "" << int(QXmppMessage::Chat) << service
        << QStringList{"id",     "m1",          "to", "v1@visitor.test", "type", "chat", "content",
                       "normal", "displayName", "Op", "store",           "true", "time", "12:00:01"};
    QTest::newRow("standard order with lang and from")
        << "ru"
        << "m2"
        << "op@vantorell.test/Vantorell" << int(QXmppMessage::Normal) << QStringList{}
        << QStringList{"xml:lang", "ru",
                       "id",       "m2",
                       "to",       "v1@visitor.test",
                       "from",     "op@vantorell.test/Vantorell",
                       "type",     "normal"};
    // A "type" entry in the map replaces the type from setType: "headline" is written in its
    // sorted place and "chat" is not written at all.
    QTest::newRow("type entry takes its place in map order")
        << ""
        << "m3"
        << "" << int(QXmppMessage::Chat) << QStringList{"content", "normal", "type", "headline", "zeta", "z"}
        << QStringList{"id",       "m3",   "to", "v1@visitor.test", "content", "normal", "type",
                       "headline", "zeta", "z"};
    // An empty "type" entry suppresses the attribute even though setType gave Chat.
    QTest::newRow("empty type entry writes no type")
        << ""
        << "m4"
        << "" << int(QXmppMessage::Chat) << QStringList{"type", "", "content", "normal"}
        << QStringList{"id", "m4", "to", "v1@visitor.test", "content", "normal"};
    QTest::newRow("xmlns entry never written")
        << ""
        << "m5"
        << "" << int(QXmppMessage::Chat) << QStringList{"xmlns", "urn:other", "a", "1"}
        << QStringList{"id", "m5", "to", "v1@visitor.test", "type", "chat", "a", "1"};
    QTest::newRow("empty value not written")
        << ""
        << "m6"
        << "" << int(QXmppMessage::Chat) << QStringList{"store", "", "content", "normal"}
        << QStringList{"id", "m6", "to", "v1@visitor.test", "type", "chat", "content", "normal"};
    QTest::newRow("empty id not written") << ""
                                          << ""
                                          << "" << int(QXmppMessage::Headline) << QStringList{}
                                          << QStringList{"to", "v1@visitor.test", "type", "headline"};
    QTest::newRow("error type name") << ""
                                     << "m7"
                                     << "" << int(QXmppMessage::Error) << QStringList{}
                                     << QStringList{"id", "m7", "to", "v1@visitor.test", "type", "error"};
    QTest::newRow("groupchat type name")
        << ""
        << "m8"
        << "" << int(QXmppMessage::GroupChat) << QStringList{}
        << QStringList{"id", "m8", "to", "v1@visitor.test", "type", "groupchat"};
    // Map values are stored already escaped and are escaped again when written, so a reader sees
    // "Tom &amp; Jerry" unchanged. Quotes, apostrophes and angle brackets survive the round trip.
    QTest::newRow("display name escaped once more")
        << ""
        << "m9"
        << "" << int(QXmppMessage::Chat)
        << QStringList{"displayName", "Tom &amp; Jerry", "content", "<\"quoted\" & 'single'>"}
        << QStringList{"id",          "m9",
                       "to",          "v1@visitor.test",
                       "type",        "chat",
                       "content",     "<\"quoted\" & 'single'>",
                       "displayName", "Tom &amp; Jerry"};
    QTest::newRow("capitals first, non-ASCII values")
        << ""
        << "m10"
        << "" << int(QXmppMessage::Chat) << QStringList{"b", "1", "B", "2", "a", "Привет ✓\tok"}
        << QStringList{"id", "m10", "to", "v1@visitor.test", "type", "chat",
                       "B",  "2",   "a",  "Привет ✓\tok",    "b",    "1"};
    // Characters XML 1.0 cannot carry are removed from id and values before the empty check.
    // "m\v11" becomes "m11", the control character and the lone surrogate disappear from
    // "An\x02na", and "store" is left empty and so not written.
    QTest::newRow("characters XML cannot carry dropped")
        << ""
        << "m\v11"
        << "" << int(QXmppMessage::Chat)
        << QStringList{"displayName", QStringLiteral("An\x02na") + QChar(0xDFFF), "store", "\x0b"}
        << QStringList{"id", "m11", "to", "v1@visitor.test", "type", "chat", "displayName", "Anna"};
}

void TestStanza::writeAttributes()
{
    QFETCH(QString, lang);
    QFETCH(QString, id);
    QFETCH(QString, from);
    QFETCH(int, type);
    QFETCH(QStringList, map);
    QFETCH(QStringList, wire);

    // Constructed as from, to, body; every row sends to the same visitor JID with a fixed body.
    XmppMessage message(from, QStringLiteral("v1@visitor.test"), QStringLiteral("hello"));
    message.setLang(lang);
    message.setId(id);
    message.setType(QXmppMessage::Type(type));
    // The list alternates name and value; a trailing odd name would be ignored.
    for (int i = 0; i + 1 < map.size(); i += 2)
        message.setAttribute(map.at(i), map.at(i + 1));

    const QByteArray xml = written(message);
    QVERIFY2(wellFormed(xml), xml.constData());
    QCOMPARE(wireAttributes(xml), wire);

    // A DOM reader (as the receiving library uses) sees the same values.
    const QDomElement element = TestXml::dom(xml);
    // The DOM sees exactly as many attributes as the stream reader listed, so nothing extra was
    // written.
    QCOMPARE(element.attributes().count(), wire.size() / 2);
    for (int i = 0; i + 1 < wire.size(); i += 2) {
        // xml:lang is looked up by the XML namespace URI and local name, and every other attribute
        // by its plain name.
        const QString value =
            wire.at(i) == QLatin1String("xml:lang")
                ? element.attributeNS(QStringLiteral("http://www.w3.org/XML/1998/namespace"), "lang")
                : element.attribute(wire.at(i));
        QCOMPARE(value, wire.at(i + 1));
    }

    // Parsed back, the map holds the written attributes.
    const XmppMessage back = parsed(xml);
    // Parsed back, every written attribute is in the map with the value set, so writing and
    // parsing are inverses for these rows.
    for (int i = 0; i + 1 < wire.size(); i += 2)
        QCOMPARE(back.attribute(wire.at(i)), wire.at(i + 1));
}

void TestStanza::writeBody_data()
{
    QTest::addColumn<QString>("id");
    // The body is already-escaped text: XmppMessage writes it as is, and the receiver reads it
    // unescaped once.
    QTest::addColumn<QString>("body");        // as set: already escaped
    QTest::addColumn<QByteArray>("expected"); // exact bytes of the body element, "" for none
    QTest::addColumn<QString>("text");        // what the receiver reads

    QTest::newRow("escaped ampersand written unchanged")
        << "m1"
        << "fish &amp; chips" << QByteArray("<body mid=\"m1\">fish &amp; chips</body>") << "fish & chips";
    // Double-escaped "&amp;amp;" reaches the reader as "&amp;", one level less than written.
    QTest::newRow("escaped markup") << "m2"
                                    << "&lt;b&gt;bold&lt;/b&gt; &amp;amp;"
                                    << QByteArray("<body mid=\"m2\">&lt;b&gt;bold&lt;/b&gt; &amp;amp;</body>")
                                    << "<b>bold</b> &amp;";
    QTest::newRow("utf-8 bytes") << "m3"
                                 << "Привет ✓ 😀" << QString("<body mid=\"m3\">Привет ✓ 😀</body>").toUtf8()
                                 << "Привет ✓ 😀";
    QTest::newRow("quotes and newlines raw")
        << "m4"
        << "say \"hi\"\nbye" << QByteArray("<body mid=\"m4\">say \"hi\"\nbye</body>") << "say \"hi\"\nbye";
    // The "mid" attribute is written whenever a body is, even when it is empty.
    QTest::newRow("empty id gives empty mid")
        << ""
        << "start" << QByteArray("<body mid=\"\">start</body>") << "start";
    // With no body, neither the body element nor any "mid" is written.
    QTest::newRow("empty body writes no body") << "m5"
                                               << "" << QByteArray() << "";
    // XML 1.0 cannot carry these at all: a stanza with one ends the stream.
    QTest::newRow("controls dropped") << "m6"
                                      << QStringLiteral("a\vb\x01"
                                                        "c\x1b"
                                                        "d\te")
                                      << QByteArray("<body mid=\"m6\">abcd\te</body>") << "abcd\te";
    // Lone high and low surrogates and the non-characters U+FFFE and U+FFFF are all removed,
    // leaving "xy".
    QTest::newRow("lone surrogates and non-characters dropped")
        << "m7" << QStringLiteral("x") + QChar(0xD800) + QChar(0xFFFE) + QChar(0xFFFF) + QChar(0xDC00) + "y"
        << QByteArray("<body mid=\"m7\">xy</body>") << "xy";
    // A body made only of dropped characters counts as empty, so no body element is written.
    QTest::newRow("nothing left writes no body") << "m8" << QStringLiteral("\v\a") << QByteArray() << "";
}

void TestStanza::writeBody()
{
    QFETCH(QString, id);
    QFETCH(QString, body);
    QFETCH(QByteArray, expected);
    QFETCH(QString, text);

    XmppMessage message(QString(), QStringLiteral("v1@visitor.test"), body);
    message.setId(id);
    message.setType(QXmppMessage::Chat);
    // A map entry and a thread give the ordering checks below something to compare against.
    message.setAttribute("content", "normal");
    message.setThread(QStringLiteral("t1"));
    // Asking for a receipt makes the library invent an id when there is none.
    message.setReceiptRequested(!id.isEmpty());

    const QByteArray xml = written(message);
    QVERIFY2(wellFormed(xml), xml.constData());
    // The no-body rows: not only the element but any "mid" is absent.
    if (expected.isEmpty()) {
        QVERIFY(!xml.contains("<body"));
        QVERIFY(!xml.contains("mid="));
        QVERIFY(!wireBody(xml).present);
    } else {
        // The exact bytes must appear, which proves the body text is written without further
        // escaping.
        QVERIFY2(xml.contains(expected), xml.constData());
        const WireBody wire = wireBody(xml);
        QVERIFY(wire.present);
        QVERIFY(wire.hasMid);
        QCOMPARE(wire.mid, id);
        QCOMPARE(wire.text, text);
    }
    // Body between subject and thread, the library's elements after the thread.
    QVERIFY(xml.indexOf("<thread>t1</thread>") > xml.indexOf("</body>"));
    // The receipt request exists only when an id was set, so only then can its place be checked.
    if (!id.isEmpty())
        QVERIFY(xml.indexOf("<request") > xml.indexOf("</thread>"));
    QCOMPARE(libraryParsed(xml).body(), text);
    QCOMPARE(libraryParsed(xml).isReceiptRequested(), !id.isEmpty());
}

void TestStanza::libraryElements_data()
{
    QTest::addColumn<QStringList>("features");

    // One row per feature checks each library element on its own before the combined rows.
    const QStringList single{
        "receiptRequest", "receipt",   "chatState", "delay",     "legacyDelay", "subject", "thread", "error",
        "xhtml",          "attention", "markable",  "marker",    "invitation",  "hints",   "ids",    "oob",
        "carbonsPrivate", "spoiler",   "addresses", "extension", "body"};
    for (const QString& feature : single)
        QTest::newRow(qPrintable(feature)) << QStringList{feature};
    QStringList all = single;
    // "legacyDelay" replaces the whole message, so in the full list it would discard the features
    // set before it. It is left out here and placed first in its own combined row.
    all.removeAll("legacyDelay");
    QTest::newRow("all together") << all;
    QTest::newRow("legacy delay with receipt and body")
        << QStringList{"legacyDelay", "receiptRequest", "body", "subject", "thread"};
}

void TestStanza::libraryElements()
{
    QFETCH(QStringList, features);

    QXmppMessage library(QString(), QStringLiteral("v1@visitor.test"));
    library.setId(QStringLiteral("m1"));
    library.setType(QXmppMessage::Chat);
    for (const QString& feature : features) {
        // applyFeature can only QFAIL itself, so the failure is checked here to stop the test.
        applyFeature(library, feature);
        if (QTest::currentTestFailed())
            return;
    }

    XmppMessage ours;
    // Assigning through the base-class reference copies only the library part, leaving this
    // object's attribute map empty.
    static_cast<QXmppMessage&>(ours) = library;

    // With an empty map, the only difference from the library is the body's "mid".
    QByteArray expected = written(library);
    // Only a plain "<body>" tag matches. The XHTML body carries an xmlns and does not, so it keeps
    // the library's form.
    expected.replace("<body>", "<body mid=\"" + library.id().toUtf8() + "\">");
    const QByteArray xml = written(ours);
    // Byte-exact: apart from the mid, XmppMessage must write the library's elements in the same
    // order and form.
    QCOMPARE(xml, expected);

    // And the library reads back what it wrote itself.
    const QXmppMessage back = libraryParsed(xml);
    // Parsing the library's own bytes gives the values to compare with; both sides go through the
    // same parser.
    const QXmppMessage reference = libraryParsed(written(library));
    QCOMPARE(back.body(), reference.body());
    QCOMPARE(back.subject(), reference.subject());
    QCOMPARE(back.thread(), reference.thread());
    QCOMPARE(back.parentThread(), reference.parentThread());
    QCOMPARE(back.isReceiptRequested(), reference.isReceiptRequested());
    QCOMPARE(back.receiptId(), reference.receiptId());
    QCOMPARE(back.state(), reference.state());
    QCOMPARE(back.stamp(), reference.stamp());
    QCOMPARE(back.xhtml(), reference.xhtml());
    QCOMPARE(back.isAttentionRequested(), reference.isAttentionRequested());
    QCOMPARE(back.isMarkable(), reference.isMarkable());
    QCOMPARE(back.marker(), reference.marker());
    QCOMPARE(back.markedId(), reference.markedId());
    QCOMPARE(back.mucInvitationJid(), reference.mucInvitationJid());
    QCOMPARE(back.extensions().size(), reference.extensions().size());
    QCOMPARE(back.extendedAddresses().size(), reference.extendedAddresses().size());
    // As ints: without an error the library keeps -1, outside the enum.
    QCOMPARE(int(back.error().condition()), int(reference.error().condition()));
    QCOMPARE(back.error().text(), reference.error().text());
    QCOMPARE(back.originId(), reference.originId());
    QCOMPARE(back.replaceId(), reference.replaceId());
    QCOMPARE(back.hasHint(QXmppMessage::NoStore), reference.hasHint(QXmppMessage::NoStore));
}

// A QXmlStreamWriter on a QString has no device, and toXml must still produce a complete message.
// The escaped body and the library's XHTML and receipt elements are written as with a device.
void TestStanza::writerWithoutDevice()
{
    XmppMessage message(QString(), QStringLiteral("v1@visitor.test"), QStringLiteral("a &amp; b"));
    message.setId(QStringLiteral("m1"));
    message.setAttribute("content", "normal");
    message.setXhtml(QStringLiteral("<p>x</p>"));
    message.setReceiptRequested(true);

    QString text;
    QXmlStreamWriter writer(&text);
    message.toXml(&writer);
    const QByteArray xml = text.toUtf8();
    QVERIFY2(wellFormed(xml), xml.constData());
    QCOMPARE(wireAttributes(xml),
             (QStringList{"id", "m1", "to", "v1@visitor.test", "type", "chat", "content", "normal"}));
    QCOMPARE(wireBody(xml).text, QStringLiteral("a & b"));
    QCOMPARE(wireBody(xml).mid, QStringLiteral("m1"));
    QCOMPARE(libraryParsed(xml).xhtml(), QStringLiteral("<p>x</p>"));
    QVERIFY(libraryParsed(xml).isReceiptRequested());
}

void TestStanza::robustness_data()
{
    QTest::addColumn<QByteArray>("xml");
    // attributeCount is how many entries the map should hold after the parse.
    QTest::addColumn<int>("attributeCount");

    // A one-mebibyte run used both as an attribute value and as body text.
    const QByteArray huge(1 << 20, 'x');
    QTest::newRow("bare element") << QByteArray("<message/>") << 0;
    QTest::newRow("no body") << QByteArray("<message id='1' content='typing'/>") << 2;
    QTest::newRow("empty attributes") << QByteArray("<message id='' to='' type='' content=''/>") << 4;
    // An unknown type value still lands in the map as one entry.
    QTest::newRow("unknown type") << QByteArray("<message type='bogus'><body>x</body></message>") << 1;
    QTest::newRow("huge attribute value")
        << QByteArray("<message id='h' content='" + huge + "'><body>" + huge + "</body></message>") << 2;
    QTest::newRow("many attributes") << [] {
        QByteArray xml = "<message";
        for (int i = 0; i < 500; ++i)
            xml += " a" + QByteArray::number(i) + "='" + QByteArray::number(i) + "'";
        return xml + "/>";
    }() << 500;
    // Unknown and nested children add nothing to the map; only the message's "id" counts, not the
    // body's "mid" or "extra".
    QTest::newRow("unknown children")
        << QByteArray("<message id='u'><foo xmlns='urn:a'><bar/>text</foo><body mid='zz' extra='1'>"
                      "<b>nested</b>tail</body><baz/></message>")
        << 1;
    QTest::newRow("deep nesting") << [] {
        QByteArray xml = "<message id='d'>";
        for (int i = 0; i < 200; ++i)
            xml += "<n xmlns='urn:n'>";
        for (int i = 0; i < 200; ++i)
            xml += "</n>";
        return xml + "</message>";
    }() << 1;
    // Malformed delay, state, receipt, thread and subject children must neither break the parse
    // nor add map entries.
    QTest::newRow("odd delay and state")
        << QByteArray("<message><delay xmlns='urn:xmpp:delay' stamp='not a date'/>"
                      "<composing xmlns='http://jabber.org/protocol/chatstates'>x</composing>"
                      "<received xmlns='urn:xmpp:receipts'/><thread/><subject/></message>")
        << 0;
    // Two entries: "v:content" and "xml:lang"; the xmlns:v declaration is not counted.
    QTest::newRow("namespaced attributes")
        << QByteArray("<message xmlns:v='urn:v' v:content='x' xml:lang='de'/>") << 2;
}

void TestStanza::robustness()
{
    QFETCH(QByteArray, xml);
    QFETCH(int, attributeCount);

    XmppMessage message = parsed(xml);
    QCOMPARE(message.attributeNames().size(), attributeCount);
    message.parse(QDomElement()); // a null element is ignored, too
    const QByteArray out = written(message);
    QVERIFY(out.startsWith("<message"));

    // A stanza of our own with the same custom attributes stays well-formed.
    XmppMessage own(QString(), QStringLiteral("v1@visitor.test"), message.body().toHtmlEscaped());
    own.setId(QStringLiteral("o1"));
    for (const QString& name : message.attributeNames()) {
        // Standard names are set by other means. A prefixed name would need its namespace declared
        // on the element to be well-formed, so it is left out too.
        if (!QStringList{"id", "to", "from", "xml:lang"}.contains(name) && !name.contains(':'))
            own.setAttribute(name, message.attribute(name));
    }
    const QByteArray ownXml = written(own);
    QVERIFY(wellFormed(ownXml));
    const XmppMessage back = parsed(ownXml);
    QCOMPARE(back.body(), message.body());
    // Empty values are not written, as writeAttributes_data shows, so only non-empty ones can be
    // compared after parsing.
    for (const QString& name : own.attributeNames()) {
        if (!own.attribute(name).isEmpty())
            QCOMPARE(back.attribute(name), own.attribute(name));
    }
}

void TestStanza::throughServer()
{
    // Registered so that QXmppMessage values can travel as signal arguments to the spies and
    // across queued connections.
    qRegisterMetaType<QXmppMessage>();
    const quint16 port = freeLoopbackPort();
    // The test treats zero as no free port found.
    QVERIFY(port != 0);

    Checker checker;
    QXmppLogger serverLogger;
    // SignalLogging turns each log entry into a message signal. Kept entries of type
    // ReceivedMessage are the raw XML the server read from the clients.
    serverLogger.setLoggingType(QXmppLogger::SignalLogging);
    QStringList serverReceived;
    connect(&serverLogger, &QXmppLogger::message, this,
            [&](QXmppLogger::MessageType type, const QString& text) {
                if (type == QXmppLogger::ReceivedMessage)
                    serverReceived << text;
            });
    QXmppServer server;
    server.setDomain(domain);
    server.setPasswordChecker(&checker);
    server.setLogger(&serverLogger);
    QVERIFY(server.listenForClients(QHostAddress::LocalHost, port));

    // One connected client: its extension, its logger, and the raw XML it received. The lambdas
    // keep references to it, so it must live until the test ends.
    struct Party
    {
        QXmppClient client;
        XmppMessageExtension* extension = new XmppMessageExtension;
        QXmppLogger logger;
        QStringList received;
    };
    auto connectParty = [&](Party& party, const QString& user) {
        // Inserted at index 0, which puts the extension first in the client's list, as checked
        // right after connecting.
        party.client.insertExtension(0, party.extension);
        party.logger.setLoggingType(QXmppLogger::SignalLogging);
        party.client.setLogger(&party.logger);
        connect(&party.logger, &QXmppLogger::message, this,
                [&party](QXmppLogger::MessageType type, const QString& text) {
                    if (type == QXmppLogger::ReceivedMessage)
                        party.received << text;
                });
        QXmppConfiguration config;
        config.setHost(QStringLiteral("127.0.0.1"));
        config.setPort(port);
        config.setDomain(domain);
        config.setUser(user);
        config.setPassword(QStringLiteral("secret"));
        config.setResource(QStringLiteral("Vantorell"));
        // Plain TCP on loopback. With no reconnection, a failed login shows up as the connection
        // wait timing out.
        config.setStreamSecurityMode(QXmppConfiguration::TLSDisabled);
        config.setAutoReconnectionEnabled(false);
        party.client.connectToServer(config);
    };

    Party op, peer;
    connectParty(op, QStringLiteral("op"));
    connectParty(peer, QStringLiteral("peer"));
    // Connected, not only authenticated: a message to a resource not bound yet is dropped by
    // the server (seen on a loaded machine).
    QTRY_VERIFY_WITH_TIMEOUT(op.client.isConnected() && peer.client.isConnected(), 30000);
    QCOMPARE(peer.client.extensions().first(), peer.extension);

    QSignalSpy ourSpy(peer.extension, &XmppMessageExtension::messageReceived);
    QSignalSpy librarySpy(&peer.client, &QXmppClient::messageReceived);
    QSignalSpy opLibrarySpy(&op.client, &QXmppClient::messageReceived);

    XmppMessage message(QString(), QStringLiteral("peer@vantorell.test/Vantorell"),
                        QStringLiteral("fish &amp; chips &lt;3"));
    message.setId(QStringLiteral("0f0e2b1c-1d2e-4f50-8a9b-000000000001"));
    message.setType(QXmppMessage::Chat);
    message.setAttribute("time", "08:15:00");
    message.setAttribute("store", "true");
    message.setAttribute("displayName", "Op &amp; Co");
    message.setAttribute("content", "normal");
    message.setReceiptRequested(true);
    // Dropping the stream set-up logged so far leaves only traffic from this send onward to
    // search.
    serverReceived.clear();
    // Through the base class reference, as the library's client takes it.
    QVERIFY(op.client.sendPacket(static_cast<const QXmppStanza&>(message)));

    // (a) On the wire, as the server got it: the attributes in order, body with "mid".
    QByteArray wire;
    // Log chunks are joined because one stanza can be logged in several pieces. The loop polls
    // until a complete message element has arrived.
    QTRY_VERIFY_WITH_TIMEOUT(!(wire = messageElementIn(serverReceived.join(QString()))).isEmpty(), 30000);
    QVERIFY2(wellFormed(wire), wire.constData());
    // Standard attributes first, then the map sorted by name. The display name, stored escaped, is
    // escaped again on the wire, so a reader sees "Op &amp; Co".
    QCOMPARE(wireAttributes(wire), (QStringList{"id", message.id(), "to", "peer@vantorell.test/Vantorell",
                                                "type", "chat", "content", "normal", "displayName",
                                                "Op &amp; Co", "store", "true", "time", "08:15:00"}));
    const WireBody body = wireBody(wire);
    QCOMPARE(body.mid, message.id());
    QCOMPARE(body.text, QStringLiteral("fish & chips <3"));

    // (b) At the peer: our hook got it with the map intact, the library's signal did not fire.
    QTRY_COMPARE_WITH_TIMEOUT(ourSpy.count(), 1, 30000);
    // The first argument of the first emission is the received XmppMessage.
    const XmppMessage got = ourSpy.first().first().value<XmppMessage>();
    QCOMPARE(got.attribute("content"), QStringLiteral("normal"));
    QCOMPARE(got.attribute("displayName"), QStringLiteral("Op &amp; Co"));
    QCOMPARE(got.attribute("store"), QStringLiteral("true"));
    QCOMPARE(got.attribute("time"), QStringLiteral("08:15:00"));
    QCOMPARE(got.attribute("type"), QStringLiteral("chat"));
    QCOMPARE(got.attribute("id"), message.id());
    QCOMPARE(got.from(), QStringLiteral("op@vantorell.test/Vantorell"));
    // "from" and "to" are in the map as well, and "from" holds op's full JID even though the
    // sender set none, so the server stamped it on the way.
    QCOMPARE(got.attributeNames(),
             (QStringList{"content", "displayName", "from", "id", "store", "time", "to", "type"}));
    QCOMPARE(got.body(), QStringLiteral("fish & chips <3"));
    QCOMPARE(got.type(), QXmppMessage::Chat);
    QVERIFY(got.isReceiptRequested());
    // The body element reaches the peer with its "mid", so the server forwards it unchanged.
    const QByteArray atPeer = messageElementIn(peer.received.join(QString()));
    QCOMPARE(wireBody(atPeer).mid, message.id());

    // A message the other way also reaches only our hook.
    QSignalSpy opSpy(op.extension, &XmppMessageExtension::messageReceived);
    XmppMessage reply(QString(), QStringLiteral("op@vantorell.test/Vantorell"), QStringLiteral("ok"));
    reply.setId(QStringLiteral("r1"));
    reply.setAttribute("content", "typing");
    // Sent without the explicit cast, in the other direction, with only a "content" entry in the
    // map.
    QVERIFY(peer.client.sendPacket(reply));
    QTRY_COMPARE_WITH_TIMEOUT(opSpy.count(), 1, 30000);
    QCOMPARE(opSpy.first().first().value<XmppMessage>().attribute("content"), QStringLiteral("typing"));

    // Neither client's own messageReceived fired, so each extension took its message before the
    // library's handling.
    QCOMPARE(librarySpy.count(), 0);
    QCOMPARE(opLibrarySpy.count(), 0);

    op.client.disconnectFromServer();
    peer.client.disconnectFromServer();
    server.close();
}

// Generates main, which runs every private slot of TestStanza.
QTEST_MAIN(TestStanza)
#include "tst_stanza.moc"
