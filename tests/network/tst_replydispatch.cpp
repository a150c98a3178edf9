// The reply dispatch on its own: which replies are taken, from whom, and to which signal each
// goes; and which leave their query outstanding.

#include "Base/Endpoints.h"
#include "Network/QueryLedger.h"
#include "Network/ReplyDispatch.h"

#include <QDomDocument>
#include <QXmppElement.h>
#include <QXmppIq.h>
#include <QtTest>

class TestReplyDispatch : public QObject
{
    Q_OBJECT
private slots:
    void eachReplyToItsSignal_data();
    void eachReplyToItsSignal();
};

namespace {
const QString account = QStringLiteral("op@chat.example");
const QString visitor = QStringLiteral("v1@visitor.example");

// Builds a received reply with the fixed id "q1", addressed to a resource of the account, by
// parsing XML. qFatal stops the whole run if a row's child is not well-formed XML.
QXmppIq reply(const QString& type, const QString& from, const QString& child)
{
    QDomDocument document;
    // A single arg call with several arguments fills %1 to %4 in one pass, so a value containing a
    // % sign is not substituted again.
    const QString xml = QStringLiteral("<iq type='%1' id='q1' from='%2' to='%3/Vantorell'>%4</iq>")
                            .arg(type, from, account, child);
    if (!document.setContent(xml))
        qFatal("unreadable reply");
    QXmppIq iq;
    iq.parse(document.documentElement());
    return iq;
}

// Wraps content in a query element in the "consultant:" namespace. With the default empty content,
// rows can send a reply that has no record or responses.
QString query(const char* ns, const QString& content = QString())
{
    return QStringLiteral("<query xmlns='consultant:%1'>%2</query>").arg(QLatin1String(ns), content);
}
} // namespace

void TestReplyDispatch::eachReplyToItsSignal_data()
{
    QTest::addColumn<QString>("to"); // where the query went ("" the server)
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("child");
    QTest::addColumn<QString>("emitted"); // "" for none
    QTest::addColumn<bool>("outstanding");
    const QString server = Endpoints::chatDomain();
    // Visitor answers come from a resource of the visitor's address, which the ledger accepts.
    const QString web = visitor + QStringLiteral("/web");
    const QString responses = QStringLiteral("<responses><response uuid='r1'>Hi</response></responses>");
    QTest::newRow("init") << QString() << "result" << server << query("init") << "init" << false;
    QTest::newRow("difference") << QString() << "result" << server << query("visitorlistdiff") << "difference"
                                << false;
    QTest::newRow("history") << QString() << "result" << server << query("history") << "history" << false;
    QTest::newRow("operators") << QString() << "result" << server << query("operatorlist") << "operators"
                               << false;
    QTest::newRow("seize given") << visitor << "result" << web << query("seizevisitor", "ok")
                                 << "seize v1 given" << false;
    QTest::newRow("seize refused") << visitor << "result" << web << query("seizevisitor", "busy")
                                   << "seize v1 refused" << false;
    QTest::newRow("visitor info") << visitor << "result" << web << query("visitorinfo", "<visitor id='v1'/>")
                                  << "visitorInfo v1" << false;
    // A visitor-info reply with no visitor record emits nothing, yet its query still counts as
    // answered.
    QTest::newRow("visitor info without a record")
        << visitor << "result" << web << query("visitorinfo") << "" << false;
    // The expected login "colleague" is the one noted against "q1" before dispatch.
    QTest::newRow("quick responses") << QString() << "result" << server << query("quickresponse", responses)
                                     << "quickResponses colleague" << false;
    // Without its responses the request stays.
    QTest::newRow("quick responses without responses")
        << QString() << "result" << server << query("quickresponse") << "" << true;
    // An error answers its query too.
    QTest::newRow("error") << QString() << "error" << server << query("init") << "" << false;
    // Anyone may send the console a result.
    QTest::newRow("from another account")
        << QString() << "result" << QStringLiteral("other@chat.example/x") << query("init") << "" << true;
    // The server cannot answer a query that was sent to a visitor, so no signal is emitted and the
    // entry stays.
    QTest::newRow("from the server, asked of a visitor")
        << visitor << "result" << server << query("seizevisitor", "ok") << "" << true;
    // A namespace the dispatch does not know is neither emitted nor taken from the ledger.
    QTest::newRow("unknown namespace") << QString() << "result" << server << query("unheard") << "" << true;
    // A get is a request, not a reply, so it is ignored even from the server.
    QTest::newRow("a get of the server's") << QString() << "get" << server << query("init") << "" << true;
}

