// The protocol's building blocks on their own: the wire form of every query, the reading of
// every reply, visitor records and list differences, the outgoing message stanzas and the
// invitation records of desktop commands.

#include "Base/Endpoints.h"
#include "Network/BodyEscaping.h"
#include "Network/InvitationRecords.h"
#include "Network/Notifications/DesktopCommand.h"
#include "Network/Notifications/InvitationNotification.h"
#include "Network/OutgoingMessages.h"
#include "Network/QuickResponse.h"
#include "Network/ServiceQueries.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "support/Xml.h"

#include <QDomDocument>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QXmlStreamWriter>
#include <QXmppElement.h>
#include <QXmppIq.h>
#include <QtTest>

#include <memory>

namespace {

// Serializes a stanza to its XML text, the form that the wire-form comparisons match against.
QString xmlOf(const QXmppStanza& stanza)
{
    return QString::fromUtf8(TestXml::written(stanza));
}

// Parses an XML string into an IQ stanza, so replies can be written as literal text.
QXmppIq iqOf(const QString& xml)
{
    QXmppIq iq;
    iq.parse(TestXml::dom(xml));
    return iq;
}

// The `query` element of a reply written as XML.
QXmppElement queryOf(const QString& innerXml, const char* ns = "consultant:visitorlistdiff")
{
    // Wraps the inner XML in a result IQ whose query has namespace ns, the visitor list difference
    // by default.
    const QXmppIq iq = iqOf(
        QStringLiteral("<iq xmlns='jabber:client' type='result' id='1'><query xmlns='%1'>%2</query></iq>")
            .arg(QString::fromLatin1(ns), innerXml));
    // value(0) gives a default element when there are no extensions, so the caller always gets an
    // element back.
    return iq.extensions().value(0);
}

QXmppElement visitorOf(const QString& innerXml)
{
    // Places the record inside a difference query, where the service nests visitor records.
    return queryOf(QStringLiteral("<visitor>%1</visitor>").arg(innerXml))
        .firstChildElement(QStringLiteral("visitor"));
}

// Lower-case hexadecimal in 8-4-4-4-12 groups, anchored at both ends; the message id checks match
// against it.
const QRegularExpression
    uuidForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

} // namespace

// Registered so these types can travel in QTest data columns and be read back by QFETCH.
Q_DECLARE_METATYPE(QXmppIq)
Q_DECLARE_METATYPE(ServiceQueries::SavedResponse)

class TestProtocol : public QObject
{
    Q_OBJECT

private slots:
    void queryWireForm_data();
    void queryWireForm();
    void generatedIdsDiffer();
    void saveQuickResponses_data();
    void saveQuickResponses();

    void replyKind_data();
    void replyKind();
    void initReply_data();
    void initReply();
    void seizeReply_data();
    void seizeReply();
    void quickResponseReply();
    void quickResponseShortText_data();
    void quickResponseShortText();
    void quickResponseWithoutResponses();

    void visitorConversion_data();
    void visitorConversion();
    void visitorMissingElements();
    void difference();
    void differenceKeysAddressesWithoutCase();
    void differenceMalformed_data();
    void differenceMalformed();

    void escape_data();
    void escape();
    void loopbackHost_data();
    void loopbackHost();
    void chatMessageWireForm();
    void chatMessageWithoutReceiptOrName();
    void typingAndInvitation();
    void desktopCommandBody();
    void plainMessages();

    void invitationRecords_data();
    void invitationRecords();
};

void TestProtocol::queryWireForm_data()
{
    QTest::addColumn<QXmppIq>("iq");
    QTest::addColumn<QString>("expected"); // with ID for a generated id
    QTest::newRow("init")
        << ServiceQueries::init()
        << "<iq id=\"ID\" type=\"get\"><query xmlns=\"consultant:init\"><version>1</version></query></iq>";
    // history uses the given address as its id instead of a generated one, and asks for 7 entries.
    QTest::newRow("history") << ServiceQueries::history(QStringLiteral("abc"))
                             << "<iq id=\"abc\" type=\"get\"><query xmlns=\"consultant:history\" jid=\"abc\" "
                                "limit=\"7\"/></iq>";
    QTest::newRow("operators")
        << ServiceQueries::operatorList()
        << "<iq id=\"ID\" type=\"get\"><query xmlns=\"consultant:operatorlist\"/></iq>";
    QTest::newRow("seize") << ServiceQueries::seizeVisitor(QStringLiteral("v1@visitor.chat.test"),
                                                           QStringLiteral("bob"))
                           << "<iq id=\"ID\" to=\"v1@chat.test\" type=\"get\"><query "
                              "xmlns=\"consultant:seizevisitor\">bob</query></iq>";
    QTest::newRow("seize, every visitor. removed")
        << ServiceQueries::seizeVisitor(QStringLiteral("visitor.v@visitor.x"), QStringLiteral("b"))
        << "<iq id=\"ID\" to=\"v@x\" type=\"get\"><query xmlns=\"consultant:seizevisitor\">b</query></iq>";
    QTest::newRow("visitor info") << ServiceQueries::visitorInfo(QStringLiteral("v1@visitor.chat.test"))
                                  << "<iq id=\"ID\" to=\"v1@chat.test\" type=\"get\"><query "
                                     "xmlns=\"consultant:visitorinfo\">v1@visitor.chat.test</query></iq>";
    QTest::newRow("quick responses") << ServiceQueries::quickResponses(QStringLiteral("anna"))
                                     << "<iq id=\"ID\" type=\"get\"><query "
                                        "xmlns=\"consultant:quickresponse\">anna</query></iq>";
    QTest::newRow("visitor list")
        << ServiceQueries::visitorListDifference(QStringLiteral("42"))
        << "<iq id=\"ID\" type=\"get\"><query "
           "xmlns=\"consultant:visitorlistdiff\"><revision>42</revision></query></iq>";
    QTest::newRow("visitor list, first")
        << ServiceQueries::visitorListDifference(QStringLiteral("0"))
        << "<iq id=\"ID\" type=\"get\"><query "
           "xmlns=\"consultant:visitorlistdiff\"><revision>0</revision></query></iq>";
}

