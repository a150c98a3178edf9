// The protocol end to end: a signed-in network service on its own thread against the
// stand-in of the chat service on loopback. The stand-in's clock runs 90 s behind, so every
// time the console receives must come out 90 s later than the server wrote it.

#include "support/ProtocolSession.h"
#include "support/TestFiles.h"

#include "Base/Diagnostics.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"

#include <QFile>
#include <QRegularExpression>
#include <QSysInfo>
#include <QtTest>

namespace {

// Anchored at both ends and lower-case hex only, in groups of 8, 4, 4, 4 and 12; a generated
// message id has to match it whole, so braces, capitals or extra text around the id fail the
// check.
const QRegularExpression
    uuidForm(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"));

// Collects the element's attribute names and sorts them, so a comparison with a fixed list does
// not depend on the order the DOM's attribute map keeps.
QStringList attributeNames(const QDomElement& e)
{
    QStringList names;
    const QDomNamedNodeMap map = e.attributes();
    for (int i = 0; i < map.count(); ++i)
        names << map.item(i).nodeName();
    names.sort();
    return names;
}

// A server time as the stand-in writes it, and the same moment as the console must see it.
const QString serverStamp = QStringLiteral("2026-03-01 14:05:09");
// Built from the same date and time as serverStamp, in local time; consoleTime shifts it by the
// measured offset, so 14:05:09 with an offset of 90 s becomes 14:06:39.
const QDateTime serverTime = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9));

} // namespace

// The server's stamps have whole seconds, so the offset is 90 or 91 s.
static Network* network = nullptr;
// Declared static ahead of its use so the later definition, written without the keyword, keeps
// internal linkage; its body needs the network pointer, which exists only at runtime.
static QDateTime consoleTime();

// QtTest runs the private slots in the order declared, all against one signed-in session; cleanup
// empties the recorder and the scenario's per-test sets between them, while scenario data such as
// visitors, histories and saved quick responses stays unless a test clears it.
class TestProtocolSession : public QObject
{
    Q_OBJECT

private slots:
    // Starts the scenario server and signs in once for every test; if either step fails the whole
    // run stops here.
    void initTestCase();
    // Runs after every test function and after every data row of a data-driven one.
    void cleanup();

    void signInReply();
    void queryWireForm_data();
    void queryWireForm();
    void operatorListOnlyWhenSignedIn();
    void historyReply();
    void operatorReply();
    void seizeReply();
    void visitorInfoReply();
    void quickResponseReplies();
    void quickResponseReplyWithoutResponses();
    void saveQuickResponses();
    void visitorListDifference();
    void droppedReplies();
    void forgedRepliesDropped_data();
    void forgedRepliesDropped();

    void chatMessageWireForm();
    void typingNotices();
    void invitationAndDesktopCommands();
    void redirectRequest();

    void incomingChatWithVisitor();
    void visitorRecordOnlyFromItsSource_data();
    void visitorRecordOnlyFromItsSource();
    void recordsReleasedAfterEveryReceiver();
    void incomingErrorChat();
    void incomingKinds_data();
    void incomingKinds();
    void redirectNoticeAnswered_data();
    void redirectNoticeAnswered();
    void invitationCommands();
    void serviceDomainIsAnswered_data();
    void serviceDomainIsAnswered();
    void malformedSignInReply();

private:
    // The id of the last query in namespace ns that the console sent, from its log.
    QString sentQueryId(const QString& ns) const;
    // Sends a chat text after whatever the test sent and waits for it: everything sent
    // before it has been dispatched by then.
    void flushIncoming();
    // Seizes a visitor named "flush", which the scenario accepts, and waits until that seizure is
    // reported; callers rely on replies to the queries they sent before it having been handled by
    // then, so they can assert that a refused or malformed reply produced nothing.
    void flushQueries();

    // Holds the scenario server, the signed-in network service and the recorder of its signals;
    // one instance serves every test in turn.
    ProtocolSession session;
    // Incremented by each flushIncoming call so every flush sends a different text and a wait can
    // never be satisfied by an earlier flush's message.
    int sentinel = 0;
    // Lines of iq stanzas the console sent, appended by the connection made in initTestCase;
    // cleanup leaves it alone, so tests that search it clear it first.
    QStringList sentIqs;
};

void TestProtocolSession::initTestCase()
{
    // The core registers it in the console.
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    // Set before signing in; the file-link and media-link rows of incomingKinds send bodies that
    // start with these same prefixes.
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:9/files");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:9/media");
    // The service's clock runs 90 s behind the local one.
    QVERIFY(session.startServer(QStringLiteral("Anna & <Co>"), 90));
    // Signing in must come after the server is up, and only then is session.network available for
    // the global pointer below.
    QVERIFY(session.signIn());
    network = session.network;
    // The lambda has this object as its context, so it runs on the test thread even though the
    // service logs from its own; only outgoing lines that are iq stanzas are kept.
    connect(network, &Network::logMessage, this, [this](QString line, QTime, bool incoming, bool isIq) {
        if (!incoming && isIq)
            sentIqs << line;
    });
}

QString TestProtocolSession::sentQueryId(const QString& ns) const
{
    // The \b keeps attributes such as mid= from matching, either quote style is accepted, and
    // capture group 1 is the id value itself.
    static const QRegularExpression idAttribute(QStringLiteral("\\bid=[\"']([^\"']+)[\"']"));
    // Scans from the newest line back, so a namespace queried more than once yields the id of its
    // latest query.
    for (int i = sentIqs.size() - 1; i >= 0; --i) {
        if (sentIqs.at(i).contains(ns))
            return idAttribute.match(sentIqs.at(i)).captured(1);
    }
    // An empty result lets callers keep polling with QTRY until the query has shown up in the log.
    return QString();
}

void TestProtocolSession::cleanup()
{
    // Clearing per test makes counts such as size() == 1 mean "during this test"; refused and
    // unanswered would otherwise keep silencing namespaces an earlier test chose.
    session.recorder->clear();
    session.scenario->stanzas.clear();
    session.scenario->rawReplies.clear();
    session.scenario->refused.clear();
    session.scenario->unanswered.clear();
}

void TestProtocolSession::flushIncoming()
{
    // The third call, for instance, sends "sentinel 3"; the sender is a visitor no test inspects.
    const QString text = QStringLiteral("sentinel %1").arg(++sentinel);
    session.scenario->sendMessage(ProtocolSession::visitor(QStringLiteral("s")), text);
    // Polls the most recent messageReceived until it carries this exact text, for up to 20 s; an
    // earlier flush's text cannot satisfy it.
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            auto* last = session.recorder->last<TextNotification>("messageReceived");
            return last && last->text == text;
        }(),
        20000);
}

