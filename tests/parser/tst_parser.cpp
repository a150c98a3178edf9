/*
 * Checks how NotificationParser turns live chat stanzas, history query results and operator lists
 * into notification and Operator objects. chatXml wraps attributes and children in a chat message
 * from the visitor to the operator, and messageFrom parses that into an XmppMessage. iqFrom and
 * historyItem build history or operator query results. initTestCase puts the chat domain and the
 * file-server bases into the environment before any test parses, and the parser reads them from
 * there. Each record returned has no parent and belongs to the test, which frees it through
 * unique_ptr or History.
 */
#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/Xmpp/XmppMessage.h"
#include "support/Xml.h"

#include <QDomDocument>
#include <QJsonDocument>
#include <QXmppIq.h>
#include <QtTest>

#include <memory>

namespace {

// File servers on loopback; the parser reads them from the endpoints.
const QString dataFiles = QStringLiteral("http://127.0.0.1:8601");
// Ends with a slash where dataFiles does not; fileLinks has rows under both bases.
const QString mediaFiles = QStringLiteral("http://127.0.0.1:8602/");

// Its domain is the visitors' one, so the parser gives it the identifier v123 and marks messages
// from it as incoming.
const QString visitor = QStringLiteral("v123@visitor.chat.example/web");
const QString operatorAddress = QStringLiteral("alice@chat.example/Vantorell");

XmppMessage messageFrom(const QString& xml)
{
    XmppMessage message;
    message.parse(TestXml::dom(xml));
    return message;
}

// A chat message from the visitor to the operator with the given attributes and children.
QString chatXml(const QString& attributes, const QString& children)
{
    // Fixes the id as m1 and the type as chat. The attributes go into the start tag and the
    // children into the element as given, without escaping, so callers must pass ready-made XML.
    return QStringLiteral(
               "<message xmlns='jabber:client' id='m1' type='chat' from='%1' to='%2' %3>%4</message>")
        .arg(visitor, operatorAddress, attributes, children);
}

// Escapes the text, so a body such as a < b & c reaches the parser unchanged once the XML is read.
QString bodyXml(const QString& text)
{
    return QStringLiteral("<body>%1</body>").arg(text.toHtmlEscaped());
}

// Returns a heap iq that the caller owns and wraps in unique_ptr. The query namespace defaults to
// the history one; the operator tests pass their own.
QXmppIq* iqFrom(const QString& queryChildren, const QString& xmlns = QStringLiteral("consultant:history"))
{
    const QString xml =
        QStringLiteral(
            "<iq xmlns='jabber:client' id='q1' type='result' to='%1'><query xmlns='%2'>%3</query></iq>")
            .arg(operatorAddress, xmlns, queryChildren);
    auto* iq = new QXmppIq;
    iq->parse(TestXml::dom(xml));
    return iq;
}

// Uses a fixed display name and time and gives the body a mid of h- followed by the text's hash,
// which is why historyItems expects ids starting with h-. extra goes into the message's start tag
// and children after the body, both unescaped.
QString historyItem(const QString& from, const QString& to, const QString& text,
                    const QString& extra = QString(), const QString& children = QString())
{
    return QStringLiteral(
               "<message type='chat' from='%1' to='%2' displayName='Anna' time='2026-03-01 14:05:09' "
               "%3><body mid='h-%4'>%5</body>%6</message>")
        .arg(from, to, extra, QString::number(qHash(text)), text.toHtmlEscaped(), children);
}

// Owns what parseHistory returns: the destructor deletes each record, then the unique_ptr deletes
// the vector. A null pointer is skipped.
struct History
{
    std::unique_ptr<QVector<BaseNotification*>> records;
    ~History()
    {
        if (records)
            qDeleteAll(*records);
    }
};

// Gives the dynamic class name of a record, or an empty string for no record, so rows write the
// expected kind as a class name and "no record" as empty.
QString kindOf(const QObject* record)
{
    return record ? QString::fromLatin1(record->metaObject()->className()) : "";
}

} // namespace

class TestParser : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void contentKinds_data();
    void contentKinds();
    void receiptAndCorrection_data();
    void receiptAndCorrection();
    void prefixes_data();
    void prefixes();
    void textCarriesDisplayName();
    void fileLinks_data();
    void fileLinks();
    void desktopCommands_data();
    void desktopCommands();
    void direction_data();
    void direction();
    void idsAndTime();

    void historyItems_data();
    void historyItems();
    void historyOrderAndOffset();
    void historyKeepsTheNewest_data();
    void historyKeepsTheNewest();
    void historyWithoutQuery();

    void operators_data();
    void operators();
    void operatorFields();
    void emptyOperatorList();

private:
    // A single parser serves every test and every row.
    NotificationParser parser;
};

// Runs before the first parse, so every test reads these endpoints from the environment.
void TestParser::initTestCase()
{
    // The visitors are those on "visitor." and the chat domain.
    qputenv("VANTORELL_CHAT_DOMAIN", "chat.example");
    qputenv("VANTORELL_DATA_FILES", dataFiles.toUtf8());
    qputenv("VANTORELL_MEDIA_FILES", mediaFiles.toUtf8());
}