void TestProtocol::queryWireForm()
{
    QFETCH(QXmppIq, iq);
    QFETCH(QString, expected);
    QVERIFY(!iq.id().isEmpty());
    // The placeholder ID in the expected text is replaced by the generated id, so rows can be
    // written before the id exists.
    QCOMPARE(xmlOf(iq), QString(expected).replace(QLatin1String("\"ID\""),
                                                  QLatin1Char('"') + iq.id() + QLatin1Char('"')));
}

void TestProtocol::generatedIdsDiffer()
{
    // Two queries with the same argument still get different ids.
    QVERIFY(ServiceQueries::quickResponses(QStringLiteral("a")).id() !=
            ServiceQueries::quickResponses(QStringLiteral("a")).id());
}

void TestProtocol::saveQuickResponses_data()
{
    using ServiceQueries::SavedResponse;
    QTest::addColumn<QList<SavedResponse>>("responses");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<QString>("content");
    // With no responses and no deletions, both elements are still written, empty.
    QTest::newRow("nothing") << QList<SavedResponse>() << QStringList() << "<responses/><deleted/>";
    QTest::newRow("responses and deletions")
        << QList<SavedResponse>{{QStringLiteral("u1"),
                                 QStringLiteral("Hello & <bye>"),
                                 {QStringLiteral("a"), QStringLiteral("b")}},
                                {QStringLiteral("u2"), QStringLiteral("no tags"), {}}}
        << QStringList{QStringLiteral("d1"), QStringLiteral("d2")}
        << "<responses><response category=\"a,b\" usagecounter=\"0\" uuid=\"u1\">Hello &amp; "
           "&lt;bye&gt;</response>"
           "<response usagecounter=\"0\" uuid=\"u2\">no tags</response></responses>"
           "<deleted><response uuid=\"d1\"/><response uuid=\"d2\"/></deleted>";
}

void TestProtocol::saveQuickResponses()
{
    using ServiceQueries::SavedResponse;
    QFETCH(QList<SavedResponse>, responses);
    QFETCH(QStringList, deleted);
    QFETCH(QString, content);
    const QXmppIq iq = ServiceQueries::saveQuickResponses(responses, deleted);
    // Saving is a set query, while all the queries above are get queries.
    QCOMPARE(
        xmlOf(iq),
        QStringLiteral("<iq id=\"%1\" type=\"set\"><query xmlns=\"consultant:quickresponse\">%2</query></iq>")
            .arg(iq.id(), content));
}

void TestProtocol::replyKind_data()
{
    using K = ServiceReplies::Kind;
    QTest::addColumn<QString>("xml");
    QTest::addColumn<int>("kind");
    const auto reply = [](const char* ns) {
        return QStringLiteral("<iq xmlns='jabber:client' type='result' id='1'><query xmlns='%1'/></iq>")
            .arg(QLatin1String(ns));
    };
    // Error results are ignored, while get and set requests arriving from the other side count as
    // unsupported.
    QTest::newRow("error")
        << "<iq xmlns='jabber:client' type='error' id='1'><query xmlns='consultant:init'/></iq>"
        << int(K::Ignored);
    QTest::newRow("get")
        << "<iq xmlns='jabber:client' type='get' id='1'><query xmlns='consultant:init'/></iq>"
        << int(K::Unsupported);
    QTest::newRow("set")
        << "<iq xmlns='jabber:client' type='set' id='1'><query xmlns='consultant:init'/></iq>"
        << int(K::Unsupported);
    // A result without a child element is ignored rather than treated as unknown.
    QTest::newRow("no child") << "<iq xmlns='jabber:client' type='result' id='1'/>" << int(K::Ignored);
    QTest::newRow("diff") << reply("consultant:visitorlistdiff") << int(K::VisitorListDifference);
    QTest::newRow("init") << reply("consultant:init") << int(K::Init);
    QTest::newRow("history") << reply("consultant:history") << int(K::History);
    QTest::newRow("operators") << reply("consultant:operatorlist") << int(K::OperatorList);
    QTest::newRow("seize") << reply("consultant:seizevisitor") << int(K::Seize);
    QTest::newRow("info") << reply("consultant:visitorinfo") << int(K::VisitorInfo);
    QTest::newRow("responses") << reply("consultant:quickresponse") << int(K::QuickResponses);
    QTest::newRow("unknown") << reply("consultant:other") << int(K::Unknown);
    // Namespaces match case-sensitively, so Consultant:init is unknown.
    QTest::newRow("case matters") << reply("Consultant:init") << int(K::Unknown);
    QTest::newRow("no namespace") << "<iq xmlns='jabber:client' type='result' id='1'><query/></iq>"
                                  << int(K::Unknown);
}

void TestProtocol::replyKind()
{
    QFETCH(QString, xml);
    QFETCH(int, kind);
    QCOMPARE(int(ServiceReplies::kindOf(iqOf(xml))), kind);
}