void TestProtocolSession::flushQueries()
{
    // Counted before sending, so the wait is for exactly one more seize report than there was.
    const int before = session.recorder->seizedByYou.size();
    session.scenario->seizeAnswers.insert(QStringLiteral("flush"), QStringLiteral("ok"));
    emit session.network->sendSeizeVisitor(ProtocolSession::visitor(QStringLiteral("flush")),
                                           QStringLiteral("x"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->seizedByYou.size(), before + 1, 20000);
    // The last report must be this seizure, so no report for an earlier visitor may arrive after
    // it.
    QCOMPARE(session.recorder->seizedByYou.last(), QStringLiteral("flush"));
}

void TestProtocolSession::signInReply()
{
    // Signing in sent exactly one sign-in query and no repeat.
    QCOMPARE(session.queries.count(QStringLiteral("consultant:init")), 1);
    // The name holds "&" and "<" on purpose, so the wire-form tests further down can see how it is
    // escaped.
    QCOMPARE(session.network->loginFields().displayName, QStringLiteral("Anna & <Co>"));
    // The reply's time has whole seconds; the clock may tick in between.
    QVERIFY2(session.network->timeOffset >= 90 && session.network->timeOffset <= 91,
             qPrintable(QString::number(session.network->timeOffset)));
    // The sign-in reply also leaves a valid server time behind.
    QVERIFY(session.network->serverTime.isValid());
}

using Emit = std::function<void(Network*)>;
// Registers the std::function alias with the meta-type system so QTest data columns can carry a
// request as a callable.
Q_DECLARE_METATYPE(Emit)

void TestProtocolSession::queryWireForm_data()
{
    QTest::addColumn<Emit>("request");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("id");    // "" for a generated one
    QTest::addColumn<QString>("to");    // "" for the account's server
    QTest::addColumn<QString>("inner"); // the query's content and attributes, as text
    // The history query's id is the requested visitor id itself rather than a generated one;
    // "jid=abc limit=7 ||" means two attributes, no text and no child elements.
    QTest::newRow("history") << Emit([](Network* n) { emit n->loadHistory(QStringLiteral("abc")); })
                             << "consultant:history"
                             << "get"
                             << "abc"
                             << ""
                             << "jid=abc limit=7 ||";
    // The operator list query carries nothing at all: no attributes, no text, no children.
    QTest::newRow("operators") << Emit([](Network* n) { emit n->loadOperators(); })
                               << "consultant:operatorlist"
                               << "get"
                               << ""
                               << ""
                               << "||";
    // A seize goes to the visitor's address on the account's server and carries the seizing login
    // as the query text.
    QTest::newRow("seize") << Emit([](Network* n) {
        emit n->sendSeizeVisitor(ProtocolSession::visitor(QStringLiteral("v1")), QStringLiteral("bob"));
    }) << "consultant:seizevisitor"
                           << "get"
                           << ""
                           << "v1@chat.test"
                           << "|bob|";
    // Visitor info goes to the same kind of address but carries the visitor's full address in the
    // visitor domain as its text.
    QTest::newRow("visitor info") << Emit([](Network* n) {
        emit n->loadVisitorInfo(ProtocolSession::visitor(QStringLiteral("v2")));
    }) << "consultant:visitorinfo"
                                  << "get"
                                  << ""
                                  << "v2@chat.test"
                                  << "|v2@visitor.chat.test|";
    // Without a login the query names the account's own login.
    QTest::newRow("own quick responses")
        << Emit([](Network* n) { emit n->loadQuickResponses(); }) << "consultant:quickresponse"
        << "get"
        << ""
        << ""
        << "|anna|";
    // With a login the query names that login instead of the own one.
    QTest::newRow("other's quick responses")
        << Emit([](Network* n) { emit n->loadQuickResponses(QStringLiteral("bob")); })
        << "consultant:quickresponse"
        << "get"
        << ""
        << ""
        << "|bob|";
    // The list query carries the last revision seen as the text of a child element, hence
    // "|17|revision": text "17", child tag "revision".
    QTest::newRow("visitor list") << Emit([](Network* n) {
        emit n->sendVisitorListDiff(QStringLiteral("17"));
    }) << "consultant:visitorlistdiff"
                                  << "get"
                                  << ""
                                  << ""
                                  << "|17|revision";
}

void TestProtocolSession::queryWireForm()
{
    QFETCH(Emit, request);
    QFETCH(QString, ns);
    QFETCH(QString, type);
    QFETCH(QString, id);
    QFETCH(QString, to);
    QFETCH(QString, inner);
    // Marked unanswered so the scenario records the query but replies nothing, and no reply signal
    // can reach later tests.
    session.scenario->unanswered.insert(ns);
    request(session.network);
    // Waits until the scenario has seen exactly one query of this namespace.
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->queries(ns).size(), 1, 20000);
    const QDomElement iq = session.scenario->queries(ns).first();
    QCOMPARE(iq.attribute("type"), type);
    if (id.isEmpty())
        QVERIFY(!iq.attribute("id").isEmpty());
    else
        QCOMPARE(iq.attribute("id"), id);
    // The server fills in its own domain for a stanza without "to".
    QCOMPARE(iq.attribute("to"), to.isEmpty() ? ProtocolSession::domain() : to);
    QDomElement query = iq.firstChildElement("query");
    // The iq holds only the query element and no other child node.
    QCOMPARE(iq.childNodes().count(), 1);
    QStringList attributes;
    // Each attribute is written as name=value and the list sorted, so "jid=abc limit=7" is stable
    // whatever order the DOM map keeps.
    const QDomNamedNodeMap map = query.attributes();
    for (int i = 0; i < map.count(); ++i)
        attributes << map.item(i).nodeName() + QLatin1Char('=') + map.item(i).nodeValue();
    attributes.sort();
    QStringList children;
    for (QDomElement c = query.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
        children << c.tagName();
    // Uses the first child element's text when there is one, else the query's own text; for the
    // list row that is "17" from its revision child.
    const QString text = query.firstChildElement().isNull() ? query.text() : query.firstChildElement().text();
    // Joins attributes, a space only when there were attributes, then |text| and the child tag
    // names; for the list row that gives "" + "|17|" + "revision".
    QCOMPARE(QString(attributes.join(' ') + (attributes.isEmpty() ? "" : " ") + "|" + text + "|" +
                     children.join(',')),
             inner);
}

void TestProtocolSession::operatorListOnlyWhenSignedIn()
{
    // A service without a session builds no operator-list query at all.
    Network offline;
    // Starts the second service without signing it in.
    offline.setUiThread(QThread::currentThread());
    QTRY_VERIFY_WITH_TIMEOUT(offline.isInitialized(), 20000);
    emit offline.loadOperators();
    // No reply is awaited, so a fixed wait gives any stray query time to reach the scenario.
    QTest::qWait(200);
    // The scenario of the signed-in session must have seen no operator-list query from the offline
    // service.
    QVERIFY(session.scenario->queries("consultant:operatorlist").isEmpty());
    // Qt only lets an object be moved from the thread it lives on, so the move back runs on the
    // service's thread while this thread blocks; the object destroyed at the end of this scope
    // then belongs to the test thread.
    QMetaObject::invokeMethod(
        &offline, [&offline] { offline.moveToThread(QCoreApplication::instance()->thread()); },
        Qt::BlockingQueuedConnection);
}

void TestProtocolSession::historyReply()
{
    // Three entries for visitor abc: a text from the visitor, a correction by the operator that
    // replaces m0, and a mouse entry.
    session.scenario->histories.insert(
        QStringLiteral("abc"),
        {{ProtocolSession::visitor("abc") + "/web", ProtocolSession::operatorAddress("anna"), "", "Visitor",
          serverStamp, "m1", "hello <there>", ""},
         {ProtocolSession::operatorAddress("anna"), ProtocolSession::visitor("abc"), "normal", "Anna",
          serverStamp, "m2", "fixed", "m0"},
         {ProtocolSession::visitor("abc"), ProtocolSession::operatorAddress("anna"), "mouse", "", serverStamp,
          "m3", "1,2", ""}});
    emit session.network->loadHistory(QStringLiteral("abc"));
    // One history signal arrives, for the visitor asked about.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->histories.size(), 1, 20000);
    QCOMPARE(session.recorder->histories.first().first, QStringLiteral("abc"));
    const QVector<BaseNotification*>& items = *session.recorder->histories.first().second;
    // The mouse entry yields no item, leaving two.
    QCOMPARE(items.size(), 2);
    auto* text = qobject_cast<TextNotification*>(items.at(0));
    QVERIFY(text);
    QCOMPARE(text->text, QStringLiteral("hello <there>"));
    QCOMPARE(text->id, QStringLiteral("m1"));
    // The entry sent by the visitor is marked incoming.
    QVERIFY(text->incoming);
    // Stamps in a history are shifted by the clock offset just as live messages are: 14:05:09 is
    // read as 14:06:39 when the offset is 90 s.
    QCOMPARE(text->time, consoleTime());
    auto* replace = qobject_cast<ReplaceNotification*>(items.at(1));
    QVERIFY(replace);
    QCOMPARE(replace->baseId, QStringLiteral("m0"));
    QCOMPARE(replace->time, consoleTime());
}

void TestProtocolSession::operatorReply()
{
    // Two operators with different spellings, desktop flags and department fields.
    session.scenario->operators = {{"Bob", "Bob B", "a.png", "online", "desk", "", "3 7"},
                                   {"carl", "Carl", "", "away", "", "false", ""}};
    emit session.network->loadOperators();
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->operatorLists.size(), 1, 20000);
    const QVector<Operator*>& operators = *session.recorder->operatorLists.first();
    QCOMPARE(operators.size(), 2);
    // Logins come out lower-cased: "Bob" becomes "bob".
    QCOMPARE(operators.at(0)->login, QStringLiteral("bob"));
    // The department field "3 7" is split at the space into the numbers 3 and 7.
    QCOMPARE(operators.at(0)->departments, (QVector<int>{3, 7}));
    QVERIFY(operators.at(0)->isOnDesktop);
    QVERIFY(!operators.at(1)->isOnDesktop);
    // Every operator object arrives on the test thread, not on the service's.
    for (Operator* op : operators)
        QCOMPARE(op->thread(), QThread::currentThread());
}