// Each row gives the content attribute, the body text, the expected class name and the text or
// data it should carry; an empty kind means no record at all.
void TestParser::contentKinds_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("payload");

    QTest::newRow("no content") << ""
                                << "Hello"
                                << "TextNotification"
                                << "Hello";
    QTest::newRow("empty content") << "content=''"
                                   << "Hello"
                                   << "TextNotification"
                                   << "Hello";
    QTest::newRow("normal") << "content='normal'"
                            << "Hello"
                            << "TextNotification"
                            << "Hello";
    QTest::newRow("partial") << "content='partial'"
                             << "Hel"
                             << "TypingNotification"
                             << "Hel";
    QTest::newRow("partial empty") << "content='partial'"
                                   << ""
                                   << "TypingNotification"
                                   << "";
    QTest::newRow("cobrowse") << "content='cobrowse'"
                              << "{\"dom\":1}"
                              << "CobrowseNotification"
                              << "{\"dom\":1}";
    QTest::newRow("command") << "content='command'"
                             << "scroll 10"
                             << "CobrowseNotification"
                             << "scroll 10";
    QTest::newRow("mouse") << "content='mouse'"
                           << "10,20"
                           << "MouseNotification"
                           << "10,20";
    // A mouse body keeps its leading :r, which in a plain message would yield no record, so
    // content is checked before prefixes are.
    QTest::newRow("mouse keeps prefix") << "content='mouse'"
                                        << ":r x"
                                        << "MouseNotification"
                                        << ":r x";
    // The payload is empty only because contentKinds compares no DesktopCommand field;
    // desktopCommands covers those.
    QTest::newRow("desktopcommand") << "content='desktopcommand'"
                                    << "{}"
                                    << "DesktopCommand"
                                    << "";
    QTest::newRow("own typing notice") << "content='typing'"
                                       << "start"
                                       << ""
                                       << "";
    // Content values match case-sensitively: Normal is unknown and gives no record, like typing
    // and whatever.
    QTest::newRow("capital Normal") << "content='Normal'"
                                    << "Hello"
                                    << ""
                                    << "";
    QTest::newRow("unknown") << "content='whatever'"
                             << "Hello"
                             << ""
                             << "";
    // A body element, even an empty one, is enough for a text record; the nothing-at-all row in
    // receiptAndCorrection has no body and gets none.
    QTest::newRow("empty chat body") << ""
                                     << ""
                                     << "TextNotification"
                                     << "";
}

void TestParser::contentKinds()
{
    QFETCH(QString, attributes);
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(QString, payload);

    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml(attributes, bodyXml(body)))));
    QCOMPARE(kindOf(record.get()), kind);
    if (!record)
        return;
    // The record has no parent, so this unique_ptr is its only owner.
    QCOMPARE(record->parent(), nullptr);
    if (auto* text = qobject_cast<TextNotification*>(record.get()))
        QCOMPARE(text->text, payload);
    if (auto* typing = qobject_cast<TypingNotification*>(record.get()))
        QCOMPARE(typing->text, payload);
    if (auto* cobrowse = qobject_cast<CobrowseNotification*>(record.get()))
        QCOMPARE(cobrowse->data, payload);
    if (auto* mouse = qobject_cast<MouseNotification*>(record.get()))
        QCOMPARE(mouse->data, payload);
}

// The rows fix the order of the checks: a receipt beats a correction and a prefix, a correction
// beats a prefix, and partial content beats a receipt.
void TestParser::receiptAndCorrection_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("baseId");
    QTest::addColumn<QString>("text");

    const QString receipt = QStringLiteral("<received xmlns='urn:xmpp:receipts' id='r-7'/>");
    const QString serviceReplace = QStringLiteral("<replace id='old-1'/>");
    const QString standardReplace =
        QStringLiteral("<replace xmlns='urn:xmpp:message-correct:0' id='old-2'/>");

    QTest::newRow("receipt") << "" << receipt << "ConfirmNotification"
                             << "r-7"
                             << "";
    QTest::newRow("receipt over replace")
        << "content='normal'" << bodyXml("fixed") + serviceReplace + receipt << "ConfirmNotification"
        << "r-7"
        << "";
    QTest::newRow("receipt over prefix") << "" << bodyXml(":r bob") + receipt << "ConfirmNotification"
                                         << "r-7"
                                         << "";
    QTest::newRow("service replace") << "" << bodyXml("fixed") + serviceReplace << "ReplaceNotification"
                                     << "old-1"
                                     << "fixed";
    QTest::newRow("standard replace") << "" << bodyXml("fixed") + standardReplace << "ReplaceNotification"
                                      << "old-2"
                                      << "fixed";
    // Only the first replace child counts, even when it comes after an unrelated element, so
    // baseId is a and not b.
    QTest::newRow("first replace wins") << "" << bodyXml("fixed") + "<x/><replace id='a'/><replace id='b'/>"
                                        << "ReplaceNotification"
                                        << "a"
                                        << "fixed";
    // The correction keeps the body whole, prefix included, although a plain message with this
    // body would give no record.
    QTest::newRow("replace over prefix") << "" << bodyXml(":r bob") + serviceReplace << "ReplaceNotification"
                                         << "old-1"
                                         << ":r bob";
    // An unknown child next to a body changes nothing, and the message reads as plain text.
    QTest::newRow("other extension only")
        << "" << bodyXml("hello") + "<visitor><jid>v@visitor.x</jid></visitor>"
        << "TextNotification"
        << ""
        << "hello";
    // What ordinary clients send between messages, passed on by a real server: no chat.
    QTest::newRow("chat state without body") << ""
                                             << "<composing xmlns='http://jabber.org/protocol/chatstates'/>"
                                             << ""
                                             << ""
                                             << "";
    QTest::newRow("chat state without body, content normal")
        << "content='normal'"
        << "<active xmlns='http://jabber.org/protocol/chatstates'/>"
        << ""
        << ""
        << "";
    QTest::newRow("unknown extension without body") << ""
                                                    << "<x xmlns='urn:example'/>"
                                                    << ""
                                                    << ""
                                                    << "";
    QTest::newRow("nothing at all") << ""
                                    << ""
                                    << ""
                                    << ""
                                    << "";
    // Content partial is read before the receipt, so this is a typing preview carrying the body
    // text and not a confirmation.
    QTest::newRow("receipt on typing preview is a preview")
        << "content='partial'" << bodyXml("ty") + receipt << "TypingNotification"
        << ""
        << "ty";
}