void TestProtocol::initReply_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("displayName");
    QTest::addColumn<QDateTime>("serverTime");
    QTest::addColumn<int>("offset");
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 9));
    // The offset is the local time minus the server's: 14:05:09 - 14:03:39 = 90 s, and a server at
    // 14:06:09 gives -60.
    QTest::newRow("server 90 s behind")
        << "<displayName>Anna &amp; Co</displayName><time>2026-03-01 "
           "14:03:39</time><clientEmail>x</clientEmail>"
           "<visitorListInterval>30</visitorListInterval>"
        << "Anna & Co" << QDateTime(QDate(2026, 3, 1), QTime(14, 3, 39)) << 90;
    QTest::newRow("server ahead") << "<time>2026-03-01 14:06:09</time>"
                                  << "" << QDateTime(QDate(2026, 3, 1), QTime(14, 6, 9)) << -60;
    // A missing time, an unparsable one or one in another layout gives an invalid server time and
    // an offset of 0.
    QTest::newRow("no time") << "<displayName>A</displayName>"
                             << "A" << QDateTime() << 0;
    QTest::newRow("malformed time") << "<time>yesterday</time>"
                                    << "" << QDateTime() << 0;
    QTest::newRow("other format") << "<time>03/01/2026 14:03:39</time>"
                                  << "" << QDateTime() << 0;
    // A time that parses but lies far off is kept as read; its offset may be either the full
    // difference or 0, and initReply accepts both.
    QTest::newRow("centuries off") << "<time>1900-01-01 00:00:00</time>"
                                   << "" << QDateTime(QDate(1900, 1, 1), QTime(0, 0)) << 0;
}

void TestProtocol::initReply()
{
    QFETCH(QString, content);
    QFETCH(QString, displayName);
    QFETCH(QDateTime, serverTime);
    QFETCH(int, offset);
    // Fixed rather than taken from the clock, so every run computes the same offsets.
    const QDateTime now(QDate(2026, 3, 1), QTime(14, 5, 9));
    const ServiceReplies::Init init = ServiceReplies::readInit(queryOf(content, "consultant:init"), now);
    QCOMPARE(init.displayName, displayName);
    QCOMPARE(init.serverTime, serverTime);
    if (QByteArray(QTest::currentDataTag()) != "centuries off")
        QCOMPARE(init.timeOffset, offset);
    else
        QVERIFY(init.timeOffset == int(serverTime.secsTo(now)) || init.timeOffset == 0);
}

void TestProtocol::seizeReply_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("seized");
    // Only the exact text "ok" counts, so capitals or a trailing space fail.
    QTest::newRow("ok") << "ok" << true;
    QTest::newRow("capitals") << "OK" << false;
    QTest::newRow("blank") << "ok " << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("refused") << "busy" << false;
}

void TestProtocol::seizeReply()
{
    QFETCH(QString, text);
    QFETCH(bool, seized);
    const QXmppIq iq =
        iqOf(QStringLiteral("<iq xmlns='jabber:client' type='result' id='1' from='v7@chat.test/x'>"
                            "<query xmlns='consultant:seizevisitor'>%1</query></iq>")
                 .arg(text));
    QString vid = QStringLiteral("unchanged");
    QCOMPARE(ServiceReplies::readSeize(iq, &vid), seized);
    QCOMPARE(vid, seized ? QStringLiteral("v7") : QStringLiteral("unchanged"));
}

void TestProtocol::quickResponseReply()
{
    const QXmppElement query =
        queryOf(QStringLiteral("<responses><response uuid='u1' category='a,,b'>first</response>"
                               "<response uuid='u2'>no category</response>"
                               "<response uuid='u3' category=''>empty category</response>"
                               "<response uuid='u4' category='x'>&lt;b&gt; &amp;</response></responses>"),
                "consultant:quickresponse");
    // The caller owns the list and its items; the items have no parent and are freed with
    // qDeleteAll.
    std::unique_ptr<QList<QuickResponse*>> list(ServiceReplies::readQuickResponses(query));
    QVERIFY(list);
    QCOMPARE(list->size(), 4);
    const QStringList ids{list->at(0)->id, list->at(1)->id, list->at(2)->id, list->at(3)->id};
    QCOMPARE(ids, (QStringList{"u1", "u2", "u3", "u4"}));
    // Categories are split on commas, and empty pieces are kept.
    QCOMPARE(list->at(0)->tags, (QStringList{"a", "", "b"}));
    // A missing category and an empty one both give a list holding one empty string.
    QCOMPARE(list->at(1)->tags, QStringList{QString()});
    QCOMPARE(list->at(2)->tags, QStringList{QString()});
    // Entities in the text come back unescaped, because the XML parser resolves them.
    QCOMPARE(list->at(3)->text, QStringLiteral("<b> &"));
    for (QuickResponse* response : qAsConst(*list))
        QVERIFY(!response->parent());
    qDeleteAll(*list);
}

void TestProtocol::quickResponseShortText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shortText");
    // 69 characters stay whole; from 70 on, the short text is the first 40, three dots and the
    // last 26, 69 characters in all.
    const QString s69 = QString(69, QLatin1Char('x'));
    QTest::newRow("69") << s69 << s69;
    // Letters cycle through the alphabet so that the start and end pieces can be told apart.
    QString s70;
    for (int i = 0; i < 70; ++i)
        s70 += QChar(QLatin1Char('a' + i % 26));
    QTest::newRow("70") << s70 << s70.left(40) + "..." + s70.right(26);
    QString s100 = QString(100, QLatin1Char('y'));
    s100[5] = QLatin1Char('\n');
    s100[20] = QLatin1Char('\n');
    // Shortening comes before line feeds are dropped: both line feeds fall in the first 40,
    // leaving 38 y's before the dots, whereas dropping them first would leave 40.
    QTest::newRow("100 with two line feeds")
        << s100 << QString(s100.left(40) + "..." + s100.right(26)).remove('\n');
    QTest::newRow("short with line feed") << "abcd\nefghi"
                                          << "abcdefghi";
    // Only line feeds are removed; the carriage return stays.
    QTest::newRow("carriage return stays") << "a\r\nb"
                                           << "a\rb";
}