void TestProtocolSession::seizeReply()
{
    session.scenario->seizeAnswers.insert(QStringLiteral("v5"), QStringLiteral("refused"));
    session.scenario->seizeAnswers.insert(QStringLiteral("v6"), QStringLiteral("ok"));
    emit session.network->sendSeizeVisitor(ProtocolSession::visitor("v5"), QStringLiteral("bob"));
    emit session.network->sendSeizeVisitor(ProtocolSession::visitor("v6"), QStringLiteral("bob"));
    // Only the accepted seizure is reported; the refused one gives nothing.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->seizedByYou.size(), 1, 20000);
    QCOMPARE(session.recorder->seizedByYou, QStringList{"v6"});
    // The flush proves the refusal for v5 was handled and produced no report later on.
    flushQueries();
    QCOMPARE(session.recorder->seizedByYou, (QStringList{"v6", "flush"}));
}

void TestProtocolSession::visitorInfoReply()
{
    ServiceScenario::Visitor v;
    v.elements = {{"jid", ProtocolSession::visitor("v2")}, {"os", " Linux "}, {"customName", "Vera"}};
    session.scenario->visitors = {v};
    // The scenario holds no record for v3, so that reply must not produce a visitorInfo signal.
    emit session.network->loadVisitorInfo(ProtocolSession::visitor("v3")); // unknown: no record
    emit session.network->loadVisitorInfo(ProtocolSession::visitor("v2"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->infos.size(), 1, 20000);
    Visitor* visitor = session.recorder->infos.first();
    QCOMPARE(visitor->id, QStringLiteral("v2"));
    // The os value is trimmed and lower-cased: " Linux " becomes "linux".
    QCOMPARE(visitor->os, QStringLiteral("linux"));
    QCOMPARE(visitor->thread(), QThread::currentThread());
    // Exactly one visitorInfo signal, for v2, across both requests.
    QCOMPARE(session.recorder->count("visitorInfo"), 1);
    // cleanup leaves visitors in place, so the test removes its own record.
    session.scenario->visitors.clear();
}

void TestProtocolSession::quickResponseReplies()
{
    // Seventy characters: 35 "a" followed by 35 "b".
    const QString long70 = QString(35, 'a') + QString(35, 'b');
    session.scenario->quickResponses.insert(
        "anna", {{"u1", long70, "greeting,,x"}, {"u2", "line\nbreak", QString()}});
    session.scenario->quickResponses.insert("bob", {{"u3", "bob's", "b"}});
    emit session.network->loadQuickResponses(QStringLiteral("bob"));
    // Both requests are out before either reply is awaited; each list must reach its own signal.
    emit session.network->loadQuickResponses();
    QTRY_VERIFY_WITH_TIMEOUT(
        session.recorder->ownResponses.size() == 1 && session.recorder->otherResponses.size() == 1, 20000);
    const QList<QuickResponse*>& own = *session.recorder->ownResponses.first();
    QCOMPARE(own.size(), 2);
    // Seventy characters are shortened to the first 40, "..." and the last 26: 35 a's, 5 b's, the
    // dots and 26 b's, 69 characters in all.
    QCOMPARE(own.at(0)->shortText, long70.left(40) + "..." + long70.right(26));
    // Splitting "greeting,,x" on commas keeps the empty entry in the middle.
    QCOMPARE(own.at(0)->tags, (QStringList{"greeting", "", "x"}));
    // The newline is dropped from the short text, leaving "linebreak".
    QCOMPARE(own.at(1)->shortText, QStringLiteral("linebreak"));
    // A response without tags still gets one empty tag.
    QCOMPARE(own.at(1)->tags, QStringList{QString()});
    QCOMPARE(own.at(0)->thread(), QThread::currentThread());
    // The other operator's list reaches the two-argument signal together with that login.
    QCOMPARE(session.recorder->otherResponses.first().first, QStringLiteral("bob"));
    QCOMPARE(session.recorder->otherResponses.first().second->first()->text, QStringLiteral("bob's"));

    // A reply to a query that recorded no login (here: a save whose answer carries
    // responses) reaches the two-argument signal with an empty login.
    session.scenario->rawReplies.insert(
        QStringLiteral("consultant:quickresponse"),
        QStringLiteral("<responses><response uuid='z'>z</response></responses>"));
    // The empty list is handed over with the signal; saveQuickResponses shows the service deleting
    // such a list after use.
    emit session.network->saveQuickResponses(new QList<QuickResponse*>, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->otherResponses.size(), 2, 20000);
    // The recorded login is empty, not the own one and not the other one.
    QCOMPARE(session.recorder->otherResponses.last().first, QString());
    QCOMPARE(session.recorder->otherResponses.last().second->first()->text, QStringLiteral("z"));
}

void TestProtocolSession::quickResponseReplyWithoutResponses()
{
    // A reply whose query holds no responses element.
    session.scenario->rawReplies.insert(QStringLiteral("consultant:quickresponse"),
                                        QStringLiteral("<other/>"));
    emit session.network->loadQuickResponses();
    // Waits until the scenario has seen the load query, so its id can be read.
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->queries("consultant:quickresponse").size(), 1, 20000);
    const QString id = session.scenario->queries("consultant:quickresponse").first().attribute("id");
    // flushQueries makes sure the reply without responses was handled before the check that no
    // list arrived.
    flushQueries();
    QCOMPARE(session.recorder->ownResponses.size(), 0);
    // The request is still outstanding: a later answer to the same id is the own list.
    session.scenario->sendXml(
        QStringLiteral("<iq xmlns='jabber:client' type='result' id='%1' to='%2'>"
                       "<query xmlns='consultant:quickresponse'><responses/></query></iq>")
            .arg(id, session.scenario->clientJid));
    // The later reply with the original id and an empty responses element is taken as the own
    // list, and that list is empty.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->ownResponses.size(), 1, 20000);
    QVERIFY(session.recorder->ownResponses.first()->isEmpty());
}

void TestProtocolSession::saveQuickResponses()
{
    // The list and both responses are handed to the service together with the signal.
    auto* copy = new QList<QuickResponse*>;
    auto* first = new QuickResponse;
    first->id = QStringLiteral("11111111-2222-3333-4444-555555555555");
    first->text = QStringLiteral("Thanks & bye <3");
    first->tags = QStringList{"a", "b"};
    auto* second = new QuickResponse;
    second->id = QStringLiteral("u-2");
    second->text = QStringLiteral("plain");
    copy->append(first);
    copy->append(second);
    // Guards the first response so the test can see when the service deletes it.
    QPointer<QuickResponse> watch(first);
    // "gone-1" is the id of a response to delete.
    emit session.network->saveQuickResponses(copy, QStringList{"gone-1"});
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->queries("consultant:quickresponse").size(), 1, 20000);
    const QDomElement iq = session.scenario->queries("consultant:quickresponse").first();
    // A save is a set, not a get.
    QCOMPARE(iq.attribute("type"), QStringLiteral("set"));
    const QDomElement query = iq.firstChildElement("query");
    // The responses element comes first in the query and deleted comes last.
    QCOMPARE(query.firstChildElement().tagName(), QStringLiteral("responses"));
    QCOMPARE(query.lastChildElement().tagName(), QStringLiteral("deleted"));
    const QDomElement r1 = query.firstChildElement("responses").firstChildElement("response");
    QCOMPARE(r1.attribute("uuid"), QStringLiteral("11111111-2222-3333-4444-555555555555"));
    // Tags are joined with commas into the category attribute.
    QCOMPARE(r1.attribute("category"), QStringLiteral("a,b"));
    // A response saved for the first time carries a usage counter of 0.
    QCOMPARE(r1.attribute("usagecounter"), QStringLiteral("0"));
    // The text survives escaping on the wire, "&" and "<" included.
    QCOMPARE(r1.text(), QStringLiteral("Thanks & bye <3"));
    const QDomElement r2 = r1.nextSiblingElement("response");
    // A response without tags gets no category attribute at all.
    QVERIFY(!r2.hasAttribute("category"));
    QCOMPARE(query.firstChildElement("deleted").firstChildElement("response").attribute("uuid"),
             QStringLiteral("gone-1"));
    // The service owned the copy and has discarded it.
    QTRY_VERIFY(watch.isNull());

    // The stand-in keeps what was saved.
    emit session.network->loadQuickResponses();
    // The scenario keeps what was saved, so loading the own list now returns the two responses.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->ownResponses.size(), 1, 20000);
    QCOMPARE(session.recorder->ownResponses.first()->size(), 2);
    // Categories come back as the same tags in the same order.
    QCOMPARE(session.recorder->ownResponses.first()->first()->tags, (QStringList{"a", "b"}));

    // Nothing to save still sends both containers.
    session.scenario->stanzas.clear();
    emit session.network->saveQuickResponses(new QList<QuickResponse*>, QStringList());
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->queries("consultant:quickresponse").size(), 1, 20000);
    const QDomElement empty =
        session.scenario->queries("consultant:quickresponse").first().firstChildElement("query");
    // Exactly the two containers and nothing else inside the query.
    QCOMPARE(empty.childNodes().count(), 2);
    QVERIFY(!empty.firstChildElement("responses").hasChildNodes());
    QVERIFY(!empty.firstChildElement("deleted").hasChildNodes());
}

