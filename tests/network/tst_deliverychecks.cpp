// The delivery checks on their own: what is sent again, when a message counts as delivered,
// and what is reported when it never does.

#include "Network/DeliveryChecks.h"
#include "Network/OutgoingMessages.h"

#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

class TestDeliveryChecks : public QObject
{
    Q_OBJECT
private slots:
    void resendsUntilConfirmed_data();
    void resendsUntilConfirmed();
    void unknownReceiptIsDropped();
    void clearStopsEveryCheck();
};

namespace {
constexpr int interval = 20;

XmppMessage message(const QString& to, const QString& body)
{
    return OutgoingMessages::chatMessage(to, body, QStringLiteral("normal"), true, QStringLiteral("Op"),
                                         true);
}
} // namespace

void TestDeliveryChecks::resendsUntilConfirmed_data()
{
    QTest::addColumn<int>("confirmAfter"); // resends seen before the receipt; -1 never
    QTest::addColumn<int>("resends");
    QTest::addColumn<bool>("reported");
    QTest::newRow("confirmed at once") << 0 << 0 << false;
    QTest::newRow("confirmed after one resend") << 1 << 1 << false;
    QTest::newRow("confirmed after the last resend")
        << DeliveryChecks::resends << DeliveryChecks::resends << false;
    QTest::newRow("never confirmed") << -1 << DeliveryChecks::resends << true;
}

void TestDeliveryChecks::resendsUntilConfirmed()
{
    QFETCH(int, confirmAfter);
    QFETCH(int, resends);
    QFETCH(bool, reported);
    QList<XmppMessage> sent;
    DeliveryChecks* watching = nullptr;
    const XmppMessage chat = message(QStringLiteral("v1@visitor.example/web"), QStringLiteral("a < b & c"));
    // The receipt comes right after the resend it answers.
    DeliveryChecks checks([&](const XmppMessage& m) {
        sent << m;
        if (sent.size() == confirmAfter)
            QVERIFY(watching->confirm(chat.id()));
    });
    watching = &checks;
    checks.setInterval(interval);
    QSignalSpy notDelivered(&checks, &DeliveryChecks::notDelivered);
    checks.watch(chat);
    if (confirmAfter == 0)
        QVERIFY(checks.confirm(chat.id()));
    // Every check has run once the table has let the message go.
    QTRY_VERIFY(checks.findChildren<QTimer*>().isEmpty());
    QCOMPARE(sent.size(), resends);
    for (const XmppMessage& again : qAsConst(sent))
        QCOMPARE(again.id(), chat.id());
    QCOMPARE(notDelivered.size(), reported ? 1 : 0);
    if (reported) {
        QCOMPARE(notDelivered.first().at(0).toString(), QStringLiteral("v1@visitor.example/web"));
        // The text as the operator wrote it, not as the stanza carries it.
        QCOMPARE(notDelivered.first().at(1).toString(), QStringLiteral("a < b & c"));
    }
    // The message is no longer waited for.
    QVERIFY(!checks.confirm(chat.id()));
}

void TestDeliveryChecks::unknownReceiptIsDropped()
{
    DeliveryChecks checks([](const XmppMessage&) {});
    QVERIFY(!checks.confirm(QStringLiteral("never-sent")));
    checks.setInterval(interval);
    const XmppMessage chat = message(QStringLiteral("v2@visitor.example/web"), QStringLiteral("hi"));
    checks.watch(chat);
    QVERIFY(!checks.confirm(QStringLiteral("never-sent")));
    QVERIFY(checks.confirm(chat.id()));
}

void TestDeliveryChecks::clearStopsEveryCheck()
{
    int sent = 0;
    DeliveryChecks checks([&sent](const XmppMessage&) { ++sent; });
    checks.setInterval(interval);
    QSignalSpy notDelivered(&checks, &DeliveryChecks::notDelivered);
    checks.watch(message(QStringLiteral("v3@visitor.example/web"), QStringLiteral("one")));
    checks.watch(message(QStringLiteral("v4@visitor.example/web"), QStringLiteral("two")));
    QCOMPARE(checks.findChildren<QTimer*>().size(), 2);
    checks.clear();
    QVERIFY(checks.findChildren<QTimer*>().isEmpty());
    // A later check would have run by the time this one has.
    QTimer sentinel;
    sentinel.setSingleShot(true);
    QSignalSpy passed(&sentinel, &QTimer::timeout);
    sentinel.start(4 * interval);
    QVERIFY(passed.wait());
    QCOMPARE(sent, 0);
    QCOMPARE(notDelivered.size(), 0);
}

QTEST_GUILESS_MAIN(TestDeliveryChecks)
#include "tst_deliverychecks.moc"