void TestProtocol::quickResponseShortText()
{
    QFETCH(QString, text);
    QFETCH(QString, shortText);
    // Escaped so the text survives being placed in the XML literal; the reader must give back the
    // original.
    QString escaped = text.toHtmlEscaped();
    const QXmppElement query =
        queryOf(QStringLiteral("<responses><response uuid='u'>%1</response></responses>").arg(escaped),
                "consultant:quickresponse");
    std::unique_ptr<QList<QuickResponse*>> list(ServiceReplies::readQuickResponses(query));
    QVERIFY(list && list->size() == 1);
    QCOMPARE(list->first()->text, text);
    QCOMPARE(list->first()->shortText, shortText);
    qDeleteAll(*list);
}

void TestProtocol::quickResponseWithoutResponses()
{
    // No responses element, or a response sitting outside one, gives a null list, while an empty
    // responses element gives an empty list that is not null.
    QVERIFY(!ServiceReplies::readQuickResponses(queryOf(QString(), "consultant:quickresponse")));
    QVERIFY(!ServiceReplies::readQuickResponses(
        queryOf(QStringLiteral("<response uuid='u'>loose</response>"), "consultant:quickresponse")));
    std::unique_ptr<QList<QuickResponse*>> empty(ServiceReplies::readQuickResponses(
        queryOf(QStringLiteral("<responses/>"), "consultant:quickresponse")));
    QVERIFY(empty);
    QVERIFY(empty->isEmpty());
}

void TestProtocol::visitorConversion_data()
{
    QTest::addColumn<QString>("element");
    QTest::addColumn<QString>("text"); // as XML text
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QVariant>("value");
    // Adds one row: the element to put in a visitor record, its XML text, the visitor field to
    // read and the value expected there.
    const auto row = [](const char* tag, const char* element, const char* text, const char* field,
                        QVariant value) {
        QTest::newRow(tag) << QString::fromLatin1(element) << QString::fromUtf8(text) << QByteArray(field)
                           << value;
    };
    row("browserName", "browserName", "Firefox", "browserName", QStringLiteral("Firefox"));
    row("browserType", "browserType", "Mobile", "browserType", QStringLiteral("Mobile"));
    row("browserVersion", "browserVersion", " 12.0 ", "browserVersion", QStringLiteral(" 12.0 "));
    // A blank or empty chatState falls back to browse; any other value is trimmed and keeps its
    // case.
    row("chatState only spaces", "chatState", "   ", "state", QStringLiteral("browse"));
    row("chatState empty", "chatState", "", "state", QStringLiteral("browse"));
    row("chatState word keeps case", "chatState", "  Chat ", "state", QStringLiteral("Chat"));
    row("city_en", "city_en", "Moscow", "cityEn", QStringLiteral("Moscow"));
    row("city_ru", "city_ru", "Москва", "city", QStringLiteral("Москва"));
    row("companyId", "companyId", "17", "companyId", QStringLiteral("17"));
    row("country_en", "country_en", "Russia", "countryEn", QStringLiteral("Russia"));
    row("country_ru", "country_ru", "Россия", "country", QStringLiteral("Россия"));
    // country_code and currentOperator are lower-cased but not trimmed, and browserVersion is left
    // alone; os is both trimmed and lower-cased.
    row("country_code lower, untrimmed", "country_code", " RU ", "countryCode", QStringLiteral(" ru "));
    row("currentOperator lower, untrimmed", "currentOperator", "Bob ", "currentOperator",
        QStringLiteral("bob "));
    row("currentPageTitle", "currentPageTitle", "Shop &amp; more", "currentPageTitle",
        QStringLiteral("Shop & more"));
    row("currentUrl", "currentUrl", "http://x/?a=1&amp;b=2", "currentUrl",
        QStringLiteral("http://x/?a=1&b=2"));
    row("customName", "customName", "Anna", "customName", QStringLiteral("Anna"));
    row("inviteState", "inviteState", "shown", "inviteState", QStringLiteral("shown"));
    row("ip", "ip", "10.1.2.3", "ip", QStringLiteral("10.1.2.3"));
    row("jid", "jid", "v1@visitor.chat.test", "jid", QStringLiteral("v1@visitor.chat.test"));
    row("operatorDisplayName", "operatorDisplayName", "Bob B", "operatorDisplayName",
        QStringLiteral("Bob B"));
    row("org", "org", "ACME", "organization", QStringLiteral("ACME"));
    row("os trimmed and lower", "os", "  Windows 7 ", "os", QStringLiteral("windows 7"));
    row("referrer", "referrer", "http://r/", "referrer", QStringLiteral("http://r/"));
    // timeOnSite is in seconds: 3725 is 1 h 2 min 5 s, and 90000 is past a day, so it wraps to
    // 90000 - 86400 = 3600, which is 1:00:00.
    row("timeOnSite", "timeOnSite", "3725", "timeOnSite", QTime(1, 2, 5));
    row("timeOnSite wraps", "timeOnSite", "90000", "timeOnSite", QTime(1, 0, 0));
    // Text that is not a number, empty text and values out of range all give 00:00.
    row("timeOnSite not a number", "timeOnSite", "12 min", "timeOnSite", QTime(0, 0));
    row("timeOnSite empty", "timeOnSite", "", "timeOnSite", QTime(0, 0));
    row("timeOnSite huge", "timeOnSite", "8640000000000000000", "timeOnSite", QTime(0, 0));
    row("timeOnSite beyond 64 bits", "timeOnSite", "99999999999999999999", "timeOnSite", QTime(0, 0));
    row("trigger", "trigger", "t1", "trigger", QStringLiteral("t1"));
    row("viewedPages", "viewedPages", "5", "viewedPages", QStringLiteral("5"));
    row("visits", "visits", "two", "visits", QStringLiteral("two"));
}