void TestProtocolSession::visitorListDifference()
{
    ServiceScenario::Visitor v1, v2, v3;
    // v1 has a blank chat state, padded os text and a lower-case country code to come.
    v1.elements = {{"jid", ProtocolSession::visitor("v1")},
                   {"chatState", "  "},
                   {"os", " Windows 7 "},
                   {"timeOnSite", "3725"},
                   {"country_code", "RU"}};
    v1.keys = {{"Order", "17"}, {"Phone", "1"}};
    // Revisions 5, 9 and 2 against a request from revision 3: only v1 and v2 changed after it.
    v1.revision = 5;
    v2.elements = {{"jid", ProtocolSession::visitor("v2")}, {"chatState", "chat"}, {"timeOnSite", "90000"}};
    v2.keys = {{"Order", "3"}};
    v2.revision = 9;
    v3.elements = {{"jid", ProtocolSession::visitor("v3")}};
    v3.revision = 2;
    session.scenario->visitors = {v1, v2, v3};
    session.scenario->revision = 9;
    // Asks for everything changed since revision 3.
    emit session.network->sendVisitorListDiff(QStringLiteral("3"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    const ProtocolRecorder::Difference& d = session.recorder->differences.first();
    // The reply carries the scenario's current revision.
    QCOMPARE(d.revision, 9LL);
    // Every online visitor is listed by id, changed or not.
    QCOMPARE(d.ids, (QStringList{"v1", "v2", "v3"}));
    // Only visitors with a revision above 3 come as full records; v3, at 2, does not.
    QCOMPARE(d.visitors.size(), 2);
    // A blank chat state becomes "browse".
    QCOMPARE(d.visitors.at(0)->state, QStringLiteral("browse"));
    QCOMPARE(d.visitors.at(0)->os, QStringLiteral("windows 7"));
    // 3725 s are 1 h 2 min 5 s.
    QCOMPARE(d.visitors.at(0)->timeOnSite, QTime(1, 2, 5));
    // The country code is lower-cased: "RU" becomes "ru".
    QCOMPARE(d.visitors.at(0)->countryCode, QStringLiteral("ru"));
    QCOMPARE(d.visitors.at(0)->customFields.value("Order"), QStringLiteral("17"));
    // 90000 s are 25 h, which the QTime, wrapping at midnight, holds as 1:00:00.
    QCOMPARE(d.visitors.at(1)->timeOnSite, QTime(1, 0, 0));
    QCOMPARE(d.visitors.at(1)->state, QStringLiteral("chat"));
    // The field names are the union of all records' keys; sorted because the test assumes no
    // order.
    QStringList fields = d.customFields;
    fields.sort();
    QCOMPARE(fields, (QStringList{"Order", "Phone"}));
    for (Visitor* v : d.visitors) {
        QCOMPARE(v->thread(), QThread::currentThread());
        // Records reach the receiver without a parent.
        QVERIFY(!v->parent());
    }
    // The counts go to the file log, with where they were written.
    QTRY_VERIFY_WITH_TIMEOUT(
        TestFiles::fileLog().contains("2 visitors updated. 3 visitors online_parseVisitorList at "), 20000);
    // Clears the records so later tests start without them.
    session.scenario->visitors.clear();
}

void TestProtocolSession::droppedReplies()
{
    // Refused, unknown, empty and malformed replies: no signal, no crash.
    session.scenario->refused.insert(QStringLiteral("consultant:history"));
    // The scenario refuses this history query.
    emit session.network->loadHistory(QStringLiteral("abc"));
    const QString to = session.scenario->clientJid;
    // An id never asked and a namespace the console does not know.
    session.scenario->sendXml(QStringLiteral("<iq xmlns='jabber:client' type='result' id='u1' to='%1'><query "
                                             "xmlns='consultant:unknown'/></iq>")
                                  .arg(to));
    // A result with no query element at all.
    session.scenario->sendXml(
        QStringLiteral("<iq xmlns='jabber:client' type='result' id='u2' to='%1'/>").arg(to));
    // A visitor info reply that holds no visitor.
    session.scenario->rawReplies.insert(QStringLiteral("consultant:visitorinfo"),
                                        QStringLiteral("<notAVisitor/>"));
    emit session.network->loadVisitorInfo(ProtocolSession::visitor(QStringLiteral("v2")));
    // A revision that is not a number and no ids element.
    session.scenario->rawReplies.insert(QStringLiteral("consultant:visitorlistdiff"),
                                        QStringLiteral("<revision>x</revision>"));
    emit session.network->sendVisitorListDiff(QStringLiteral("1"));
    // Nested far too deep for any parse to walk down.
    session.scenario->rawReplies.insert(QStringLiteral("consultant:operatorlist"),
                                        QString("<operator>").repeated(5000) +
                                            QString("</operator>").repeated(5000));
    // The operator list reply nests 5000 levels deep.
    emit session.network->loadOperators();
    // A request from the server is not the console's to answer here.
    session.scenario->sendXml(QStringLiteral("<iq xmlns='jabber:client' type='get' id='u6' to='%1'><query "
                                             "xmlns='consultant:visitorinfo'>x</query></iq>")
                                  .arg(to));
    // Waits until all of the above has been handled before counting.
    flushQueries();
    QCOMPARE(session.recorder->histories.size(), 0);
    QCOMPARE(session.recorder->infos.size(), 0);
    QCOMPARE(session.recorder->operatorLists.size(), 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        TestFiles::fileLog().contains("Refused a stanza nested deeper than 100 levels: <iq"), 20000);
    // The difference still arrives, with zeros.
    QCOMPARE(session.recorder->differences.size(), 1);
    // The non-numeric revision becomes 0, and the missing ids give a list with one empty id.
    QCOMPARE(session.recorder->differences.first().revision, 0LL);
    QCOMPARE(session.recorder->differences.first().ids, QStringList{QString()});
}

void TestProtocolSession::forgedRepliesDropped_data()
{
    QTest::addColumn<Emit>("request");
    QTest::addColumn<QString>("ns");
    QTest::addColumn<QString>("content"); // of the query element, forged and genuine alike
    QTest::addColumn<QString>("forgery"); // "sender": the asked id from elsewhere; "id": an id never asked
    QTest::addColumn<QString>("signal");  // what the genuine reply gives ("" for the sign-in reply)
    // Each request is a callable so one data column can send any kind of query.
    const Emit init = [](Network* n) { emit n->sendIqInit(); };
    const Emit list = [](Network* n) { emit n->sendVisitorListDiff(QStringLiteral("3")); };
    const Emit seize = [](Network* n) {
        emit n->sendSeizeVisitor(ProtocolSession::visitor(QStringLiteral("v20")), QStringLiteral("bob"));
    };
    const Emit responses = [](Network* n) { emit n->loadQuickResponses(); };
    const Emit history = [](Network* n) { emit n->loadHistory(QStringLiteral("h20")); };
    // A forged sign-in reply would set another display name and a clock far from the real one.
    const QString signIn = "<displayName>Mallory</displayName><time>1999-01-01 00:00:00</time>";
    const QString visitors = "<revision>99</revision><ids>evil</ids><visitors><visitor><jid>evil@visitor."
                             "chat.test</jid></visitor></visitors>";
    const QString evilResponses = "<responses><response uuid='m'>evil</response></responses>";
    const QString item =
        "<message from='h20@visitor.chat.test' to='anna@chat.test' time='2026-03-01 14:05:09'>"
        "<body mid='m1'>forged history</body></message>";
    // Every kind of query appears twice, once per forgery, ten rows in all.
    for (const QString& forgery : {QStringLiteral("sender"), QStringLiteral("id")}) {
        const QByteArray suffix =
            forgery == QLatin1String("sender") ? " from another account" : " never asked";
        QTest::newRow(("sign-in reply" + suffix).constData())
            << init << "consultant:init" << signIn << forgery << "";
        QTest::newRow(("visitor list" + suffix).constData())
            << list << "consultant:visitorlistdiff" << visitors << forgery << "visitorListReceived";
        QTest::newRow(("seize" + suffix).constData()) << seize << "consultant:seizevisitor"
                                                      << "ok" << forgery << "visitorSeizedByYou";
        QTest::newRow(("quick responses" + suffix).constData())
            << responses << "consultant:quickresponse" << evilResponses << forgery << "quickResponsesLoaded";
        QTest::newRow(("history" + suffix).constData())
            << history << "consultant:history" << item << forgery << "historyLoaded";
    }
}

void TestProtocolSession::forgedRepliesDropped()
{
    QFETCH(Emit, request);
    QFETCH(QString, ns);
    QFETCH(QString, content);
    QFETCH(QString, forgery);
    QFETCH(QString, signal);
    // The console asks, the service stays silent, and someone else answers.
    session.scenario->unanswered.insert(ns);
    // Cleared so sentQueryId finds the query of this row, not one from an earlier row.
    sentIqs.clear();
    request(session.network);
    QString id;
    // Polls the log until the query's id is there, then keeps it.
    QTRY_VERIFY_WITH_TIMEOUT(!(id = sentQueryId(ns)).isEmpty(), 20000);
    // Where the service answers from: the query's "to", or the account's server.
    QString service = ProtocolSession::domain();
    // The seize was sent to the visitor's address on the service, so the genuine answer comes from
    // that address.
    if (ns == QLatin1String("consultant:seizevisitor"))
        service = QStringLiteral("v20@chat.test");
    const auto reply = [&](const QString& replyId, const QString& from) {
        QVERIFY(session.scenario->sendXml(
            QStringLiteral("<iq xmlns='jabber:client' type='result' id='%1' from='%2' to='%3'>"
                           "<query xmlns='%4'>%5</query></iq>")
                .arg(replyId, from, session.scenario->clientJid, ns, content)));
    };
    // Either the right id from another operator's account, or the expected sender with an id that
    // was never sent.
    if (forgery == QLatin1String("sender"))
        reply(id, ProtocolSession::operatorAddress(QStringLiteral("mallory")) + QStringLiteral("/desk"));
    else
        reply(QStringLiteral("forged-") + id, service);
    // Lets the forged reply be handled before anything is checked.
    flushIncoming();
    QCOMPARE(session.recorder->order, QStringList{"messageReceived"}); // the flush's own
    // A forged sign-in reply must leave the display name and the offset as they were.
    QCOMPARE(session.network->loginFields().displayName, QStringLiteral("Anna & <Co>"));
    QVERIFY2(session.network->timeOffset >= 90 && session.network->timeOffset <= 91,
             qPrintable(QString::number(session.network->timeOffset)));
    // The drop is logged in the file log.
    QTRY_VERIFY_WITH_TIMEOUT(TestFiles::fileLog().contains("Dropped a reply that was not asked for"), 20000);

    // The query is still open: the service's own answer counts.
    session.scenario->unanswered.remove(QStringLiteral("consultant:init"));
    // Sign-in rows stop here: their genuine answer gives no signal to count.
    if (signal.isEmpty())
        return;
    session.recorder->clear();
    // The same id, now from the genuine sender, is accepted exactly once.
    reply(id, service);
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->count(qPrintable(signal)), 1, 20000);
    session.recorder->clear();
}

void TestProtocolSession::chatMessageWireForm()
{
    const QString to = ProtocolSession::visitor("v1");
    // Content "Normal" in mixed case, storing requested.
    emit session.network->sendMessage(to, QStringLiteral("a < b & c > d"), QStringLiteral("Normal"), true,
                                      false);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(to).size(), 1, 20000);
    const QDomElement m = session.scenario->messages(to).first();
    QCOMPARE(m.attribute("type"), QStringLiteral("chat"));
    // Each chat message gets an id in UUID form.
    QVERIFY(uuidForm.match(m.attribute("id")).hasMatch());
    // The content is sent lower-cased: "Normal" becomes "normal".
    QCOMPARE(m.attribute("content"), QStringLiteral("normal"));
    // Storing requested comes out as the text "true".
    QCOMPARE(m.attribute("store"), QStringLiteral("true"));
    // The peer reads the display name with its "&" still escaped once.
    QCOMPARE(m.attribute("displayName"), QStringLiteral("Anna &amp; &lt;Co&gt;"));
    // The time is sent month first, as MM/dd/yyyy hh:mm:ss.
    QVERIFY(QDateTime::fromString(m.attribute("time"), "MM/dd/yyyy hh:mm:ss").isValid());
    // The body is escaped on the wire and reads back as it was written.
    QCOMPARE(m.firstChildElement("body").text(), QStringLiteral("a < b & c > d"));
    // The body's mid repeats the message id.
    QCOMPARE(m.firstChildElement("body").attribute("mid"), m.attribute("id"));
    QVERIFY(m.firstChildElement("request").isNull());
    // The message carries exactly these attributes and no others.
    QCOMPARE(attributeNames(m),
             (QStringList{"content", "displayName", "from", "id", "store", "time", "to", "type"}));

    // The co-browsing page's messages: its own content, not stored.
    emit session.network->sendMessage(to, QStringLiteral("{\"x\":1}"), QStringLiteral("cobrowse"), false,
                                      false);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(to).size(), 2, 20000);
    QCOMPARE(session.scenario->messages(to).last().attribute("content"), QStringLiteral("cobrowse"));
    QCOMPARE(session.scenario->messages(to).last().attribute("store"), QStringLiteral("false"));
    // Each message gets a fresh id.
    QVERIFY(session.scenario->messages(to).last().attribute("id") != m.attribute("id"));
}

