// Delivery checks: a confirmed message is checked every interval (5 s as the service is
// built) and sent again, the same stanza, up to three times until its receipt arrives. The
// checks here run at a short interval, and the tests follow what the stand-in receives.

#include "Base/WorkerThread.h"
#include "support/DebugCapture.h"
#include "support/ProtocolSession.h"

#include "tools/standin/LoopbackHttpServer.h"

#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>
#include <QXmppUtils.h>
#include <QtTest>

namespace {
// Long beside a receipt's way back over loopback, even on a busy machine: a receipt sent
// when a copy arrives is in before the next check.
constexpr int checkInterval = 1000;
const int waitTimeout = 20000;

// The delivery check's debug line of the message with this id ("is delivered", "cannot be
// delivered", ...).
bool verdictLogged(const QString& id, const QString& verdict)
{
    const QStringList lines = DebugCapture::lines();
    for (const QString& line : lines) {
        if (line.contains(id) && line.contains(verdict))
            return true;
    }
    return false;
}
} // namespace

class TestProtocolDelivery : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void checksEveryFiveSecondsByDefault();
    void resendsUntilConfirmed();
    void receiptsOnlyWhileAwaited();
    void requestsAfterShutdownDoNothing();

private:
    // Everything the console has sent so far has reached the stand-in: the stream keeps its
    // order, so a message sent last arrives after all of it.
    bool allArrived();
    bool sendReceipt(const QString& visitor, const QString& id);

    ProtocolSession session;
    int barriers = 0;
};

void TestProtocolDelivery::initTestCase()
{
    QVERIFY(session.startServer());
    QVERIFY(session.signIn());
}

bool TestProtocolDelivery::allArrived()
{
    const QString barrier = ProtocolSession::visitor(QStringLiteral("barrier"));
    const int expected = ++barriers;
    emit session.network->sendMessage(barrier, QStringLiteral("barrier"), QStringLiteral("normal"), true,
                                      false);
    return QTest::qWaitFor([&] { return session.scenario->messages(barrier).size() == expected; },
                           waitTimeout);
}

bool TestProtocolDelivery::sendReceipt(const QString& visitor, const QString& id)
{
    return session.scenario->sendMessage(visitor + "/web", QString(), {},
                                         "<received xmlns='urn:xmpp:receipts' id='" + id + "'/>");
}

void TestProtocolDelivery::checksEveryFiveSecondsByDefault()
{
    // First, before any test sets the interval: what the service's peers see.
    const QString visitor = ProtocolSession::visitor("default");
    emit session.network->sendMessage(visitor, QStringLiteral("hello"), QStringLiteral("normal"), true, true);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(visitor).size(), 1, waitTimeout);
    int interval = -1;
    Network* network = session.network;
    QMetaObject::invokeMethod(
        network,
        [network, &interval] {
            if (auto* check = network->findChild<QTimer*>(QStringLiteral("deliveryCheck")))
                interval = check->interval();
        },
        Qt::BlockingQueuedConnection);
    QCOMPARE(interval, 5000);
}