// Reads the plain members directly and every other field through the Qt property system by name.
static QVariant fieldOf(const Visitor& v, const QByteArray& field)
{
    if (field == "browserVersion")
        return v.browserVersion;
    if (field == "cityEn")
        return v.cityEn;
    if (field == "companyId")
        return v.companyId;
    if (field == "countryEn")
        return v.countryEn;
    if (field == "inviteState")
        return v.inviteState;
    if (field == "trigger")
        return v.trigger;
    return v.property(field.constData());
}

void TestProtocol::visitorConversion()
{
    QFETCH(QString, element);
    QFETCH(QString, text);
    QFETCH(QByteArray, field);
    QFETCH(QVariant, value);
    std::unique_ptr<Visitor> visitor(VisitorRecords::parseVisitor(
        visitorOf(QStringLiteral("<%1>%2</%1><other>x</other>").arg(element, text))));
    // Parsed visitors have no parent, so the unique_ptr alone owns each one.
    QVERIFY(!visitor->parent());
    QCOMPARE(fieldOf(*visitor, field), value);
}

void TestProtocol::visitorMissingElements()
{
    std::unique_ptr<Visitor> empty(VisitorRecords::parseVisitor(visitorOf(QString())));
    // With no elements at all, the state falls back to browse and time on site to 00:00.
    QCOMPARE(empty->state, QStringLiteral("browse"));
    QCOMPARE(empty->timeOnSite, QTime(0, 0));
    QVERIFY(empty->id.isEmpty() && empty->jid.isEmpty() && empty->os.isEmpty());
    QVERIFY(empty->customFields.isEmpty());

    std::unique_ptr<Visitor> noAt(
        VisitorRecords::parseVisitor(visitorOf(QStringLiteral("<jid>plain</jid>"))));
    // Without an @, the whole jid becomes the id.
    QCOMPARE(noAt->id, QStringLiteral("plain"));
    std::unique_ptr<Visitor> full(VisitorRecords::parseVisitor(
        visitorOf(QStringLiteral("<jid>v9@visitor.chat.test/web</jid><keywords>k</keywords>"
                                 "<name>n</name><jid>second@x</jid>"))));
    // The first jid decides, and a second jid element is ignored; the id is the node, while jid
    // keeps the resource.
    QCOMPARE(full->id, QStringLiteral("v9"));
    QCOMPARE(full->jid, QStringLiteral("v9@visitor.chat.test/web"));
    // Only the record's own elements are read.
    QVERIFY(full->keywords.isEmpty() && full->name.isEmpty());
}

void TestProtocol::difference()
{
    // Built to cover duplicates and stray elements: Order twice for v1, a non-visitor element, and
    // a second visitors element whose visitor must not be read.
    const QXmppElement query = queryOf(QStringLiteral(
        "<revision>1234567890123</revision><ids>v1,v2,v3</ids><visitors>"
        "<visitor><jid>v1@visitor.x</jid><keys><key><name>Order</name><value>17</value></key>"
        "<key><name>Phone</name><value>&lt;a href='tel:1'&gt;1&lt;/a&gt;</value></key>"
        "<key><name>Order</name><value>18</value></key></keys></visitor>"
        "<visitor><jid>v2@visitor.x</jid><keys><key><name>Order</name><value>3</value></key></keys></visitor>"
        "<visitor><jid>v3@visitor.x</jid></visitor>"
        "<notAVisitor/></visitors><visitors><visitor><jid>ignored@x</jid></visitor></visitors>"));
    const VisitorRecords::Difference d = VisitorRecords::readDifference(query);
    // A revision beyond 32 bits is kept whole.
    QCOMPARE(d.revision, 1234567890123LL);
    QCOMPARE(d.ids, (QStringList{"v1", "v2", "v3"}));
    QCOMPARE(d.visitors.size(), 3);
    QCOMPARE(d.visitors.at(0)->id, QStringLiteral("v1"));
    // When a name is given twice, the later value wins: 18, not 17.
    QCOMPARE(d.visitors.at(0)->customFields.value("Order"), QStringLiteral("18"));
    QCOMPARE(d.visitors.at(0)->customFields.value("Phone"), QStringLiteral("<a href='tel:1'>1</a>"));
    QCOMPARE(d.visitors.at(1)->customFields, (QHash<QString, QString>{{"Order", "3"}}));
    QVERIFY(d.visitors.at(2)->customFields.isEmpty());
    // Sorted because only the set of names is compared.
    QStringList names = d.customFields;
    names.sort();
    QCOMPARE(names, (QStringList{"Order", "Phone"}));
    // "Updated" counts the visitor records and "online" counts the ids.
    QCOMPARE(VisitorRecords::countsLine(d), QStringLiteral("3 visitors updated. 3 visitors online"));
    qDeleteAll(d.visitors);
}

void TestProtocol::differenceKeysAddressesWithoutCase()
{
    // The ids and the records' identifiers as the store keys them: nodes in lower case; the
    // address itself as the service sent it.
    const QXmppElement query =
        queryOf(QStringLiteral("<revision>2</revision><ids>V1,v2,Ab3</ids><visitors>"
                               "<visitor><jid>V1@VISITOR.LOCALHOST/Web</jid></visitor>"
                               "<visitor><jid>aB3@visitor.localhost</jid></visitor></visitors>"));
    const VisitorRecords::Difference d = VisitorRecords::readDifference(query);
    // Ids and record ids are lower-cased, while the jid keeps the case the service sent.
    QCOMPARE(d.ids, (QStringList{"v1", "v2", "ab3"}));
    QCOMPARE(d.visitors.size(), 2);
    QCOMPARE(d.visitors.at(0)->id, QStringLiteral("v1"));
    QCOMPARE(d.visitors.at(0)->jid, QStringLiteral("V1@VISITOR.LOCALHOST/Web"));
    QCOMPARE(d.visitors.at(1)->id, QStringLiteral("ab3"));
    std::unique_ptr<Visitor> single(
        VisitorRecords::parseVisitor(visitorOf(QStringLiteral("<jid>V1@Visitor.Localhost</jid>"))));
    QCOMPARE(single->id, QStringLiteral("v1"));
    qDeleteAll(d.visitors);
}