void TestProtocolSession::typingNotices()
{
    const QString to = ProtocolSession::visitor("v1");
    // Two notices in a row both go out; nothing merges them.
    emit session.network->sendTyping(to);
    emit session.network->sendTyping(to);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(to).size(), 2, 20000);
    // Gives a third, unexpected message time to show up.
    QTest::qWait(100);
    QCOMPARE(session.scenario->messages(to).size(), 2);
    const QDomElement m = session.scenario->messages(to).first();
    // The notice body is "start" with content "typing".
    QCOMPARE(m.firstChildElement("body").text(), QStringLiteral("start"));
    QCOMPARE(m.attribute("content"), QStringLiteral("typing"));
    QCOMPARE(m.attribute("displayName"), QStringLiteral("Anna &amp; &lt;Co&gt;"));
    // Typing notices carry no store attribute at all.
    QVERIFY(!m.hasAttribute("store"));
    QVERIFY(m.firstChildElement("request").isNull());
    // Each notice has its own id.
    QVERIFY(session.scenario->messages(to).last().attribute("id") != m.attribute("id"));
}

void TestProtocolSession::invitationAndDesktopCommands()
{
    const QString to = ProtocolSession::visitor("v4");
    // The invitation text holds "<", ">" and "&" to check that it arrives unchanged.
    emit session.network->sendInvitation(to, QStringLiteral("Need help? <yes> & <no>"));
    // The third argument does not reach the body, which carries value null.
    emit session.network->sendDesktopCommand(to, QStringLiteral("SomeCommand"), QStringLiteral("ignored"));
    emit session.network->loadInvitationHistory(to);
    // All three go to the visitor's address, in the order sent.
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(to).size(), 3, 20000);
    const QList<QDomElement> m = session.scenario->messages(to);
    QCOMPARE(m.at(0).attribute("content"), QStringLiteral("invitation"));
    QCOMPARE(m.at(0).firstChildElement("body").text(), QStringLiteral("Need help? <yes> & <no>"));
    // Invitations carry no display name and no store attribute.
    QVERIFY(!m.at(0).hasAttribute("displayName") && !m.at(0).hasAttribute("store"));
    QVERIFY(uuidForm.match(m.at(0).attribute("id")).hasMatch());
    QCOMPARE(m.at(1).attribute("content"), QStringLiteral("desktopcommand"));
    // Desktop commands are marked not to be stored.
    QCOMPARE(m.at(1).attribute("store"), QStringLiteral("false"));
    QCOMPARE(m.at(1).firstChildElement("body").text(),
             QStringLiteral("{\"type\":\"SomeCommand\",\"value\":null}"));
    QVERIFY(m.at(1).firstChildElement("request").isNull());
    // Asking for the invitation history uses the same JSON shape with its own type.
    QCOMPARE(m.at(2).firstChildElement("body").text(),
             QStringLiteral("{\"type\":\"GetInvitationHistory\",\"value\":null}"));
}