// Only the class that turns up is checked; baseId is the id attribute of the receipt or of the
// replace child.
void TestParser::receiptAndCorrection()
{
    QFETCH(QString, attributes);
    QFETCH(QString, children);
    QFETCH(QString, kind);
    QFETCH(QString, baseId);
    QFETCH(QString, text);

    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml(attributes, children))));
    QCOMPARE(kindOf(record.get()), kind);
    if (auto* confirm = qobject_cast<ConfirmNotification*>(record.get()))
        QCOMPARE(confirm->baseId, baseId);
    if (auto* replace = qobject_cast<ReplaceNotification*>(record.get())) {
        QCOMPARE(replace->baseId, baseId);
        QCOMPARE(replace->text, text);
    }
    if (auto* chat = qobject_cast<TextNotification*>(record.get()))
        QCOMPARE(chat->text, text);
}

void TestParser::prefixes_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("message");
    // type is compared only for redirect rows; 0 fills the column for the others.
    QTest::addColumn<int>("type");

    QTest::newRow("redirect order") << ":r bob"
                                    << ""
                                    << ""
                                    << "" << 0;
    QTest::newRow("supervising") << "###supervising### data"
                                 << ""
                                 << ""
                                 << "" << 0;
    // Seize takes the word after the prefix as the login and drops the rest of the body.
    QTest::newRow("seize with words") << ":seize bob took it over"
                                      << "SeizeNotification"
                                      << "bob"
                                      << "" << 0;
    QTest::newRow("seize login alone") << ":seize bob"
                                       << "SeizeNotification"
                                       << "bob"
                                       << "" << 0;
    // Without a blank after :seize there is no prefix, and the body stays as text.
    QTest::newRow("seize without blank is text") << ":seize"
                                                 << "TextNotification"
                                                 << ""
                                                 << "" << 0;
    // The word after redirect becomes the login, and everything after the next blank becomes the
    // message.
    QTest::newRow("notify with message") << ":notify redirect bob please help"
                                         << "RedirectNotification"
                                         << "bob"
                                         << "please help" << int(RedirectNotification::Notify);
    QTest::newRow("notify login alone") << ":notify redirect bob"
                                        << "RedirectNotification"
                                        << "bob"
                                        << "" << int(RedirectNotification::Notify);
    QTest::newRow("fail") << ":fail redirect bob"
                          << "RedirectNotification"
                          << "bob"
                          << "" << int(RedirectNotification::Fail);
    // The trailing blank leaves the message empty, not a single blank.
    QTest::newRow("ok trailing blank") << ":ok redirect bob "
                                       << "RedirectNotification"
                                       << "bob"
                                       << "" << int(RedirectNotification::Ok);
    // The prefix is taken by its length, so no blank is needed between redirect and the login.
    QTest::newRow("ok without blank") << ":ok redirectbob"
                                      << "RedirectNotification"
                                      << "bob"
                                      << "" << int(RedirectNotification::Ok);
    QTest::newRow("prefix not at start") << "see :seize bob"
                                         << "TextNotification"
                                         << ""
                                         << "" << 0;
    // Prefixes match case-sensitively and only at the very start of the body, as this row and the
    // one above show.
    QTest::newRow("prefix case") << ":Seize bob"
                                 << "TextNotification"
                                 << ""
                                 << "" << 0;
    QTest::newRow("r without blank is text") << ":rb"
                                             << "TextNotification"
                                             << ""
                                             << "" << 0;
}

// The message carries a display name, yet seize and redirect records must leave operatorName
// empty; text rows keep the body unchanged.
void TestParser::prefixes()
{
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(QString, login);
    QFETCH(QString, message);
    QFETCH(int, type);

    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml("displayName='Bob B.'", bodyXml(body)))));
    QCOMPARE(kindOf(record.get()), kind);
    if (auto* seize = qobject_cast<SeizeNotification*>(record.get())) {
        QCOMPARE(seize->login, login);
        QCOMPARE(seize->operatorName, QString());
    }
    if (auto* redirect = qobject_cast<RedirectNotification*>(record.get())) {
        QCOMPARE(redirect->login, login);
        QCOMPARE(redirect->message, message);
        QCOMPARE(int(redirect->type), type);
        QCOMPARE(redirect->operatorName, QString());
    }
    if (auto* chat = qobject_cast<TextNotification*>(record.get()))
        QCOMPARE(chat->text, body);
}

void TestParser::textCarriesDisplayName()
{
    // Both the attribute and the body are escaped in the XML, and the record must carry the
    // unescaped forms.
    std::unique_ptr<BaseNotification> record(parser.MessageToNotification(
        messageFrom(chatXml("displayName='Anna &amp; Co'", bodyXml("a < b & c")))));
    auto* chat = qobject_cast<TextNotification*>(record.get());
    QVERIFY(chat);
    QCOMPARE(chat->text, QStringLiteral("a < b & c"));
    QCOMPARE(chat->operatorName, QStringLiteral("Anna & Co"));
}

