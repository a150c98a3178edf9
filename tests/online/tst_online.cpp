#include "Business/Core.h"
#include "Business/OnlineStateIndicator.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Endpoints.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"

#include <QStatusBar>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString login = QStringLiteral("anna");
const QString password = QStringLiteral("indicator-secret");
const int signInTimeout = 30000;

QImage image(const QString& resource)
{
    return QPixmap(resource).toImage().convertToFormat(QImage::Format_ARGB32);
}

QImage shown(OnlineStateIndicator* indicator)
{
    return indicator->pixmap(Qt::ReturnByValue).toImage().convertToFormat(QImage::Format_ARGB32);
}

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
    QTemporaryDir certificates;
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<ProsodyServer> prosody;
};

void TestOnline::initTestCase()
{
    Q_INIT_RESOURCE(Business);
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    QVERIFY(certificates.isValid());
    authority = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("online"));
    QVERIFY2(authority->isValid(), qPrintable(authority->errorString()));
    QVERIFY2(authority->issue(Endpoints::chatDomain(), QStringLiteral("chat")),
             qPrintable(authority->errorString()));
    authority->trustInThisProcess();
    prosody = std::make_unique<ProsodyServer>(
        Endpoints::chatDomain(), authority->certificateFile(QStringLiteral("chat")),
        authority->keyFile(QStringLiteral("chat")), QList<ProsodyServer::Account>{{login, password}});
    QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));

    Core::initialize();
    Network* network = Core::network();
    QTRY_VERIFY_WITH_TIMEOUT(network->isInitialized(), 15000);
    const quint16 port = prosody->port();
    network->editLoginFields([port](Network::LoginFields& fields) {
        fields.user = login;
        fields.password = password;
        fields.host = QStringLiteral("127.0.0.1");
        fields.port = port;
        fields.jid = login + QLatin1Char('@') + Endpoints::chatDomain();
    });
    emit network->login();
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
}

void TestOnline::windowBuiltWhileOnlineShowsOnlineAtOnce()
{
    MainWindow w(nullptr, true, nullptr);
    OnlineStateIndicator* indicator = indicatorOf(w);
    QVERIFY(indicator);
    // Before any state change reaches the new window.
    QCOMPARE(shown(indicator), image(QStringLiteral(":/Images/Statuses/online16.png")));
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantorell"));
}

void TestOnline::indicatorFollowsConfirmedState_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("icon");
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
    QTRY_COMPARE_WITH_TIMEOUT(int(Core::network()->state()), state, signInTimeout);
    QTRY_COMPARE(shown(indicatorOf(w)), image(icon));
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
    QTRY_COMPARE(shown(indicatorOf(w)), image(QStringLiteral(":/Images/Statuses/offline16.png")));
    QTRY_COMPARE(w.statusBar()->currentMessage(), QStringLiteral("Отключено"));
    QVERIFY(!Core::network()->isConnected());
}

void TestOnline::cleanupTestCase()
{
    Core::stopWorkers();
    prosody->stop();
}

QTEST_MAIN(TestOnline)
#include "tst_online.moc"