void TestProtocolSession::redirectRequest()
{
    // The request carries the visitor's address, read where the visitor lives: the record
    // may change or go once the signal is out.
    auto* visitor = new Visitor;
    visitor->jid = ProtocolSession::visitor("v7");
    const QString jid = visitor->jid;
    emit session.network->redirectVisitorTo(visitor->jid, QStringLiteral("bob"),
                                            QStringLiteral("take <care> & go"));
    // Deleted right after the emit; the message must still carry the address.
    delete visitor;
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(jid).size(), 1, 20000);
    const QDomElement m = session.scenario->messages(jid).first();
    // The body is ":r", the target login and the text, which reads back unescaped.
    QCOMPARE(m.firstChildElement("body").text(), QStringLiteral(":r bob take <care> & go"));
    // The redirect body has no mid attribute.
    QCOMPARE(m.firstChildElement("body").attribute("mid"), QString());
    // A redirect order is a bare chat message: no id, content, time or display name.
    QCOMPARE(attributeNames(m), (QStringList{"from", "to", "type"}));
    QCOMPARE(m.attribute("type"), QStringLiteral("chat"));
}

void TestProtocolSession::incomingChatWithVisitor()
{
    ServiceScenario::Visitor first, second;
    // Whitespace around os and chatState is trimmed, and os is lower-cased.
    first.elements = {{"jid", ProtocolSession::visitor("v8")}, {"os", " Mac "}, {"chatState", " chat "}};
    // A second record for another visitor rides in the same message and must be ignored.
    second.elements = {{"jid", ProtocolSession::visitor("other")}};
    session.scenario->sendMessage(ProtocolSession::visitor("v8") + "/web", QStringLiteral("hi & <hello>"),
                                  {{"time", serverStamp}, {"displayName", "Vera"}},
                                  ServiceScenario::visitorXml(first) + ServiceScenario::visitorXml(second));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->count("messageReceived"), 1, 20000);
    // The visitor record is reported before the text it came with.
    QCOMPARE(session.recorder->order, (QStringList{"udpateVisitorInfo", "messageReceived"}));
    // Only the sender's own record is applied.
    QCOMPARE(session.recorder->visitorUpdates.size(), 1);
    Visitor* v = session.recorder->visitorUpdates.first();
    QCOMPARE(v->id, QStringLiteral("v8"));
    QCOMPARE(v->os, QStringLiteral("mac"));
    QCOMPARE(v->state, QStringLiteral("chat"));
    QCOMPARE(v->thread(), QThread::currentThread());
    auto* text = session.recorder->last<TextNotification>("messageReceived");
    QCOMPARE(text->text, QStringLiteral("hi & <hello>"));
    // The sender's displayName attribute becomes the notification's operator name.
    QCOMPARE(text->operatorName, QStringLiteral("Vera"));
    // The visitor id is taken from the sender without its resource.
    QCOMPARE(text->vid, QStringLiteral("v8"));
    QVERIFY(text->incoming);
    // The server stamp is shifted by the offset like every other received time.
    QCOMPARE(text->time, consoleTime());
}

void TestProtocolSession::visitorRecordOnlyFromItsSource_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("applied");
    QTest::addColumn<bool>("visitorsLine"); // the text lands in v1's chat as v1's own
    const QString v1 = ProtocolSession::visitor("v1");
    // The visitor itself, with a resource, may update its record.
    QTest::newRow("the visitor itself") << v1 + "/web" << true << true;
    // The domain is compared without regard to case.
    QTest::newRow("the visitor, domain in capitals")
        << "v1@VISITOR." + ProtocolSession::domain().toUpper() << true << true;
    // The service's own domain may update a visitor record, but its line is not a visitor's.
    QTest::newRow("the service") << ProtocolSession::domain() << true << false;
    // Another visitor's line is still a visitor's, but it may not rewrite v1's record.
    QTest::newRow("another visitor") << ProtocolSession::visitor("v2") + "/web" << false << true;
    // An operator account may neither update the record nor speak as a visitor.
    QTest::newRow("an operator") << ProtocolSession::operatorAddress("mallory") + "/x" << false << false;
    // Resources are the account's to choose; "@visitor" in one makes nobody a visitor.
    QTest::newRow("visitor mark in the resource")
        << ProtocolSession::operatorAddress("mallory") + "/x@visitor.evil" << false << false;
    QTest::newRow("visitor's login, mark in the resource")
        << ProtocolSession::operatorAddress("v1") + "/x@visitor" << false << false;
    // v1's address followed by more domain labels is a different domain and gains nothing.
    QTest::newRow("a domain under the visitors'") << v1 + ".evil/web" << false << false;
}

void TestProtocolSession::visitorRecordOnlyFromItsSource()
{
    QFETCH(QString, from);
    QFETCH(bool, applied);
    QFETCH(bool, visitorsLine);
    ServiceScenario::Visitor record;
    record.elements = {
        {"jid", ProtocolSession::visitor("v1")}, {"customName", "SPOOFED"}, {"chatState", "busy"}};
    // A record claiming to be v1 rides on a message from the row's sender.
    session.scenario->sendMessage(from, QStringLiteral("SPOOFED line"), {{"time", serverStamp}},
                                  ServiceScenario::visitorXml(record));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->count("messageReceived"), 1, 20000);
    // Flushing afterwards lets any late record update show before counting.
    flushIncoming();
    QCOMPARE(session.recorder->visitorUpdates.size(), applied ? 1 : 0);
    if (applied)
        QCOMPARE(session.recorder->visitorUpdates.first()->id, QStringLiteral("v1"));
    TextNotification* text = nullptr;
    // Finds the row's text among everything received, skipping the flush's own message.
    for (const auto& item : qAsConst(session.recorder->received)) {
        auto* t = qobject_cast<TextNotification*>(item.second);
        if (t && t->text == QLatin1String("SPOOFED line"))
            text = t;
    }
    QVERIFY(text);
    QCOMPARE(text->incoming, visitorsLine);
    // vid is v1 only for a visitor line from v1 itself; the "another visitor" row gives a visitor
    // line with another id.
    QCOMPARE(text->vid == QLatin1String("v1"), visitorsLine && from.startsWith(QLatin1String("v1@")));
    // A line that is not a visitor's is marked operator-to-operator.
    QCOMPARE(text->operatorToOperator, !visitorsLine);
}

void TestProtocolSession::recordsReleasedAfterEveryReceiver()
{
    // The service's records reach every receiver, on the interface thread, and are released
    // once all of them have run, also receivers that connected late.
    struct Seen
    {
        // A guarded pointer, so the test can see when the service deletes the record.
        QPointer<BaseNotification> record;
        // Copied at once, since the record is deleted later on.
        QString text;
        QThread* thread;
    };
    QList<Seen> early;
    QList<Seen> late;
    // Returns a receiver that appends to the given list; the list is captured by reference and
    // lives until the end of the test.
    const auto seen = [](QList<Seen>& list) {
        return [&list](BaseNotification* n) {
            list.append({n, qobject_cast<TextNotification*>(n)->text, n->thread()});
        };
    };
    // Connected before the first message, so it sees both.
    const QMetaObject::Connection first = connect(network, &Network::messageReceived, this, seen(early));
    const QString from = ProtocolSession::visitor("v13");
    session.scenario->sendMessage(from, QStringLiteral("one"));
    QTRY_COMPARE_WITH_TIMEOUT(early.size(), 1, 20000);
    // Connected only after the first message, so it sees only the second.
    const QMetaObject::Connection second = connect(network, &Network::messageReceived, this, seen(late));
    session.scenario->sendMessage(from, QStringLiteral("two"));
    QTRY_VERIFY_WITH_TIMEOUT(early.size() == 2 && late.size() == 1, 20000);
    // Both disconnected before the lists go out of scope, since their receivers hold references to
    // them.
    disconnect(first);
    disconnect(second);
    QCOMPARE(early.at(1).text, QStringLiteral("two"));
    QCOMPARE(late.at(0).text, QStringLiteral("two"));
    // Receivers run on the test thread.
    QCOMPARE(early.at(1).thread, QThread::currentThread());
    // Both records are deleted once every receiver has run.
    QTRY_VERIFY(early.at(0).record.isNull() && early.at(1).record.isNull());

    // A history list the same way.
    QList<QPointer<BaseNotification>> items;
    // Keeps guarded pointers to the history items so their deletion can be seen.
    const QMetaObject::Connection third =
        connect(network, &Network::historyLoaded, this, [&items](QString, QVector<BaseNotification*>* list) {
            for (BaseNotification* item : qAsConst(*list))
                items << item;
        });
    session.scenario->histories.insert(
        QStringLiteral("v13"),
        {{from, ProtocolSession::operatorAddress("anna"), "", "V", serverStamp, "m1", "hi", ""}});
    emit session.network->loadHistory(QStringLiteral("v13"));
    // The one history entry arrives as one item.
    QTRY_COMPARE_WITH_TIMEOUT(items.size(), 1, 20000);
    disconnect(third);
    // The item is deleted after the receivers have run.
    QTRY_VERIFY(items.first().isNull());
    // The receivers that keep a record keep their copy.
    QCOMPARE(session.recorder->histories.first().second->first()->id, QStringLiteral("m1"));
}