// A link gives a file record only when it starts, in the same case, with the data or media base
// and the base is followed by nothing, a slash or a question mark. The file name is whatever
// follows the last slash: for the bare data base that is host and port, and with a query after the
// base it is host, port and query.
void TestParser::fileLinks_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("fileName");

    QTest::newRow("data server") << dataFiles + "/f/abc/report.pdf"
                                 << "FileNotification"
                                 << "report.pdf";
    QTest::newRow("media server") << "http://127.0.0.1:8602/img/cat.png"
                                  << "FileNotification"
                                  << "cat.png";
    QTest::newRow("ends with slash") << dataFiles + "/f/abc/"
                                     << "FileNotification"
                                     << "";
    QTest::newRow("base alone") << dataFiles << "FileNotification"
                                << "127.0.0.1:8601";
    QTest::newRow("query after base") << dataFiles + "?f=a"
                                      << "FileNotification"
                                      << "127.0.0.1:8601?f=a";
    // The data server is also accepted over https.
    QTest::newRow("data server over TLS") << "https://127.0.0.1:8601/f/abc/report.pdf"
                                         << "FileNotification"
                                         << "report.pdf";
    QTest::newRow("case differs") << "HTTP://127.0.0.1:8601/f/a.txt"
                                  << "TextNotification"
                                  << "";
    QTest::newRow("not at start") << "see " + dataFiles + "/f/a.txt"
                                  << "TextNotification"
                                  << "";
    QTest::newRow("longer host") << dataFiles + "0/f/a.txt"
                                 << "TextNotification"
                                 << "";
    QTest::newRow("host as prefix of another") << "http://127.0.0.1:8601.example/a.txt"
                                               << "TextNotification"
                                               << "";
    QTest::newRow("other server") << "http://127.0.0.1:8603/a.txt"
                                  << "TextNotification"
                                  << "";
}

// A live file record keeps the whole body as its url and fills in no size and no operator name,
// even though the message has a display name.
void TestParser::fileLinks()
{
    QFETCH(QString, body);
    QFETCH(QString, kind);
    QFETCH(QString, fileName);

    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml("displayName='Anna'", bodyXml(body)))));
    QCOMPARE(kindOf(record.get()), kind);
    if (auto* file = qobject_cast<FileNotification*>(record.get())) {
        QCOMPARE(file->url, body);
        QCOMPARE(file->fileName, fileName);
        QCOMPARE(file->fileSize, QString());
        QCOMPARE(file->operatorName, QString());
        QCOMPARE(file->vid, QStringLiteral("v123"));
    }

    // The history reads links by the same rule.
    std::unique_ptr<QXmppIq> iq(iqFrom(historyItem(visitor, operatorAddress, body)));
    // Offset 0 leaves the time as it is; History frees the records and the vector.
    History history{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(iq.get(), 0))};
    QCOMPARE(history.records->size(), 1);
    QCOMPARE(kindOf(history.records->at(0)), kind);
}

// value is a JSON string whose content becomes document when it parses to an array or object, and
// rawValue otherwise. A value that is not a string sets neither. A body that is not a JSON object
// still gives a DesktopCommand with every field empty.
void TestParser::desktopCommands_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("document");
    QTest::addColumn<QString>("rawValue");

    QTest::newRow("array value") << R"({"type":"GetInvitationHistory","value":"[{\"id\":\"1\"}]"})"
                                 << "GetInvitationHistory" << QByteArray(R"([{"id":"1"}])") << "";
    QTest::newRow("object value") << R"({"type":"invitationShown","value":"{\"text\":\"Hi\"}"})"
                                  << "invitationShown" << QByteArray(R"({"text":"Hi"})") << "";
    QTest::newRow("plain text value") << R"({"type":"invitationAccepted","value":"inv-42"})"
                                      << "invitationAccepted" << QByteArray() << "inv-42";
    // A quoted scalar parses, but not to an array or object, so rawValue keeps it with its quotes.
    QTest::newRow("quoted scalar value") << R"({"type":"t","value":"\"x\""})"
                                         << "t" << QByteArray() << "\"x\"";
    QTest::newRow("broken JSON value") << R"({"type":"t","value":"[1,"})"
                                       << "t" << QByteArray() << "[1,";
    QTest::newRow("number value") << R"({"type":"t","value":5})"
                                  << "t" << QByteArray() << "";
    QTest::newRow("object, not text") << R"({"type":"t","value":{"a":1}})"
                                      << "t" << QByteArray() << "";
    QTest::newRow("no value") << R"({"type":"t"})"
                              << "t" << QByteArray() << "";
    // A type that is not a string is left empty, while the value is still read.
    QTest::newRow("type not text") << R"({"type":7,"value":"v"})"
                                   << "" << QByteArray() << "v";
    QTest::newRow("not JSON") << "hello there"
                              << "" << QByteArray() << "";
    QTest::newRow("JSON array body") << R"(["type","value"])"
                                     << "" << QByteArray() << "";
    QTest::newRow("empty body") << ""
                                << "" << QByteArray() << "";
    QTest::newRow("unicode") << QString::fromUtf8(R"({"type":"тип","value":"знач"})")
                             << QString::fromUtf8("тип") << QByteArray() << QString::fromUtf8("знач");
}