void TestProtocol::differenceMalformed_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<qlonglong>("revision");
    QTest::addColumn<QStringList>("ids");
    QTest::addColumn<int>("visitors");
    QTest::addColumn<QString>("line");
    // Absent or empty ids split into one empty string, yet the line reports 0 online, because
    // empty ids are not counted.
    QTest::newRow("empty reply") << "" << 0LL << QStringList{""} << 0
                                 << "0 visitors updated. 0 visitors online";
    QTest::newRow("empty ids") << "<revision>5</revision><ids></ids><visitors/>" << 5LL << QStringList{""}
                               << 0 << "0 visitors updated. 0 visitors online";
    QTest::newRow("ids element without content")
        << "<revision>5</revision><ids/><visitors/>" << 5LL << QStringList{""} << 0
        << "0 visitors updated. 0 visitors online";
    // "a,,b," splits into four pieces, two of them empty, so the line reports 2 online.
    QTest::newRow("doubled commas") << "<revision>5</revision><ids>a,,b,</ids>" << 5LL
                                    << QStringList{"a", "", "b", ""} << 0
                                    << "0 visitors updated. 2 visitors online";
    // A revision that does not parse as a whole 64-bit number becomes 0, while a negative one is
    // kept.
    QTest::newRow("revision not a number")
        << "<revision>12a</revision><ids>a</ids>" << 0LL << QStringList{"a"} << 0
        << "0 visitors updated. 1 visitors online";
    QTest::newRow("revision beyond 64 bits")
        << "<revision>99999999999999999999</revision>" << 0LL << QStringList{""} << 0
        << "0 visitors updated. 0 visitors online";
    QTest::newRow("negative revision") << "<revision>-3</revision>" << -3LL << QStringList{""} << 0
                                       << "0 visitors updated. 0 visitors online";
    // A visitor whose keys have no names still counts as updated.
    QTest::newRow("keys without names")
        << "<visitors><visitor><keys><key/><key><value>v</value></key></keys>"
           "</visitor></visitors>"
        << 0LL << QStringList{""} << 1 << "1 visitors updated. 0 visitors online";
}

void TestProtocol::differenceMalformed()
{
    QFETCH(QString, content);
    QFETCH(qlonglong, revision);
    QFETCH(QStringList, ids);
    QFETCH(int, visitors);
    QFETCH(QString, line);
    const VisitorRecords::Difference d = VisitorRecords::readDifference(queryOf(content));
    QCOMPARE(d.revision, revision);
    QCOMPARE(d.ids, ids);
    QCOMPARE(d.visitors.size(), visitors);
    QCOMPARE(VisitorRecords::countsLine(d), line);
    qDeleteAll(d.visitors);
}

void TestProtocol::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("escaped");
    QTest::newRow("all three") << "a < b & c > d"
                               << "a &lt; b &amp; c &gt; d";
    // Existing entities are escaped again, so unescape gives back the literal text.
    QTest::newRow("entity stays text") << "&lt;"
                                       << "&amp;lt;";
    QTest::newRow("every entity as text") << "&amp;&gt;&lt;&&"
                                          << "&amp;amp;&amp;gt;&amp;lt;&amp;&amp;";
    QTest::newRow("markup and text around it") << "<b>x</b> &rarr; ü"
                                               << "&lt;b&gt;x&lt;/b&gt; &amp;rarr; ü";
    // Only <, > and & change; quotes and non-ASCII letters pass through unchanged.
    QTest::newRow("quotes untouched") << "\"'"
                                      << "\"'";
    QTest::newRow("empty") << ""
                           << "";
}

void TestProtocol::escape()
{
    QFETCH(QString, text);
    QFETCH(QString, escaped);
    QCOMPARE(BodyEscaping::escape(text), escaped);
    // What the console reads back of a body it sent (an undelivered message) is the text.
    QCOMPARE(BodyEscaping::unescape(escaped), text);
}

void TestProtocol::loopbackHost_data()
{
    // Only a server on the own machine, named as such, may go without TLS.
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("loopback");
    QTest::newRow("127.0.0.1") << "127.0.0.1" << true;
    QTest::newRow("other 127 address") << "127.3.4.5" << true;
    QTest::newRow("::1") << "::1" << true;
    QTest::newRow("[::1]") << "[::1]" << true;
    QTest::newRow("localhost") << "localhost" << true;
    // Host names compare without case and may end in a dot.
    QTest::newRow("LOCALHOST.") << "LOCALHOST." << true;
    QTest::newRow("production server") << "chat.vantorell.com" << false;
    QTest::newRow("private address") << "10.0.0.1" << false;
    QTest::newRow("any address") << "0.0.0.0" << false;
    // Names that merely begin with localhost or a loopback address are not loopback.
    QTest::newRow("name under localhost's") << "localhost.example.com" << false;
    QTest::newRow("name that looks like an address") << "127.0.0.1.example.com" << false;
    QTest::newRow("empty") << "" << false;
}

void TestProtocol::loopbackHost()
{
    QFETCH(QString, host);
    QFETCH(bool, loopback);
    QCOMPARE(Endpoints::isLoopbackHost(host), loopback);
}

