// The state services on a real session: the network service signed in to the stand-in of
// the chat service on loopback (plain stream), so that the services read the network
// service's own connection state, login and confirmed availability.

#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/IdleDetector.h"
#include "Business/QuickResponsesHelper.h"
#include "Business/VisitorHelper.h"
#include "Business/VisitorUpdater.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "state/StateTestSupport.h"
#include "support/FreePort.h"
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

// Brings what the services ask of the network service to the test's thread.
class Requests : public QObject
{
    Q_OBJECT
public:
    QStringList revisions;
    int ownLists = 0;
public slots:
    void visitorList(QString revision) { revisions << revision; }
    void ownList() { ++ownLists; }
};

class tst_StateSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInServer> standIn;
    Requests requests;
    QDateTime now;

    void signIn(const QString& user, const QString& secret)
    {
        Network* network = Core::network();
        const quint16 port = standIn->port();
        network->editLoginFields([&](Network::LoginFields& fields) {
            fields.user = user;
            fields.password = secret;
            fields.host = QStringLiteral("127.0.0.1");
            fields.port = port;
        });
        emit network->login();
    }

private slots:
    void initTestCase()
    {
        StateTest::prepareApplication();
        Settings::visitorListInterval.setValue(1);
        standIn = std::make_unique<StandInServer>();
        standIn->scenario().addOperator(login, password, QStringLiteral("State One"));
        standIn->scenario().addOperator(otherLogin, otherPassword, QStringLiteral("State Two"));
        QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));

        Core::initialize();
        QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), 30000);
        connect(Core::network(), SIGNAL(sendVisitorListDiff(QString)), &requests, SLOT(visitorList(QString)));
        connect(Core::network(), SIGNAL(loadQuickResponses()), &requests, SLOT(ownList()));
        now = QDateTime::currentDateTimeUtc();
        Core::idleDetector()->setClock([this] { return now; });
    }

    void cleanupTestCase()
    {
        emit Core::network()->goOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnected(), 10000);
        Core::stopWorkers();
        standIn.reset();
    }

    void nothingWhileSignedOut()
    {
        Core::visitorUpdater()->enabled = true;
        QTest::qWait(2500); // enabled, but the session is down
        QVERIFY(requests.revisions.isEmpty());
        QCOMPARE(requests.ownLists, 0);
    }

    void signInStartsPollingAndLoadsTheOwnListOnce()
    {
        // What the service will answer to the first poll.
        ServiceScenario::Visitor browsing, elsewhere;
        browsing.elements = {{"jid", "sv1@visitor." + standIn->domain()}, {"chatState", "browse"}};
        browsing.keys = {{"Basket", "3"}};
        elsewhere.elements = {
            {"jid", "sv2@visitor." + standIn->domain()}, {"chatState", "chat"}, {"currentOperator", "Boris"}};
        standIn->service()->visitors = {browsing, elsewhere};
        standIn->service()->revision = 4;

        signIn(login, password);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QVERIFY(Core::network()->isConnected());
        QTRY_VERIFY_WITH_TIMEOUT(!requests.revisions.isEmpty(), 10000);
        QCOMPARE(requests.revisions.first(), QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(requests.ownLists, 1, 10000);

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
        QTRY_VERIFY_WITH_TIMEOUT(requests.revisions.contains(QStringLiteral("4")), 10000);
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
        QVERIFY(detector->isAutoAway());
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
        const int sent = requests.revisions.size();
        QTest::qWait(2500); // polling stops while offline
        QCOMPARE(requests.revisions.size(), sent);

        signIn(login, password);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QTRY_VERIFY_WITH_TIMEOUT(requests.revisions.size() > sent, 10000);
        QCOMPARE(requests.ownLists, 1);
    }

    void anotherLoginLoadsItsList()
    {
        signIn(otherLogin, otherPassword); // re-login while online
        QTRY_COMPARE_WITH_TIMEOUT(requests.ownLists, 2, signInTimeout);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, signInTimeout);
        QCOMPARE(Core::network()->loginFields().user, otherLogin);
    }
};

QTEST_MAIN(tst_StateSession)
#include "tst_statesession.moc"
