// The state services on a real session: the network service signed in to the stand-in of
// the chat service on loopback (plain stream), so that the services read the network
// service's own connection state, login and confirmed availability.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/IdleDetector.h"
#include "Business/QuickResponsesHelper.h"
#include "Business/VisitorHelper.h"
#include "Business/VisitorUpdater.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/NetworkTest.h"
#include "support/RoundTrips.h"
#include "support/SignalRecorder.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {
const QString login = QStringLiteral("state-op1");
const QString password = QStringLiteral("Pw-state-7Gh!");
const QString otherLogin = QStringLiteral("state-op2");
const QString otherPassword = QStringLiteral("Pw-state-2Kq?");
const int signInTimeout = 30000;
} // namespace

class TestStateSession : public QObject
{
    Q_OBJECT

    ConsoleSession session;
    // What the services ask of the network service.
    SignalRecorder requests;
    QDateTime now;

    // As the login form signs in; the cases wait for what they look at.
    void signIn(const QString& user, const QString& secret)
    {
        NetworkTest::signIn(Core::network(), user, secret, QStringLiteral("127.0.0.1"),
                            session.standIn().port());
    }
    QStringList revisions() const
    {
        QStringList result;
        for (const QVariantList& a : requests.argumentsOf(QStringLiteral("visitorList")))
            result << a.value(0).toString();
        return result;
    }
    int ownLists() const { return requests.count(QStringLiteral("ownList")); }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        Settings::visitorListInterval.setValue(1);
        QVERIFY(session.start({{login, password, QStringLiteral("State One")},
                               {otherLogin, otherPassword, QStringLiteral("State Two")}}));
        Core::visitorUpdater()->setInterval(RoundTrips::quickPollInterval);
        requests.record(Core::network(), &Network::sendVisitorListDiff, QStringLiteral("visitorList"));
        requests.record(Core::network(), QOverload<>::of(&Network::loadQuickResponses),
                        QStringLiteral("ownList"));
        now = QDateTime::currentDateTimeUtc();
        Core::idleDetector()->setClock([this] { return now; });
    }

    void cleanupTestCase() { session.stop(); }

    void nothingWhileSignedOut()
    {
        Core::visitorUpdater()->enabled = true;
        // Enabled, but the session is down: the updater's steps pass without a poll.
        QVERIFY(RoundTrips::quickPollsPassed());
        QVERIFY(revisions().isEmpty());
        QCOMPARE(ownLists(), 0);
    }

    void signInStartsPollingAndLoadsTheOwnListOnce()
    {
        // What the service will answer to the first poll.
        ServiceScenario::Visitor browsing, elsewhere;
        browsing.elements = {{"jid", "sv1@visitor." + session.standIn().domain()}, {"chatState", "browse"}};
        browsing.keys = {{"Basket", "3"}};
        elsewhere.elements = {{"jid", "sv2@visitor." + session.standIn().domain()},
                              {"chatState", "chat"},
                              {"currentOperator", "Boris"}};
        session.scenario().visitors = {browsing, elsewhere};
        session.scenario().revision = 4;

        signIn(login, password);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QVERIFY(Core::network()->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!revisions().isEmpty(), 10000);
        QCOMPARE(revisions().first(), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(ownLists(), 1, 10000);

        // The answer travels through the updater to the store.
        VisitorHelper* store = Core::visitors();
        QTRY_COMPARE_WITH_TIMEOUT(store->onlineCount(), 2, 20000);
        QCOMPARE(store->visitorById(QStringLiteral("sv1"), false)->state, QStringLiteral("browse"));
        QCOMPARE(store->visitorById(QStringLiteral("sv2"), false)->state, QStringLiteral("busy"));
        QCOMPARE(store->visitorById(QStringLiteral("sv2"), false)->operatorDisplayName,
                 QStringLiteral("yyy"));
        QTRY_VERIFY_WITH_TIMEOUT(Core::customFields()->knownFields->contains(QStringLiteral("Basket")),
                                 10000);
        // The next poll asks for the differences since the answer's revision.
        QTRY_VERIFY_WITH_TIMEOUT(revisions().contains(QStringLiteral("4")), 10000);
    }

    void idleSwitchAndBackOnTheSession()
    {
        Settings::autoOffline.setValue(true);
        Settings::autoOfflineMinutes.setValue(10);
        Settings::autoOfflineState.remove();
        IdleDetector* detector = Core::idleDetector();
        detector->mark();
        now = now.addSecs(10 * 60);
        QVERIFY(QMetaObject::invokeMethod(detector, "timeout"));
        // The server echoes the away presence; the confirmed state follows it.
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Away, signInTimeout);
        detector->mark(); // the operator is back
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        Settings::autoOffline.setValue(false);
    }

    void sameLoginAgainLoadsNothing()
    {
        emit Core::network()->goOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnected(), signInTimeout);
        // A step under way when the session went down has ended.
        QVERIFY(RoundTrips::updaterPassed(Core::visitorUpdater(), 0));
        const int sent = revisions().size();
        QVERIFY(RoundTrips::quickPollsPassed()); // polling stops while offline
        QCOMPARE(revisions().size(), sent);

        signIn(login, password);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(revisions().size() > sent, 10000);
        QCOMPARE(ownLists(), 1);
    }

    void anotherLoginLoadsItsList()
    {
        signIn(otherLogin, otherPassword); // re-login while online
        QTRY_COMPARE_WITH_TIMEOUT(ownLists(), 2, signInTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QCOMPARE(Core::network()->loginFields().user, otherLogin);
    }
};

QTEST_MAIN(TestStateSession)
#include "tst_statesession.moc"