void TestProtocolSession::incomingErrorChat()
{
    ServiceScenario::Visitor record;
    record.elements = {{"jid", ProtocolSession::visitor("v9")}};
    // The message is of type error.
    session.scenario->sendMessage(ProtocolSession::visitor("v9"), QStringLiteral("bounced"), {},
                                  ServiceScenario::visitorXml(record), QStringLiteral("error"));
    flushIncoming();
    // The record is still applied, but the error message itself gives no messageReceived: the only
    // one is the flush's.
    QCOMPARE(session.recorder->order, (QStringList{"udpateVisitorInfo", "messageReceived"}));
    QCOMPARE(session.recorder->visitorUpdates.first()->id, QStringLiteral("v9"));
    QCOMPARE(session.recorder->last<TextNotification>("messageReceived")->text,
             QStringLiteral("sentinel %1").arg(sentinel));
}

void TestProtocolSession::incomingKinds_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("children");
    QTest::addColumn<QString>("signal"); // "" when nothing may arrive
    // A partial body is a typing preview.
    QTest::newRow("typing preview") << "I am typ"
                                    << "partial"
                                    << ""
                                    << "typingReceived";
    // An empty preview gives nothing.
    QTest::newRow("empty typing preview") << ""
                                          << "partial"
                                          << ""
                                          << "";
    // A mouse body gives its own signal.
    QTest::newRow("mouse") << "10,20"
                           << "mouse"
                           << ""
                           << "mouseReceived";
    QTest::newRow("cobrowse") << "<<<dom>>>"
                              << "cobrowse"
                              << ""
                              << "cobrowseReceived";
    // A command wrapped like this also comes as a cobrowse signal.
    QTest::newRow("command") << "<<<command|scroll>>>"
                             << "command"
                             << ""
                             << "cobrowseReceived";
    // A correction child turns a normal message into a replacement.
    QTest::newRow("correction") << "fixed"
                                << "normal"
                                << "<replace xmlns='urn:xmpp:message-correct:0' id='m0'/>"
                                << "replaceReceived";
    // A body starting with the file prefix set in initTestCase becomes a file notification; the
    // media prefix below does the same.
    QTest::newRow("file link") << "http://127.0.0.1:9/files/a/report.pdf"
                               << ""
                               << ""
                               << "fileNotificationReceived";
    QTest::newRow("media link") << "http://127.0.0.1:9/media/x.png"
                                << ""
                                << ""
                                << "fileNotificationReceived";
    // ":seize" followed by a login reports the visitor as seized by that login.
    QTest::newRow("seize notice") << ":seize bob now"
                                  << ""
                                  << ""
                                  << "visitorSeized";
    // A delivery receipt with no body gives nothing.
    QTest::newRow("receipt") << ""
                             << ""
                             << "<received xmlns='urn:xmpp:receipts' id='abc'/>"
                             << "";
    // A redirect order from a visitor gives nothing.
    QTest::newRow("redirect order") << ":r bob hi"
                                    << ""
                                    << ""
                                    << "";
    // A supervision marker gives nothing.
    QTest::newRow("supervision") << "###supervising### x"
                                 << ""
                                 << ""
                                 << "";
    // A content the console does not know gives nothing.
    QTest::newRow("unknown content") << "x"
                                     << "somethingelse"
                                     << ""
                                     << "";
    // Another console's typing notice gives nothing.
    QTest::newRow("typing notice of another console") << "start"
                                                      << "typing"
                                                      << ""
                                                      << "";
    // A desktop command that is not JSON gives nothing.
    QTest::newRow("malformed desktop command") << "{not json"
                                               << "desktopcommand"
                                               << ""
                                               << "";
    // 512 KiB of text is still an ordinary message.
    QTest::newRow("enormous body") << QString(512 * 1024, 'x') << ""
                                   << ""
                                   << "messageReceived";
    // Refused before any parse, the session kept: the library's parse recurses once per
    // level, and a body this long is no message.
    QTest::newRow("nested 9,000 deep")
        << "deep"
        << "" << QString("<x>").repeated(9000) + QString("</x>").repeated(9000) << "";
    // One character over 4 MiB; the row expects no signal, unlike the 512 KiB body above.
    QTest::newRow("body beyond any message") << QString(4 * 1024 * 1024 + 1, 'y') << ""
                                             << ""
                                             << "";
}

void TestProtocolSession::incomingKinds()
{
    QFETCH(QString, body);
    QFETCH(QString, content);
    QFETCH(QString, children);
    QFETCH(QString, signal);
    // Every message carries the server stamp; content only when the row names one.
    QMap<QString, QString> attributes{{"time", serverStamp}};
    if (!content.isEmpty())
        attributes.insert("content", content);
    // Sent from v10 with a resource.
    session.scenario->sendMessage(ProtocolSession::visitor("v10") + "/web", body, attributes, children);
    // The flush's message marks the end of whatever the row's message gave.
    flushIncoming();
    QStringList expected;
    if (!signal.isEmpty())
        expected << signal;
    // The flush's own message always comes last.
    expected << "messageReceived";
    QCOMPARE(session.recorder->order, expected);
    if (signal == QLatin1String("visitorSeized")) {
        // The seize notice is checked by the (visitor, login) pair it reports.
        QCOMPARE(session.recorder->seized.first(), qMakePair(QStringLiteral("v10"), QStringLiteral("bob")));
    } else if (!signal.isEmpty()) {
        // The row's signal was the first thing received, so its record is first.
        auto* n = qobject_cast<BaseNotification*>(session.recorder->received.first().second);
        QVERIFY(n);
        // The stamp is shifted by the offset.
        QCOMPARE(n->time, consoleTime());
        QCOMPARE(n->vid, QStringLiteral("v10"));
        // The file notification keeps the body as its URL.
        if (signal == QLatin1String("fileNotificationReceived"))
            QCOMPARE(qobject_cast<FileNotification*>(n)->url, body);
    }
}

void TestProtocolSession::redirectNoticeAnswered_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("answered");
    // Only a notify is answered; ok and fail are answers themselves.
    QTest::newRow("notify") << ":notify redirect bob please take v3" << int(RedirectNotification::Notify)
                            << true;
    QTest::newRow("ok") << ":ok redirect bob" << int(RedirectNotification::Ok) << false;
    QTest::newRow("fail") << ":fail redirect bob" << int(RedirectNotification::Fail) << false;
}

void TestProtocolSession::redirectNoticeAnswered()
{
    QFETCH(QString, body);
    QFETCH(int, type);
    QFETCH(bool, answered);
    const QString bob = ProtocolSession::operatorAddress("bob");
    // Sent from another operator's account with a resource.
    session.scenario->sendMessage(bob + "/Vantorell", body);
    flushIncoming();
    QCOMPARE(session.recorder->order, (QStringList{"redirectReceived", "messageReceived"}));
    auto* redirect = session.recorder->last<RedirectNotification>("redirectReceived");
    QCOMPARE(int(redirect->type), type);
    QCOMPARE(redirect->login, QStringLiteral("bob"));
    // A notice from an operator is marked operator-to-operator.
    QVERIFY(redirect->operatorToOperator);
    // The answer goes out once, to the notice's sender.
    if (answered)
        QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(bob).size(), 1, 20000);
    // Waits past the first answer to catch a second or a late one.
    QTest::qWait(200);
    QCOMPARE(session.scenario->messages(bob).size(), answered ? 1 : 0);
    if (answered) {
        const QDomElement m = session.scenario->messages(bob).first();
        // The answer goes to the full sender address, resource included.
        QCOMPARE(m.attribute("to"), bob + "/Vantorell");
        // The answer names the own login, not the sender's.
        QCOMPARE(m.firstChildElement("body").text(), QStringLiteral(":ok redirect anna"));
        // The answer is a bare chat message with only from, to and type.
        QCOMPARE(attributeNames(m), (QStringList{"from", "to", "type"}));
    }
}

