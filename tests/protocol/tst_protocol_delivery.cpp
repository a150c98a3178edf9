// Delivery checks on real time: a confirmed message is checked every 5 s and sent again,
// the same stanza, up to three times until its receipt arrives. All three cases run at once,
// so the test takes about 22 s.

#include "support/DebugCapture.h"
#include "support/ProtocolSession.h"

#include "tools/standin/LoopbackHttpServer.h"

#include <QNetworkReply>
#include <QtTest>

class TestProtocolDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void resendsUntilConfirmed();
    void receiptsOnlyWhileAwaited();
    void requestsAfterShutdownDoNothing();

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

void TestProtocolDelivery::receiptsOnlyWhileAwaited()
{
    // Receipts for messages the console never sent (of any number and size) are dropped, not
    // kept; the receipt of a message that waits for one counts, once.
    DebugCapture capture;
    const auto dropped = [] {
        return DebugCapture::lines()
            .filter(QStringLiteral("A receipt for no message waiting for one"))
            .size();
    };
    const QString visitor = ProtocolSession::visitor("prompt");
    const auto sendReceipt = [this, &visitor](const QString& id) {
        return session.scenario->sendMessage(visitor + "/web", QString(), {},
                                             "<received xmlns='urn:xmpp:receipts' id='" + id + "'/>");
    };
    QVERIFY(sendReceipt(QStringLiteral("never-sent")));
    QVERIFY(sendReceipt(QString(100 * 1024, QLatin1Char('x'))));
    QTRY_COMPARE_WITH_TIMEOUT(dropped(), 2, 20000);

    emit session.network->sendMessage(visitor, QStringLiteral("hello"), QStringLiteral("normal"), true, true);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(visitor).size(), 1, 20000);
    const QString id = session.scenario->messages(visitor).first().attribute("id");
    // The stand-in confirms at once; the check at 5 s finds it.
    QTRY_VERIFY_WITH_TIMEOUT(DebugCapture::contains(QStringLiteral("is delivered")), 15000);
    QCOMPARE(dropped(), 2);
    QCOMPARE(session.scenario->messages(visitor).size(), 1);

    // After the verdict the id is no longer waited for.
    QVERIFY(sendReceipt(id));
    QTRY_COMPARE_WITH_TIMEOUT(dropped(), 3, 20000);
}

void TestProtocolDelivery::requestsAfterShutdownDoNothing()
{
    // Last: it releases the session. What is still under way then (a delivery check, a
    // download) and whatever is asked afterwards must find nothing to touch.
    LoopbackHttpServer http;
    QVERIFY(http.start());
    LoopbackHttpServer::Route stalled;
    stalled.body = QByteArray(100000, 'x');
    stalled.stall = true;
    http.setRoute("/data/slow", stalled);
    const QString never = ProtocolSession::visitor("never-again");
    session.scenario->receiptDelays.insert(never, -1);
    emit session.network->sendMessage(never, QStringLiteral("pending"), QStringLiteral("normal"), true, true);
    emit session.network->downloadFile(http.url("/data/slow"));
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(never).size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 1, 20000);

    session.network->shutdown();
    Network* released = session.network;
    QVERIFY(released->findChildren<QNetworkReply*>().isEmpty());
    const int stanzas = session.scenario->stanzas.size();
    emit released->sendMessage(never, QStringLiteral("after"), QStringLiteral("normal"), true, true);
    emit released->sendTyping(never);
    emit released->redirectVisitorTo(never, QStringLiteral("bob"), QStringLiteral("x"));
    emit released->loadHistory(QStringLiteral("never-again"));
    emit released->sendVisitorListDiff(QStringLiteral("1"));
    emit released->getRemoteFileSize(http.url("/data/slow"));
    emit released->downloadFile(http.url("/data/slow"));
    emit released->uploadFile(QStringLiteral(VANTORELL_SOURCE_DIR "/README.md"));
    emit released->cancelFileOperations();
    emit released->setState(Network::Away);
    emit released->login();
    emit released->goOffline();
    // Past the pending delivery check.
    QTest::qWait(6000);
    QCOMPARE(session.scenario->stanzas.size(), stanzas);
    QCOMPARE(http.requests.size(), 1);
    QVERIFY(released->findChildren<QNetworkReply*>().isEmpty());
    QVERIFY(!released->isConnected());
}

QTEST_GUILESS_MAIN(TestProtocolDelivery)
#include "tst_protocol_delivery.moc"