void TestParser::desktopCommands()
{
    QFETCH(QString, body);
    QFETCH(QString, type);
    QFETCH(QByteArray, document);
    QFETCH(QString, rawValue);

    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml("content='desktopcommand'", bodyXml(body)))));
    auto* command = qobject_cast<DesktopCommand*>(record.get());
    QVERIFY(command);
    QCOMPARE(command->type, type);
    // A null document is expected exactly when the row gives no bytes; otherwise the document is
    // compared in compact form.
    QCOMPARE(command->document.isNull(), document.isEmpty());
    if (!document.isEmpty())
        QCOMPARE(command->document.toJson(QJsonDocument::Compact), document);
    QCOMPARE(command->rawValue, rawValue);
}

// The same fields read from a live message and from a history item.
void TestParser::direction_data()
{
    QTest::addColumn<bool>("history");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("incoming");
    QTest::addColumn<bool>("operatorToOperator");
    QTest::addColumn<QString>("vid");
    QTest::addColumn<QString>("operatorLogin");
    QTest::addColumn<QString>("fromOperator");
    QTest::addColumn<QString>("toOperator");

    // vid is the visitor's node in lower case and operatorLogin is the other side's node. Between
    // operators, live messages leave both empty, and fromOperator and toOperator name the two
    // nodes instead.
    QTest::newRow("live, from visitor") << false << visitor << operatorAddress << true << false << "v123"
                                        << "alice"
                                        << ""
                                        << "";
    QTest::newRow("live, to visitor") << false << operatorAddress << visitor << false << false << "v123"
                                      << "alice"
                                      << ""
                                      << "";
    QTest::newRow("live, between operators")
        << false << "bob@chat.example/Vantorell" << operatorAddress << false << true << ""
        << ""
        << "bob"
        << "alice";
    // One visitor however the address is spelt: its identifier is the node in lower case.
    QTest::newRow("live, visitors' domain in capitals")
        << false << "V9@Visitor.Chat.Example/web" << operatorAddress << true << false << "v9"
        << "alice"
        << ""
        << "";
    QTest::newRow("live, to a visitor in capitals")
        << false << operatorAddress << "V9@VISITOR.CHAT.EXAMPLE/Web" << false << false << "v9"
        << "alice"
        << ""
        << "";
    // An account may name its resource as it likes; only the domain says who is a visitor.
    QTest::newRow("live, visitor mark in the resource")
        << false << "mallory@chat.example/x@visitor.evil" << operatorAddress << false << true << ""
        << ""
        << "mallory"
        << "alice";
    // The node is taken up to the first @, and the domain is not the visitors', so v123 here is an
    // operator's login and not a visitor.
    QTest::newRow("live, visitor's login with the mark in the resource")
        << false << "v123@chat.example/x@visitor" << operatorAddress << false << true << ""
        << ""
        << "v123"
        << "alice";
    QTest::newRow("live, to a visitor mark in the resource")
        << false << operatorAddress << "bob@chat.example/x@visitor.chat.example" << false << true << ""
        << ""
        << "alice"
        << "bob";
    // A domain of just visitor is not the visitors' domain, so this is between operators.
    QTest::newRow("live, bare visitor mark")
        << false << "v9@visitor" << operatorAddress << false << true << ""
        << ""
        << "v9"
        << "alice";
    // The domain must equal the visitors' domain; one that merely starts with it does not count.
    QTest::newRow("live, another domain under the visitors'")
        << false << "v9@visitor.chat.example.evil/web" << operatorAddress << false << true << ""
        << ""
        << "v9"
        << "alice";
    QTest::newRow("live, the visitors' domain alone")
        << false << "visitor.chat.example" << operatorAddress << false << true << ""
        << ""
        << "visitor.chat.example"
        << "alice";
    // With no @, the whole address stands for the login.
    QTest::newRow("live, addresses without at") << false << "bob"
                                                << "alice" << false << true << ""
                                                << ""
                                                << "bob"
                                                << "alice";
    QTest::newRow("history, from visitor") << true << visitor << operatorAddress << true << false << "v123"
                                           << "alice"
                                           << ""
                                           << "";
    QTest::newRow("history, to visitor") << true << operatorAddress << visitor << false << false << "v123"
                                         << "alice"
                                         << ""
                                         << "";
    QTest::newRow("history, from a visitor in capitals")
        << true << "V123@VISITOR.CHAT.EXAMPLE" << operatorAddress << true << false << "v123"
        << "alice"
        << ""
        << "";
    // History items between operators carry a fixed string of asterisks as operatorLogin, where
    // live messages leave it empty.
    QTest::newRow("history, between operators")
        << true << "bob@chat.example" << operatorAddress << false << true << ""
        << "*****"
        << "bob"
        << "alice";
    QTest::newRow("history, visitor mark in the resource")
        << true << "mallory@chat.example/x@visitor.chat.example" << operatorAddress << false << true << ""
        << "*****"
        << "mallory"
        << "alice";
}

