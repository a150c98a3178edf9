// The ledger of service queries on its own: which replies count, and that each counts once.

#include "Base/Endpoints.h"
#include "Network/QueryLedger.h"

#include <QXmppIq.h>
#include <QtTest>

// Each slot checks one rule of the ledger; every check builds its own ledger, so no entry carries
// over from one row or slot to the next.
class TestQueryLedger : public QObject
{
    Q_OBJECT
private slots:
    void replyCountsFromWhereTheQueryWent_data();
    void replyCountsFromWhereTheQueryWent();
    void quickResponsesKeepWhoseListTheyAskedFor();
};

namespace {
// The account passed to every ledger call; a sender carrying this address with any resource counts
// as the account itself.
const QString account = QStringLiteral("op@chat.example");
}

// Each row gives where the query went (empty for the account's server), who answered, and whether
// the ledger should take that answer.
void TestQueryLedger::replyCountsFromWhereTheQueryWent_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("taken");
    const QString domain = Endpoints::chatDomain();
    // To the account's server: its domain, the account itself or no sender answer.
    QTest::newRow("server, from its domain") << QString() << domain << true;
    // The account's own address with a resource still counts as the server side answering.
    QTest::newRow("server, from the account") << QString() << account + QStringLiteral("/Vantorell") << true;
    QTest::newRow("server, without a sender") << QString() << QString() << true;
    QTest::newRow("server, from another account")
        << QString() << QStringLiteral("other@chat.example") << false;
    // To an address: only that address, in any case of letters and from any resource.
    QTest::newRow("visitor, from the visitor")
        << QStringLiteral("v1@visitor.example") << QStringLiteral("V1@Visitor.example/web") << true;
    // A query sent to a visitor is not answered by the server, even though the server would count
    // for a query sent to it.
    QTest::newRow("visitor, from the server") << QStringLiteral("v1@visitor.example") << domain << false;
    QTest::newRow("visitor, from another visitor")
        << QStringLiteral("v1@visitor.example") << QStringLiteral("v2@visitor.example/web") << false;
}

// Each row checks that a match can be looked at without using it up, and that taking it uses it
// up.
void TestQueryLedger::replyCountsFromWhereTheQueryWent()
{
    QFETCH(QString, to);
    QFETCH(QString, from);
    QFETCH(bool, taken);
    QueryLedger ledger;
    QXmppIq query(QXmppIq::Get);
    query.setTo(to);
    ledger.noteSent(query);
    // An id never sent fails the check, so a match depends on the id as well as the sender.
    QVERIFY(!ledger.isAskedFor(QStringLiteral("another-id"), from, account));
    QCOMPARE(ledger.isAskedFor(query.id(), from, account), taken);
    // When the sender is refused, take returns false too, and the entry is left in place.
    QCOMPARE(ledger.take(query.id(), from, account), taken);
    // Once only.
    QVERIFY(!ledger.take(query.id(), from, account));
    // After a successful take the entry is gone. For a refused sender it never matched, so both
    // checks are false in every row.
    QVERIFY(!ledger.isAskedFor(query.id(), from, account));
}

// The ledger remembers whose quick-response list each query id asked for and hands that login back
// once.
void TestQueryLedger::quickResponsesKeepWhoseListTheyAskedFor()
{
    QueryLedger ledger;
    ledger.noteQuickResponses(QStringLiteral("q1"), QStringLiteral("op"));
    ledger.noteQuickResponses(QStringLiteral("q2"), QStringLiteral("colleague"));
    QCOMPARE(ledger.takeQuickResponses(QStringLiteral("q2")), QStringLiteral("colleague"));
    // A second take of the same id returns an empty string rather than the login again.
    QCOMPARE(ledger.takeQuickResponses(QStringLiteral("q2")), QString());
    ledger.clear();
    // Clearing drops "q1" as well, although it was never taken.
    QCOMPARE(ledger.takeQuickResponses(QStringLiteral("q1")), QString());
}

QTEST_GUILESS_MAIN(TestQueryLedger)
#include "tst_queryledger.moc"
