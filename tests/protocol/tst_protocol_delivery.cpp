// Delivery checks on real time: a confirmed message is checked every 5 s and sent again,
// the same stanza, up to three times until its receipt arrives. All three cases run at once,
// so the test takes about 22 s.

#include "ProtocolSession.h"

#include <QtTest>

class TestProtocolDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resendsUntilConfirmed();

private:
    ProtocolSession session;
};

void TestProtocolDelivery::initTestCase()
{
    QVERIFY(session.startServer());
    QVERIFY(session.signIn());
}

void TestProtocolDelivery::resendsUntilConfirmed()
{
    const QString late = ProtocolSession::visitor("late");
    const QString never = ProtocolSession::visitor("never");
    const QString unconfirmed = ProtocolSession::visitor("unconfirmed");
    session.scenario->receiptDelays.insert(late, 7000);
    session.scenario->receiptDelays.insert(never, -1);

    QElapsedTimer clock;
    clock.start();
    emit session.network->sendMessage(late, QStringLiteral("late"), QStringLiteral("normal"), true, true);
    emit session.network->sendMessage(never, QStringLiteral("never"), QStringLiteral("normal"), true, true);
    emit session.network->sendMessage(unconfirmed, QStringLiteral("once"), QStringLiteral("normal"), true,
                                      false);

    // Never confirmed: sent at 0, 5, 10 and 15 s, given up at 20 s.
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(never).size(), 4, 20000);
    QVERIFY2(clock.elapsed() >= 14000, qPrintable(QString::number(clock.elapsed())));
    // Past the verdict at 20 s nothing more goes out.
    QTest::qWait(qMax<qint64>(0, 22000 - clock.elapsed()));
    QCOMPARE(session.scenario->messages(never).size(), 4);

    // Confirmed after 7 s: sent at 0 and 5 s; the check at 10 s finds the receipt.
    QCOMPARE(session.scenario->messages(late).size(), 2);
    QCOMPARE(session.scenario->messages(unconfirmed).size(), 1);
    QVERIFY(session.scenario->messages(unconfirmed).first().firstChildElement("request").isNull());

    // Every resend is the same stanza, still asking for a receipt.
    for (const QString& to : {late, never}) {
        const QList<QDomElement> sent = session.scenario->messages(to);
        for (const QDomElement& m : sent) {
            QCOMPARE(m.attribute("id"), sent.first().attribute("id"));
            QCOMPARE(m.attribute("time"), sent.first().attribute("time"));
            QCOMPARE(m.firstChildElement("body").text(), sent.first().firstChildElement("body").text());
            QCOMPARE(m.firstChildElement("request").namespaceURI(), QStringLiteral("urn:xmpp:receipts"));
        }
    }
}

QTEST_GUILESS_MAIN(TestProtocolDelivery)
#include "tst_protocol_delivery.moc"