void TestParser::direction()
{
    QFETCH(bool, history);
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(bool, incoming);
    QFETCH(bool, operatorToOperator);
    QFETCH(QString, vid);
    QFETCH(QString, operatorLogin);
    QFETCH(QString, fromOperator);
    QFETCH(QString, toOperator);

    // Live messages go through MessageToNotification and history items through parseHistory; from
    // there on both must carry the same fields.
    std::unique_ptr<BaseNotification> record;
    if (history) {
        std::unique_ptr<QXmppIq> iq(iqFrom(historyItem(from, to, QStringLiteral("hello"))));
        std::unique_ptr<QVector<BaseNotification*>> records(parser.parseHistory(iq.get(), 0));
        QCOMPARE(records->size(), 1);
        // Takes the record out of the vector, so record owns it and the vector's unique_ptr frees
        // only the vector.
        record.reset(records->takeFirst());
    } else {
        const QString xml =
            QStringLiteral("<message xmlns='jabber:client' id='m1' type='chat' from='%1' to='%2'>"
                           "<body>hi</body></message>")
                .arg(from, to);
        record.reset(parser.MessageToNotification(messageFrom(xml)));
    }
    QVERIFY(record);
    // from and to are kept exactly as they are in the stanza, capitals and resource included.
    QCOMPARE(record->from, from);
    QCOMPARE(record->to, to);
    QCOMPARE(record->incoming, incoming);
    QCOMPARE(record->operatorToOperator, operatorToOperator);
    QCOMPARE(record->vid, vid);
    QCOMPARE(record->operatorLogin, operatorLogin);
    QCOMPARE(record->fromOperator, fromOperator);
    QCOMPARE(record->toOperator, toOperator);
}

// The id comes from the stanza's id attribute. The time attribute, a date, a blank, then the clock
// time, is read as local time.
void TestParser::idsAndTime()
{
    std::unique_ptr<BaseNotification> record(
        parser.MessageToNotification(messageFrom(chatXml("time='2026-03-01 14:05:09'", bodyXml("hi")))));
    QVERIFY(record);
    QCOMPARE(record->id, QStringLiteral("m1"));
    QCOMPARE(record->time, QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9), Qt::LocalTime));

    // No attribute, free text, the form with T, and month 13 each leave the time null, but a
    // record is still made.
    for (const QString& bad : {QString(), QStringLiteral("yesterday"), QStringLiteral("2026-03-01T14:05:09"),
                               QStringLiteral("2026-13-01 14:05:09")}) {
        // A null entry means the message has no time attribute at all.
        const QString attribute = bad.isNull() ? QString() : QStringLiteral("time='%1'").arg(bad);
        std::unique_ptr<BaseNotification> other(
            parser.MessageToNotification(messageFrom(chatXml(attribute, bodyXml("hi")))));
        QVERIFY(other);
        QVERIFY2(other->time.isNull(), qPrintable(bad));
    }

    // Every kind gets the stanza's addresses, id and time.
    std::unique_ptr<BaseNotification> typing(parser.MessageToNotification(
        messageFrom(chatXml("content='partial' time='2026-03-01 00:00:01'", bodyXml("h")))));
    QVERIFY(typing);
    QCOMPARE(typing->id, QStringLiteral("m1"));
    QCOMPARE(typing->vid, QStringLiteral("v123"));
    QCOMPARE(typing->time.time(), QTime(0, 0, 1));
}

// In the history, items starting with :r, :seize, :fail, :ok or the supervising marker are dropped
// whatever follows, even :seizers or :okay, where a live :seize with a login would be a seize
// record. Only :notify survives, as a redirect. Contents command, mouse and cobrowse drop an item
// too, while partial and desktopcommand read as plain text.
void TestParser::historyItems_data()
{
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("kind");

    auto item = [](const QString& text, const QString& extra = QString(),
                   const QString& children = QString()) {
        return historyItem(visitor, operatorAddress, text, extra, children);
    };
    QTest::newRow("text") << item("hello") << "TextNotification";
    QTest::newRow("no content") << item("hello") << "TextNotification";
    QTest::newRow("redirect order") << item(":r bob") << "";
    QTest::newRow("seize without blank") << item(":seize") << "";
    QTest::newRow("seize") << item(":seize bob") << "";
    QTest::newRow("seizer") << item(":seizers") << "";
    QTest::newRow("fail") << item(":fail") << "";
    QTest::newRow("fail redirect") << item(":fail redirect bob") << "";
    QTest::newRow("ok") << item(":ok") << "";
    QTest::newRow("okay") << item(":okay") << "";
    QTest::newRow("supervising") << item("###supervising###") << "";
    QTest::newRow("notify") << item(":notify redirect bob hi") << "RedirectNotification";
    QTest::newRow("replace child") << item("fixed", QString(), "<replace id='old'/>")
                                   << "ReplaceNotification";
    // The prefix check comes before the replace child, so this correction is dropped.
    QTest::newRow("skip before replace") << item(":ok", QString(), "<replace id='old'/>") << "";
    QTest::newRow("file") << item(dataFiles + "/f/a.txt") << "FileNotification";
    QTest::newRow("content command") << item("x", "content='command'") << "";
    QTest::newRow("content mouse") << item("x", "content='mouse'") << "";
    QTest::newRow("content cobrowse") << item("x", "content='cobrowse'") << "";
    QTest::newRow("content partial is text") << item("x", "content='partial'") << "TextNotification";
    QTest::newRow("content desktopcommand is text")
        << item("{}", "content='desktopcommand'") << "TextNotification";
    // The prefix drops the item even under content partial.
    QTest::newRow("content partial seize skipped") << item(":seize bob", "content='partial'") << "";
    QTest::newRow("empty body") << item("") << "";
    // Written by hand: a message with no body, and an element that is not a message.
    QTest::newRow("no body") << "<message from='v1@visitor.x' to='a@x'/>"
                             << "";
    QTest::newRow("not a message") << "<note from='v1@visitor.x'><body>hi</body></note>"
                                   << "";
}