void TestReplyDispatch::eachReplyToItsSignal()
{
    QFETCH(QString, to);
    QFETCH(QString, type);
    QFETCH(QString, from);
    QFETCH(QString, child);
    QFETCH(QString, emitted);
    QFETCH(bool, outstanding);
    QueryLedger ledger;
    // The sent query uses the same id, "q1", as every built reply, so only the sender, type and
    // child decide the outcome.
    QXmppIq sent(QXmppIq::Get);
    sent.setId(QStringLiteral("q1"));
    sent.setTo(to);
    ledger.noteSent(sent);
    // A login is noted in every row. Only the quick-response rows read it back.
    ledger.noteQuickResponses(sent.id(), QStringLiteral("colleague"));
    ReplyDispatch replies(ledger, [] { return account; });
    // Each handler adds a label, with "?" appended when the payload does not match the expected
    // namespace, id or child. A wrong payload then fails the comparison under its own label.
    QStringList seen;
    connect(&replies, &ReplyDispatch::differenceReplied, this, [&](const QXmppElement& q) {
        seen << (q.attribute("xmlns") == "consultant:visitorlistdiff" ? "difference" : "difference?");
    });
    connect(&replies, &ReplyDispatch::initReplied, this, [&](const QXmppElement& q) {
        seen << (q.attribute("xmlns") == "consultant:init" ? "init" : "init?");
    });
    connect(&replies, &ReplyDispatch::historyReplied, this,
            [&](const QXmppIq& iq) { seen << (iq.id() == "q1" ? "history" : "history?"); });
    connect(&replies, &ReplyDispatch::operatorsReplied, this,
            [&](const QXmppIq& iq) { seen << (iq.id() == "q1" ? "operators" : "operators?"); });
    connect(&replies, &ReplyDispatch::seizeAnswered, this, [&](const QString& vid, bool given) {
        seen << QStringLiteral("seize %1 %2").arg(vid, given ? "given" : "refused");
    });
    connect(&replies, &ReplyDispatch::visitorInfoReplied, this,
            [&](const QXmppElement& record) { seen << "visitorInfo " + record.attribute("id"); });
    connect(&replies, &ReplyDispatch::quickResponsesReplied, this,
            [&](const QString& login, const QXmppElement& q) {
                seen << "quickResponses " + login + (q.firstChildElement("responses").isNull() ? "?" : "");
            });

    replies.dispatch(reply(type, from, child));
    // Exactly one signal, or none, is expected per reply.
    QCOMPARE(seen, emitted.isEmpty() ? QStringList() : QStringList{emitted});
    // Asked of whoever it went to, an answer from there is still awaited or not.
    const QString rightful = to.isEmpty() ? Endpoints::chatDomain() : to + QStringLiteral("/web");
    QCOMPARE(ledger.isAskedFor(sent.id(), rightful, account), outstanding);
    // A reply counts once.
    seen.clear();
    // Sending the same reply a second time emits nothing in every row. Either the first dispatch
    // took the entry, or the same reasons refuse it again.
    replies.dispatch(reply(type, from, child));
    QVERIFY(seen.isEmpty());
}

// Runs the slots with a core application, so no display is needed.
QTEST_GUILESS_MAIN(TestReplyDispatch)
#include "tst_replydispatch.moc"