void TestProtocolDelivery::resendsUntilConfirmed()
{
    session.network->setDeliveryCheckInterval(checkInterval);
    DebugCapture capture;
    const QString late = ProtocolSession::visitor("late");
    const QString never = ProtocolSession::visitor("never");
    const QString unconfirmed = ProtocolSession::visitor("unconfirmed");
    session.scenario->receiptDelays.insert(late, -1);
    session.scenario->receiptDelays.insert(never, -1);
    // The late receipt comes once the first resend is in: after the first check, before the
    // second.
    QElapsedTimer clock;
    QList<qint64> neverArrivals;
    const QMetaObject::Connection watch =
        connect(session.scenario, &ServiceScenario::messageReceived, this, [&](const QDomElement& message) {
            const QString to = QXmppUtils::jidToBareJid(message.attribute(QStringLiteral("to")));
            if (to == never)
                neverArrivals << clock.elapsed();
            if (to == late && session.scenario->messages(late).size() == 2)
                sendReceipt(late, message.attribute(QStringLiteral("id")));
        });
    const auto unwatch = qScopeGuard([watch] { disconnect(watch); });

    clock.start();
    emit session.network->sendMessage(late, QStringLiteral("late"), QStringLiteral("normal"), true, true);
    emit session.network->sendMessage(never, QStringLiteral("never"), QStringLiteral("normal"), true, true);
    emit session.network->sendMessage(unconfirmed, QStringLiteral("once"), QStringLiteral("normal"), true,
                                      false);
    QTRY_VERIFY_WITH_TIMEOUT(!session.scenario->messages(late).isEmpty() &&
                                 !session.scenario->messages(never).isEmpty(),
                             waitTimeout);
    const QString lateId = session.scenario->messages(late).first().attribute("id");
    const QString neverId = session.scenario->messages(never).first().attribute("id");

    // Never confirmed: sent at once and after each of three checks, given up at the fourth.
    QTRY_VERIFY_WITH_TIMEOUT(verdictLogged(neverId, QStringLiteral("cannot be delivered")), waitTimeout);
    // Confirmed between the first and the second check: the second finds it.
    QTRY_VERIFY_WITH_TIMEOUT(verdictLogged(lateId, QStringLiteral("is delivered")), waitTimeout);
    QVERIFY(allArrived());
    QCOMPARE(session.scenario->messages(never).size(), 1 + DeliveryChecks::resends);
    QCOMPARE(session.scenario->messages(late).size(), 2);
    QCOMPARE(session.scenario->messages(unconfirmed).size(), 1);
    QVERIFY(session.scenario->messages(unconfirmed).first().firstChildElement("request").isNull());
    // A resend waits for its check: the last copy went out three intervals after the first
    // (give or take a coarse timer's slack and the way over loopback).
    QCOMPARE(neverArrivals.size(), 1 + DeliveryChecks::resends);
    QVERIFY2(neverArrivals.last() - neverArrivals.first() >= 2 * checkInterval,
             qPrintable(QString::number(neverArrivals.last() - neverArrivals.first())));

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
    session.network->setDeliveryCheckInterval(checkInterval);
    DebugCapture capture;
    const auto dropped = [] {
        return DebugCapture::lines()
            .filter(QStringLiteral("A receipt for no message waiting for one"))
            .size();
    };
    const QString visitor = ProtocolSession::visitor("prompt");
    QVERIFY(sendReceipt(visitor, QStringLiteral("never-sent")));
    QVERIFY(sendReceipt(visitor, QString(100 * 1024, QLatin1Char('x'))));
    QTRY_COMPARE_WITH_TIMEOUT(dropped(), 2, waitTimeout);

    emit session.network->sendMessage(visitor, QStringLiteral("hello"), QStringLiteral("normal"), true, true);
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(visitor).size(), 1, waitTimeout);
    const QString id = session.scenario->messages(visitor).first().attribute("id");
    // The stand-in confirms at once; the first check finds it.
    QTRY_VERIFY_WITH_TIMEOUT(verdictLogged(id, QStringLiteral("is delivered")), waitTimeout);
    QCOMPARE(dropped(), 2);
    QVERIFY(allArrived());
    QCOMPARE(session.scenario->messages(visitor).size(), 1);

    // After the verdict the id is no longer waited for.
    QVERIFY(sendReceipt(visitor, id));
    QTRY_COMPARE_WITH_TIMEOUT(dropped(), 3, waitTimeout);
}

void TestProtocolDelivery::requestsAfterShutdownDoNothing()
{
    // Last: it releases the session. What is still under way then (a delivery check, a
    // download) and whatever is asked afterwards must find nothing to touch.
    const int interval = 200;
    session.network->setDeliveryCheckInterval(interval);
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
    QTRY_COMPARE_WITH_TIMEOUT(session.scenario->messages(never).size(), 1, waitTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 1, waitTimeout);

    if (auto* thread = qobject_cast<WorkerThread*>(session.network->thread()))
        thread->join(); // releases the session on its thread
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
    // No timer of the service's is left to go off; and past the time the pending check would
    // have gone off, nothing went out.
    const QList<QTimer*> timers = released->findChildren<QTimer*>();
    for (const QTimer* timer : timers)
        QVERIFY2(!timer->isActive(), qPrintable(timer->objectName()));
    QTest::qWait(2 * interval);
    QCOMPARE(session.scenario->stanzas.size(), stanzas);
    QCOMPARE(http.requests.size(), 1);
    QVERIFY(released->findChildren<QNetworkReply*>().isEmpty());
    QVERIFY(!released->isConnected());
}

QTEST_GUILESS_MAIN(TestProtocolDelivery)
#include "tst_protocol_delivery.moc"