void TestParser::historyItems()
{
    QFETCH(QString, item);
    QFETCH(QString, kind);

    std::unique_ptr<QXmppIq> iq(iqFrom(item));
    History history{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(iq.get(), 0))};
    QVERIFY(history.records);
    // Each row expects exactly one record or none.
    QCOMPARE(history.records->size(), kind.isEmpty() ? 0 : 1);
    if (kind.isEmpty())
        return;
    BaseNotification* record = history.records->at(0);
    QCOMPARE(kindOf(record), kind);
    QCOMPARE(record->parent(), nullptr);
    // Every kind gets the display name in the history.
    QCOMPARE(record->operatorName, QStringLiteral("Anna"));
    // The id comes from the body's mid attribute, which historyItem starts with h-.
    QVERIFY(record->id.startsWith(QLatin1String("h-")));
    if (auto* redirect = qobject_cast<RedirectNotification*>(record)) {
        QCOMPARE(redirect->type, RedirectNotification::Notify);
        QCOMPARE(redirect->login, QStringLiteral("bob"));
        QCOMPARE(redirect->message, QStringLiteral("hi"));
    }
    if (auto* replace = qobject_cast<ReplaceNotification*>(record)) {
        QCOMPARE(replace->baseId, QStringLiteral("old"));
        QCOMPARE(replace->text, QStringLiteral("fixed"));
    }
}

// Items keep document order although the second is older than the first. The offset is added in
// seconds to each readable time: 10:00:00 plus 90 gives 10:01:30, and minus 30 gives 09:59:30. An
// unreadable time stays null.
void TestParser::historyOrderAndOffset()
{
    const QString items =
        QStringLiteral(
            "<message from='%1' to='%2' time='2026-03-01 10:00:00'><body mid='a'>one</body></message>"
            "<message from='%2' to='%1' time='2026-03-01 09:00:00'><body mid='b'>two</body></message>"
            "<message from='%1' to='%2' time='bad'><body mid='c'>three</body></message>")
            .arg(visitor, operatorAddress);
    std::unique_ptr<QXmppIq> iq(iqFrom(items));
    History history{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(iq.get(), 90))};
    QCOMPARE(history.records->size(), 3);
    const QStringList ids{"a", "b", "c"};
    const QStringList texts{"one", "two", "three"};
    for (int i = 0; i < 3; ++i) {
        auto* chat = qobject_cast<TextNotification*>(history.records->at(i));
        QVERIFY(chat);
        QCOMPARE(chat->id, ids.at(i));
        QCOMPARE(chat->text, texts.at(i));
    }
    QCOMPARE(history.records->at(0)->time, QDateTime(QDate(2026, 3, 1), QTime(10, 1, 30), Qt::LocalTime));
    QCOMPARE(history.records->at(1)->time, QDateTime(QDate(2026, 3, 1), QTime(9, 1, 30), Qt::LocalTime));
    QVERIFY(history.records->at(2)->time.isNull());

    // The same iq, parsed a second time, gives the items again.
    History negative{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(iq.get(), -30))};
    QCOMPARE(negative.records->at(0)->time, QDateTime(QDate(2026, 3, 1), QTime(9, 59, 30), Qt::LocalTime));
}

// Only the newest seven items that show are kept. When every third item from m0 on becomes a :r
// order, which the history drops, twelve items leave m1, m2, m4, m5, m7, m8, m10 and m11, and the
// oldest of those, m1, goes.
void TestParser::historyKeepsTheNewest_data()
{
    QTest::addColumn<int>("items");
    QTest::addColumn<int>("skipped"); // items the transcript never shows, every third one
    QTest::addColumn<QStringList>("kept");

    QTest::newRow("as many as asked") << 7 << 0 << QStringList{"m0", "m1", "m2", "m3", "m4", "m5", "m6"};
    QTest::newRow("one more") << 8 << 0 << QStringList{"m1", "m2", "m3", "m4", "m5", "m6", "m7"};
    QTest::newRow("a hundred thousand")
        << 100000 << 0 << QStringList{"m99993", "m99994", "m99995", "m99996", "m99997", "m99998", "m99999"};
    QTest::newRow("the newest that show")
        << 12 << 1 << QStringList{"m2", "m4", "m5", "m7", "m8", "m10", "m11"};
}

void TestParser::historyKeepsTheNewest()
{
    QFETCH(int, items);
    QFETCH(int, skipped);
    QFETCH(QStringList, kept);

    // Oldest first, as the service lists the last items.
    QString xml;
    for (int i = 0; i < items; ++i) {
        // skipped acts as a flag: any nonzero value turns items 0, 3, 6 and so on into a redirect
        // order.
        const QString text =
            skipped && i % 3 == 0 ? QStringLiteral(":r x") : QStringLiteral("text %1").arg(i);
        // The first arg fills %1 and %2, then i fills %3 and the text fills %4.
        xml +=
            QStringLiteral(
                "<message from='%1' to='%2' time='2026-03-01 10:00:00'><body mid='m%3'>%4</body></message>")
                .arg(visitor, operatorAddress)
                .arg(i)
                .arg(text);
    }
    std::unique_ptr<QXmppIq> iq(iqFrom(xml));
    History history{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(iq.get(), 0))};
    QStringList ids;
    for (BaseNotification* record : qAsConst(*history.records))
        ids << record->id;
    QCOMPARE(ids, kept);
    // Pins the limit that the expected lists assume.
    QCOMPARE(NotificationParser::historyLimit, 7);
}