void TestProtocolSession::invitationCommands()
{
    // Milliseconds since the epoch for the same local moment as serverTime.
    const qint64 ms = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9)).toMSecsSinceEpoch();
    // Two invitations; the second says it was not accepted, the first says nothing about it.
    const QString history = QStringLiteral("[{\"id\":\"i1\",\"text\":\"Hi\",\"time\":%1},"
                                           "{\"id\":\"i2\",\"text\":\"Yo\",\"accepted\":false,\"time\":%1}]")
                                .arg(ms);
    // Builds a compact JSON command whose value is always a string, so the history list travels as
    // JSON text inside it.
    const auto command = [](const QString& type, const QString& value) {
        QJsonObject o{{"type", type}, {"value", value}};
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    const QMap<QString, QString> attributes{{"content", "desktopcommand"}};
    const QString from = ProtocolSession::visitor("v11");
    // An empty list shows nothing.
    session.scenario->sendMessage(from, command("GetInvitationHistory", "[]"), attributes);
    session.scenario->sendMessage(from, command("GetInvitationHistory", history), attributes);
    // An accepted invitation is shown once more, as accepted.
    session.scenario->sendMessage(from, command("invitationAccepted", "i3"), attributes);
    // An unknown command shows nothing.
    session.scenario->sendMessage(from, command("noSuchCommand", "i4"), attributes);
    flushIncoming();
    // Three invitations in all: two from the history and one accepted.
    QCOMPARE(session.recorder->order,
             (QStringList{"invitationShown", "invitationShown", "invitationShown", "messageReceived"}));
    auto* i1 = qobject_cast<InvitationNotification*>(session.recorder->received.at(0).second);
    auto* i2 = qobject_cast<InvitationNotification*>(session.recorder->received.at(1).second);
    auto* i3 = qobject_cast<InvitationNotification*>(session.recorder->received.at(2).second);
    QCOMPARE(i1->id, QStringLiteral("i1"));
    // Without an accepted field an invitation is pending.
    QVERIFY(i1->pending && !i1->accepted);
    // The millisecond time is shifted by the clock offset like the text stamps.
    QCOMPARE(i1->time, consoleTime());
    // An explicit false is neither pending nor accepted.
    QVERIFY(!i2->pending && !i2->accepted);
    QCOMPARE(i3->id, QStringLiteral("i3"));
    QVERIFY(i3->accepted && !i3->pending);
}

void TestProtocolSession::serviceDomainIsAnswered_data()
{
    QTest::addColumn<QString>("from");  // the sender; "<domain>" stands for the service's domain
    QTest::addColumn<QString>("query"); // the child of the iq get
    QTest::addColumn<QString>("told");  // what the answer holds; empty: the query is refused
    // Only the bare domain is answered.
    QTest::newRow("software version") << "<domain>"
                                      << "<query xmlns='jabber:iq:version'/>"
                                      << "<version>";
    QTest::newRow("entity time") << "<domain>"
                                 << "<time xmlns='urn:xmpp:time'/>"
                                 << "<tzo>";
    QTest::newRow("service discovery") << "<domain>"
                                       << "<query xmlns='http://jabber.org/protocol/disco#info'/>"
                                       << "<identity";
    // Not addresses at all, though nothing stands before the domain.
    QTest::newRow("empty account at the domain") << "@<domain>"
                                                 << "<query xmlns='jabber:iq:version'/>"
                                                 << "";
    // An empty local part with a resource is refused too.
    QTest::newRow("empty account at the domain, a resource") << "@<domain>/x"
                                                             << "<time xmlns='urn:xmpp:time'/>"
                                                             << "";
    // A trailing slash with nothing after it is refused.
    QTest::newRow("empty resource") << "<domain>/"
                                    << "<query xmlns='http://jabber.org/protocol/disco#info'/>"
                                    << "";
    // A slash before the domain is refused.
    QTest::newRow("only a resource") << "/<domain>"
                                     << "<query xmlns='jabber:iq:version'/>"
                                     << "";
}

// The service itself (its domain, no account) still learns the software and the clock that
// other accounts are not told; the operating system it is never told.
void TestProtocolSession::serviceDomainIsAnswered()
{
    QFETCH(QString, from);
    QFETCH(QString, query);
    QFETCH(QString, told);
    // The id is derived from the row name, so each row's answer is told apart from the others.
    const QString id = QStringLiteral("domain-") + QString::number(qHash(QTest::currentDataTag()));
    // Cleared so only answers to this row's query are searched.
    sentIqs.clear();
    // The row's "<domain>" is replaced by the real domain before sending.
    QVERIFY(session.scenario->sendXml(
        QStringLiteral("<iq xmlns='jabber:client' type='get' id='%1' from='%2' to='%3'>%4</iq>")
            .arg(id, QString(from).replace(QLatin1String("<domain>"), ProtocolSession::domain()),
                 session.scenario->clientJid, query)));
    // Double quotes, as the console writes attributes in its log.
    const QString idAttribute = QStringLiteral("id=\"%1\"").arg(id);
    QString answer;
    QTRY_VERIFY_WITH_TIMEOUT(
        [&] {
            // The last outgoing line holding the id is kept as the answer.
            for (const QString& line : qAsConst(sentIqs)) {
                if (line.contains(idAttribute))
                    answer = line;
            }
            return !answer.isEmpty();
        }(),
        20000);
    // Refused senders get an error of kind feature-not-implemented and none of the answers'
    // elements.
    if (told.isEmpty()) {
        QVERIFY2(answer.contains(QLatin1String("type=\"error\"")), qPrintable(answer));
        QVERIFY2(answer.contains(QLatin1String("feature-not-implemented")), qPrintable(answer));
        for (const QString& secret : {QStringLiteral("<version>"), QStringLiteral("<tzo>"),
                                      QStringLiteral("<identity"), QStringLiteral("<name>")})
            QVERIFY2(!answer.contains(secret), qPrintable(answer));
        return;
    }
    // An answered query is a result holding the row's element.
    QVERIFY2(answer.contains(QLatin1String("type=\"result\"")), qPrintable(answer));
    QVERIFY2(answer.contains(told), qPrintable(answer));
    // The answer never names this machine's operating system.
    QVERIFY2(!answer.contains(QSysInfo::prettyProductName()), qPrintable(answer));
    // An os element may appear only empty.
    QVERIFY2(!QRegularExpression(QStringLiteral("<os>[^<]")).match(answer).hasMatch(), qPrintable(answer));
}

void TestProtocolSession::malformedSignInReply()
{
    // Last: it takes the display name and the clock offset away.
    session.scenario->unanswered.insert(QStringLiteral("consultant:init"));
    emit session.network->sendIqInit();
    QString id;
    // Polls the log until the sign-in query's id is there.
    QTRY_VERIFY_WITH_TIMEOUT(!(id = sentQueryId(QStringLiteral("consultant:init"))).isEmpty(), 20000);
    session.scenario->sendXml(
        QStringLiteral("<iq xmlns='jabber:client' type='result' id='%1' from='%2' to='%3'>"
                       "<query xmlns='consultant:init'><time>garbage</time></query></iq>")
            .arg(id, ProtocolSession::domain(), session.scenario->clientJid));
    // A time that does not parse resets the offset to 0.
    QTRY_COMPARE_WITH_TIMEOUT(session.network->timeOffset, 0, 20000);
    session.scenario->sendMessage(ProtocolSession::visitor("v12"), QStringLiteral("x"),
                                  {{"time", serverStamp}});
    flushIncoming();
    // With no offset the received time is the server stamp itself, 14:05:09.
    QCOMPARE(qobject_cast<TextNotification*>(session.recorder->received.first().second)->time,
             QDateTime::fromString(serverStamp, "yyyy-MM-dd hh:mm:ss"));
    // Without a display name the attribute is left out.
    const QString to = ProtocolSession::visitor("v12");
    // The same call as in chatMessageWireForm, now without a display name.
    emit session.network->sendMessage(to, QStringLiteral("hi"), QStringLiteral("normal"), true, false);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(to).size(), 1, 20000);
    QVERIFY(!session.scenario->messages(to).first().hasAttribute("displayName"));
}

// Adds the measured offset to serverTime: with 90 s, 14:05:09 becomes 14:06:39; after
// malformedSignInReply the offset is 0.
QDateTime consoleTime()
{
    return serverTime.addSecs(network->timeOffset);
}

// Runs the tests under a QCoreApplication, with no GUI; the moc include below is needed because
// the Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestProtocolSession)
#include "tst_protocol_session.moc"