void TestProtocol::chatMessageWireForm()
{
    // Taken before the message is built, so its stamp can be checked to lie within 2 s of this
    // time.
    const QDateTime before = QDateTime::currentDateTime();
    const XmppMessage message =
        OutgoingMessages::chatMessage(QStringLiteral("v1@visitor.chat.test"), QStringLiteral("a < b & c > d"),
                                      QStringLiteral("Normal"), true, QStringLiteral("Anna & Co"), true);
    // Message ids are UUIDs in the lower-case 8-4-4-4-12 form.
    QVERIFY(uuidForm.match(message.id()).hasMatch());
    const QString xml = xmlOf(message);
    const QDomElement e = TestXml::dom(xml);
    QCOMPARE(e.attribute("type"), QStringLiteral("chat"));
    QCOMPARE(e.attribute("to"), QStringLiteral("v1@visitor.chat.test"));
    QVERIFY(!e.hasAttribute("from"));
    // The content type is written in lower case, so Normal becomes normal.
    QCOMPARE(e.attribute("content"), QStringLiteral("normal"));
    QCOMPARE(e.attribute("store"), QStringLiteral("true"));
    // Escaped once by the service and once more by the writer.
    QCOMPARE(e.attribute("displayName"), QStringLiteral("Anna &amp; Co"));
    // The time attribute puts the month first: MM/dd/yyyy hh:mm:ss.
    const QDateTime stamp = QDateTime::fromString(e.attribute("time"), QStringLiteral("MM/dd/yyyy hh:mm:ss"));
    QVERIFY2(stamp.isValid(), qPrintable(e.attribute("time")));
    QVERIFY(qAbs(stamp.secsTo(before)) <= 2);
    QCOMPARE(e.firstChildElement("body").text(), QStringLiteral("a < b & c > d"));
    // The body's mid repeats the message id.
    QCOMPARE(e.firstChildElement("body").attribute("mid"), message.id());
    // On the wire the body is escaped once, and the DOM above reads it back unescaped.
    QVERIFY(xml.contains(QLatin1String(">a &lt; b &amp; c &gt; d</body>")));
    QCOMPARE(e.firstChildElement("request").namespaceURI(), QStringLiteral("urn:xmpp:receipts"));
    QVERIFY(!e.hasAttribute("thread"));
    QVERIFY(e.firstChildElement("thread").isNull());
    // Attributes after the type in name order.
    QVERIFY(xml.indexOf("content=") < xml.indexOf("displayName=") &&
            xml.indexOf("displayName=") < xml.indexOf("store=") &&
            xml.indexOf("store=") < xml.indexOf("time="));

    const XmppMessage other = OutgoingMessages::chatMessage(QStringLiteral("v"), QStringLiteral("x"),
                                                            QStringLiteral("n"), true, QString(), true);
    // Each message gets a fresh id.
    QVERIFY(other.id() != message.id());
}

void TestProtocol::chatMessageWithoutReceiptOrName()
{
    const XmppMessage message =
        OutgoingMessages::chatMessage(QStringLiteral("v1@visitor.x"), QStringLiteral("hi"),
                                      QStringLiteral("cobrowse"), false, QString(), false);
    // With both flags false, store is written as false and no receipt is requested, and the empty
    // name leaves displayName out.
    const QDomElement e = TestXml::dom(xmlOf(message));
    QCOMPARE(e.attribute("content"), QStringLiteral("cobrowse"));
    QCOMPARE(e.attribute("store"), QStringLiteral("false"));
    QVERIFY(!e.hasAttribute("displayName"));
    QVERIFY(e.firstChildElement("request").isNull());
}

void TestProtocol::typingAndInvitation()
{
    const XmppMessage typing =
        OutgoingMessages::typingNotice(QStringLiteral("v1@visitor.x"), QStringLiteral("<Bob>"));
    QDomElement e = TestXml::dom(xmlOf(typing));
    QVERIFY(uuidForm.match(typing.id()).hasMatch());
    QCOMPARE(e.attribute("type"), QStringLiteral("chat"));
    QCOMPARE(e.attribute("content"), QStringLiteral("typing"));
    // The name is escaped before it reaches the writer, so the parsed attribute still holds the
    // entity text.
    QCOMPARE(e.attribute("displayName"), QStringLiteral("&lt;Bob&gt;"));
    QVERIFY(!e.hasAttribute("store"));
    QVERIFY(e.hasAttribute("time"));
    // A typing notice has "start" as its body, no store flag and no receipt request.
    QCOMPARE(e.firstChildElement("body").text(), QStringLiteral("start"));
    QVERIFY(e.firstChildElement("request").isNull());

    const XmppMessage invitation =
        OutgoingMessages::invitation(QStringLiteral("v1@visitor.x"), QStringLiteral("Hi & welcome"));
    e = TestXml::dom(xmlOf(invitation));
    QVERIFY(uuidForm.match(invitation.id()).hasMatch());
    QCOMPARE(e.attribute("content"), QStringLiteral("invitation"));
    // An invitation has neither store nor displayName, but it is still stamped with a time.
    QVERIFY(!e.hasAttribute("store") && !e.hasAttribute("displayName"));
    QVERIFY(e.hasAttribute("time"));
    QCOMPARE(e.firstChildElement("body").text(), QStringLiteral("Hi & welcome"));
    QVERIFY(e.firstChildElement("request").isNull());
}

void TestProtocol::desktopCommandBody()
{
    // The type is put into a JSON object whose value is null.
    QCOMPARE(OutgoingMessages::desktopCommandBody(QStringLiteral("GetInvitationHistory")),
             QStringLiteral("{\"type\":\"GetInvitationHistory\",\"value\":null}"));
    // Any type stays one JSON string.
    const QJsonDocument odd =
        QJsonDocument::fromJson(OutgoingMessages::desktopCommandBody(QStringLiteral("a\",\"b")).toUtf8());
    // Quotes inside the type are escaped, so the object still has exactly two keys.
    QCOMPARE(odd.object().value("type").toString(), QStringLiteral("a\",\"b"));
    QCOMPARE(odd.object().size(), 2);
}