// An iq without a query and a null iq each give an allocated, empty list, not a null pointer.
void TestParser::historyWithoutQuery()
{
    QXmppIq empty;
    History none{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(&empty, 0))};
    QVERIFY(none.records);
    QVERIFY(none.records->isEmpty());
    History null{std::unique_ptr<QVector<BaseNotification*>>(parser.parseHistory(nullptr, 0))};
    QVERIFY(null.records->isEmpty());
    std::unique_ptr<QVector<Operator*>> operators(parser.parseOperators(&empty));
    QVERIFY(operators->isEmpty());
}

// A missing onDesktop means true, and only exactly false turns it off. departments is split at
// single blanks and each part read as a decimal int, or 0 when unreadable. So an empty or missing
// list gives {0}, two blanks add a 0, 0x10 gives 0 and -2 stays -2.
void TestParser::operators_data()
{
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("login");
    QTest::addColumn<bool>("isOnDesktop");
    QTest::addColumn<QVector<int>>("departments");

    QTest::newRow("plain") << "<login>alice</login><onDesktop>true</onDesktop><departments>3 7</departments>"
                           << "alice" << true << QVector<int>{3, 7};
    QTest::newRow("login lower-cased") << "<login>Alice.Smith</login>"
                                       << "alice.smith" << true << QVector<int>{0};
    QTest::newRow("no onDesktop") << "<login>a</login>"
                                  << "a" << true << QVector<int>{0};
    QTest::newRow("onDesktop false") << "<login>a</login><onDesktop>false</onDesktop>"
                                     << "a" << false << QVector<int>{0};
    QTest::newRow("onDesktop False") << "<login>a</login><onDesktop>False</onDesktop>"
                                     << "a" << true << QVector<int>{0};
    QTest::newRow("empty departments") << "<login>a</login><departments/>"
                                       << "a" << true << QVector<int>{0};
    QTest::newRow("two blanks") << "<login>a</login><departments>3  7</departments>"
                                << "a" << true << QVector<int>{3, 0, 7};
    QTest::newRow("not a number") << "<login>a</login><departments>3 x 0x10 -2</departments>"
                                  << "a" << true << QVector<int>{3, 0, 0, -2};
    // Without a login the operator is still listed, with an empty login.
    QTest::newRow("no login") << "<displayName>N</displayName>"
                              << "" << true << QVector<int>{0};
}

void TestParser::operators()
{
    QFETCH(QString, children);
    QFETCH(QString, login);
    QFETCH(bool, isOnDesktop);
    QFETCH(QVector<int>, departments);

    std::unique_ptr<QXmppIq> iq(iqFrom(QStringLiteral("<operator>%1</operator>").arg(children),
                                       QStringLiteral("consultant:operators")));
    std::unique_ptr<QVector<Operator*>> list(parser.parseOperators(iq.get()));
    QCOMPARE(list->size(), 1);
    // Each Operator has no parent; the test frees it, and frees the vector separately.
    std::unique_ptr<Operator> op(list->at(0));
    QCOMPARE(op->parent(), nullptr);
    QCOMPARE(op->login, login);
    QCOMPARE(op->isOnDesktop, isOnDesktop);
    QCOMPARE(op->departments, departments);
}

// Only operator elements are read, so other is skipped. Child order does not matter. status
// becomes state and displayName becomes name, and a missing displayName leaves name empty.
void TestParser::operatorFields()
{
    const QString items = QStringLiteral(
        "<operator><login>Bob</login><displayName>Bob B.</displayName><avatar>http://127.0.0.1/b.png</avatar>"
        "<status>online</status><description>Sales</description><onDesktop>false</onDesktop>"
        "<departments>1</departments></operator>"
        "<other><login>nobody</login></other>"
        "<operator><status>away</status><login>carol</login></operator>");
    std::unique_ptr<QXmppIq> iq(iqFrom(items, QStringLiteral("consultant:operators")));
    std::unique_ptr<QVector<Operator*>> list(parser.parseOperators(iq.get()));
    QCOMPARE(list->size(), 2);
    std::unique_ptr<Operator> bob(list->at(0));
    std::unique_ptr<Operator> carol(list->at(1));
    QCOMPARE(bob->login, QStringLiteral("bob"));
    QCOMPARE(bob->name, QStringLiteral("Bob B."));
    QCOMPARE(bob->avatar, QStringLiteral("http://127.0.0.1/b.png"));
    QCOMPARE(bob->state, QStringLiteral("online"));
    QCOMPARE(bob->description, QStringLiteral("Sales"));
    QCOMPARE(bob->isOnDesktop, false);
    QCOMPARE(bob->departments, QVector<int>{1});
    QCOMPARE(carol->login, QStringLiteral("carol"));
    QCOMPARE(carol->state, QStringLiteral("away"));
    QCOMPARE(carol->name, QString());
}

// An empty query gives an allocated, empty list.
void TestParser::emptyOperatorList()
{
    std::unique_ptr<QXmppIq> iq(iqFrom(QString(), QStringLiteral("consultant:operators")));
    std::unique_ptr<QVector<Operator*>> list(parser.parseOperators(iq.get()));
    QVERIFY(list);
    QVERIFY(list->isEmpty());
}

QTEST_GUILESS_MAIN(TestParser)
#include "tst_parser.moc"
