/*
 * Signs in once against a locally started XMPP server, then checks that the main window's
 * status-bar indicator, window title and status message follow the network's confirmed state.
 * initTestCase issues a certificate for the chat domain from a throw-away authority and trusts it
 * in this process. It then starts the server with a single account, initialises Core and waits
 * until the network is Online. Every test shares that one session. goingOfflineShowsDisconnected
 * is declared after the state rows, so it leaves the network offline just before cleanupTestCase
 * stops the workers and then the server.
 */
#include "Business/Core.h"
#include "Business/OnlineStateIndicator.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Endpoints.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "support/NetworkTest.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"
#include "support/Widgets.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
// Must match the one account given to the server in initTestCase; the window title is also
// expected to end with it.
const QString login = QStringLiteral("anna");
const QString password = QStringLiteral("indicator-secret");
// Upper bound in milliseconds for each wait on a network state change, the initial sign-in
// included.
const int signInTimeout = 30000;

using TestWidgets::resourceImage;

// Reads the indicator's pixmap by value and passes it through TestWidgets::comparable, so it can
// be compared with the expected resource image.
QImage shown(OnlineStateIndicator* indicator)
{
    return TestWidgets::comparable(indicator->pixmap(Qt::ReturnByValue));
}

// Searches the status bar's descendants by object name and yields null when none is found; only
// the first test checks for that before using it.
OnlineStateIndicator* indicatorOf(MainWindow& w)
{
    return w.statusBar()->findChild<OnlineStateIndicator*>(QStringLiteral("onlineStateIndicator"));
}
} // namespace

class TestOnline : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void windowBuiltWhileOnlineShowsOnlineAtOnce();
    void indicatorFollowsConfirmedState_data();
    void indicatorFollowsConfirmedState();
    void goingOfflineShowsDisconnected();
    void cleanupTestCase();

private:
    // Holds the authority's certificate and key files for the whole run; QTemporaryDir removes
    // them when the test object is destroyed.
    QTemporaryDir certificates;
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<ProsodyServer> prosody;
};

void TestOnline::initTestCase()
{
    Q_INIT_RESOURCE(Business);
    // Gives this process the application's own organization and application names, so settings
    // read during the run are the application's.
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    QVERIFY(certificates.isValid());
    authority = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("online"));
    QVERIFY2(authority->isValid(), qPrintable(authority->errorString()));
    QVERIFY2(authority->issue(Endpoints::chatDomain(), QStringLiteral("chat")),
             qPrintable(authority->errorString()));
    // Must happen before the client connects, or the TLS handshake with the server's newly issued
    // certificate would not be accepted.
    authority->trustInThisProcess();
    prosody = std::make_unique<ProsodyServer>(
        Endpoints::chatDomain(), authority->certificateFile(QStringLiteral("chat")),
        authority->keyFile(QStringLiteral("chat")), QList<ProsodyServer::Account>{{login, password}});
    QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));

    Core::initialize();
    Network* network = Core::network();
    QTRY_VERIFY_WITH_TIMEOUT(network->isInitialized(), 15000);
    NetworkTest::signIn(network, login, password, QStringLiteral("127.0.0.1"), prosody->port());
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
}

void TestOnline::windowBuiltWhileOnlineShowsOnlineAtOnce()
{
    // Built after sign-in has finished; the icon is checked before the event loop runs, so the
    // window must take the online state when it is constructed.
    MainWindow w(nullptr, true, nullptr);
    OnlineStateIndicator* indicator = indicatorOf(w);
    QVERIFY(indicator);
    // Before any state change reaches the new window.
    QCOMPARE(shown(indicator), resourceImage(QStringLiteral(":/Images/Statuses/online16.png")));
    // A window made while signed in (after a language change) names the login at once.
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantorell - ") + login);
}

void TestOnline::indicatorFollowsConfirmedState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("icon");
    // The state goes in as an int. Each row starts from the state the previous row left, and the
    // last row returns to Online.
    QTest::newRow("2nd line") << int(Network::Dnd) << ":/Images/Statuses/2ndline16.png";
    QTest::newRow("away") << int(Network::Away) << ":/Images/Statuses/away16.png";
    QTest::newRow("online again") << int(Network::Online) << ":/Images/Statuses/online16.png";
}

void TestOnline::indicatorFollowsConfirmedState()
{
    QFETCH(int, state);
    QFETCH(QString, icon);
    MainWindow w(nullptr, true, nullptr);
    w.show();
    emit Core::network()->setState(Network::OnlineState(state));
    // Waits for the network to confirm the requested state before the indicator is looked at.
    QTRY_COMPARE_WITH_TIMEOUT(int(Core::network()->state()), state, signInTimeout);
    QTRY_COMPARE(shown(indicatorOf(w)), resourceImage(icon));
    // Connected: the title names the login and the status bar says so.
    QTRY_COMPARE(w.windowTitle(), QStringLiteral("Vantorell - ") + login);
    QCOMPARE(w.statusBar()->currentMessage(), QStringLiteral("Подключено"));
}

void TestOnline::goingOfflineShowsDisconnected()
{
    MainWindow w(nullptr, true, nullptr);
    w.show();
    emit Core::network()->goOffline();
    QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Offline, signInTimeout);
    QTRY_COMPARE(shown(indicatorOf(w)), resourceImage(QStringLiteral(":/Images/Statuses/offline16.png")));
    QTRY_COMPARE(w.statusBar()->currentMessage(), QStringLiteral("Отключено"));
    QVERIFY(!Core::network()->isConnected());
}

void TestOnline::cleanupTestCase()
{
    // Workers are stopped first, while the server they talk to is still running.
    Core::stopWorkers();
    prosody->stop();
}

QTEST_MAIN(TestOnline)
#include "tst_online.moc"