void TestProtocol::plainMessages()
{
    const QString body =
        OutgoingMessages::redirectRequest(QStringLiteral("bob"), QStringLiteral("take <this> & that"));
    // A redirect request is plain text: ":r", the login and the message, left unescaped.
    QCOMPARE(body, QStringLiteral(":r bob take <this> & that"));
    // With no resources, one message goes to the bare address, and its mid is empty.
    QList<XmppMessage> messages = OutgoingMessages::plainMessages(QStringLiteral("v1@visitor.x"), {}, body);
    QCOMPARE(messages.size(), 1);
    QString xml = xmlOf(messages.first());
    QCOMPARE(xml, QStringLiteral(
                      "<message to=\"v1@visitor.x\" type=\"chat\"><body mid=\"\">:r bob take &lt;this&gt; "
                      "&amp; that</body></message>"));

    // One message per resource, each sent to address/resource.
    messages = OutgoingMessages::plainMessages(QStringLiteral("bob@chat.x"),
                                               {QStringLiteral("Vantorell"), QStringLiteral("web")},
                                               OutgoingMessages::redirectAnswer(QStringLiteral("anna")));
    QCOMPARE(messages.size(), 2);
    QCOMPARE(xmlOf(messages.at(0)), QStringLiteral("<message to=\"bob@chat.x/Vantorell\" type=\"chat\"><body "
                                                   "mid=\"\">:ok redirect anna</body></message>"));
    QCOMPARE(messages.at(1).to(), QStringLiteral("bob@chat.x/web"));
}

void TestProtocol::invitationRecords_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("value"); // the command's value as the service sends it
    QTest::addColumn<bool>("known");
    QTest::addColumn<QStringList>("records"); // id|text|pending|accepted|msecs
    // A fixed time in milliseconds; fromCommand is given 90, and the expected times are 90000 ms
    // later, so each record is shifted by 90 s.
    const qint64 t = QDateTime(QDate(2026, 3, 1), QTime(10, 0)).toMSecsSinceEpoch();
    const QString ts = QString::number(t);
    const QString shifted = QString::number(t + 90000);
    QTest::newRow("history, empty") << "GetInvitationHistory"
                                    << "[]" << true << QStringList();
    // A fractional time loses its fraction, so %1.7 gives the same shifted value, and a record
    // without a time gets 0 + 90000. An id or text that is not a string becomes empty. pending is
    // 1 only where no accepted key exists, which includes the bare number 7, and accepted is set
    // only by boolean true.
    QTest::newRow("history")
        << "GetInvitationHistory"
        << QStringLiteral("[{\"id\":\"i1\",\"text\":\"Hello\",\"time\":%1.7},{\"id\":\"i2\",\"text\":\"Hi\","
                          "\"accepted\":true,\"time\":%1},{\"id\":\"i3\",\"accepted\":false},"
                          "{\"id\":4,\"text\":[1],\"time\":\"soon\",\"accepted\":\"yes\"}, 7]")
               .arg(ts)
        << true
        << QStringList{"i1|Hello|1|0|" + shifted, "i2|Hi|0|1|" + shifted, "i3||0|0|90000", "||0|0|90000",
                       "||1|0|90000"};
    // A history that is not an array yields no records but is still a known command.
    QTest::newRow("history, not an array") << "GetInvitationHistory"
                                           << "{\"id\":\"i1\"}" << true << QStringList();
    QTest::newRow("shown")
        << "invitationShown"
        << QStringLiteral("{\"id\":\"i5\",\"text\":\"Come in\",\"time\":%1,\"accepted\":true}").arg(ts)
        << true << QStringList{"i5|Come in|1|0|" + shifted};
    // An array value for a shown command makes one record with default fields.
    QTest::newRow("shown, array") << "invitationShown"
                                  << "[1]" << true << QStringList{"||1|0|90000"};
    // A plain string value becomes the id, and these records have no time, printed as null.
    QTest::newRow("accepted") << "invitationAccepted"
                              << "i6" << true << QStringList{"i6||0|1|null"};
    QTest::newRow("declined") << "invitationDeclined"
                              << "i7" << true << QStringList{"i7||0|0|null"};
    // Unknown types, including a known name in different case, make no records and are reported as
    // unknown.
    QTest::newRow("unknown") << "invitationForgotten"
                             << "i8" << false << QStringList();
    QTest::newRow("type case matters") << "invitationaccepted"
                                       << "i9" << false << QStringList();
}

void TestProtocol::invitationRecords()
{
    QFETCH(QString, type);
    QFETCH(QString, value);
    QFETCH(bool, known);
    QFETCH(QStringList, records);
    // Built as the parser builds it.
    DesktopCommand command;
    command.type = type;
    const QJsonDocument document = QJsonDocument::fromJson(value.toUtf8());
    // Arrays and objects go into document; anything else, such as "i6", stays raw text.
    if (document.isArray() || document.isObject())
        command.document = document;
    else
        command.rawValue = value;

    // Starts as the opposite of the expected value, so a call that never sets it fails the
    // comparison.
    bool isKnown = !known;
    const QList<InvitationNotification*> made = InvitationRecords::fromCommand(command, 90, &isKnown);
    QCOMPARE(isKnown, known);
    QStringList described;
    for (InvitationNotification* r : made) {
        // Records come without a parent, so the test deletes them itself.
        QVERIFY(!r->parent());
        described << QStringLiteral("%1|%2|%3|%4|%5")
                         .arg(r->id, r->text)
                         .arg(int(r->pending))
                         .arg(int(r->accepted))
                         .arg(r->time.isNull() ? QStringLiteral("null")
                                               : QString::number(r->time.toMSecsSinceEpoch()));
    }
    qDeleteAll(made);
    QCOMPARE(described, records);
}

QTEST_GUILESS_MAIN(TestProtocol)
#include "tst_protocol.moc"
