// The first login dialog of a fresh start, built before the network service has read the
// saved password: with the password in the secret service (saved by the demo's helper) the
// automatic sign-in goes out with it and the operator is online without typing; without a
// secret service (built with VANTORELL_NO_SECRET_SERVICE) the helper says so, and the
// dialog waits with the login filled in instead of signing in without a password.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "tools/standin/StandInServer.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {
const QString login = QStringLiteral("start-op");
const QString password = QStringLiteral("Pw-start-Lq2$x");

// Saves the password with the demo's helper; its exit code.
int storePassword(const QString& user, const QString& secret)
{
    QProcess helper;
    helper.start(QStringLiteral(VANTORELL_BINARY_DIR "/bin/vantorell-store-password"), {user});
    if (!helper.waitForStarted(10000))
        return -1;
    helper.write(secret.toUtf8());
    helper.closeWriteChannel();
    if (!helper.waitForFinished(40000))
        return -2;
    return helper.exitStatus() == QProcess::NormalExit ? helper.exitCode() : -3;
}
} // namespace

class TestLoginStart : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void automaticSignInAtStart();
    void cleanupTestCase();

private:
    std::unique_ptr<StandInServer> standIn;
};

void TestLoginStart::initTestCase()
{
    DebugCapture::install();
    ConsoleSession::prepareApplication(QStringLiteral("localhost"), QStringLiteral("127.0.0.2"));

    standIn = std::make_unique<StandInServer>();
    standIn->scenario().addOperator(login, password, QStringLiteral("Start Operator"));
    QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));

#ifdef VANTORELL_NO_SECRET_SERVICE
    QCOMPARE(storePassword(login, password), 2);
#else
    QCOMPARE(storePassword(login, password), 0);
#endif
    // What the demo leaves in the settings of a fresh session.
    Settings::language.setValue(QStringLiteral("en"));
    Settings::user.setValue(login);
    Settings::autologin.setValue(true);
    Settings::customServer.setValue(QStringLiteral("127.0.0.1:%1").arg(standIn->port()));
}

void TestLoginStart::automaticSignInAtStart()
{
    // The dialog is the first to ask for the network service, so the service is still
    // reading its saved password when the form is built.
    QPointer<LoginWindow> window = new LoginWindow(true, nullptr);
    const bool builtEarly = !Core::network()->isInitialized();
    Core::initialize();
    MainWindow mainWindow(nullptr, true, nullptr);
    window->setWindowModality(Qt::WindowModal);
    window->show();
    mainWindow.show();

    auto* user = window->findChild<QLineEdit*>(QStringLiteral("txtUser"));
    auto* secret = window->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
    auto* loginButton = window->findChild<QPushButton*>(QStringLiteral("cmdLogin"));
    auto* error = window->findChild<QLabel*>(QStringLiteral("txtError"));
    QVERIFY(user && secret && loginButton && error);
    // Built early, the form waits for the saved password instead of signing in without it.
    if (builtEarly)
        QVERIFY(secret->text().isEmpty() && !user->isEnabled() && !loginButton->isEnabled());
    else
        qWarning("the network service was ready before the dialog: the early path was not taken");

#ifdef VANTORELL_NO_SECRET_SERVICE
    // The login is there, the password is not: no sign-in goes out (it could only fail and
    // count toward the server's lock-out), and the operator can type it.
    QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), 30000);
    QTRY_VERIFY(user->isEnabled() && secret->isEnabled() && loginButton->isEnabled());
    QCOMPARE(user->text(), login);
    QVERIFY(secret->text().isEmpty());
    // A sign-in, had the form started one, has reached the network thread and logged there.
    QCoreApplication::sendPostedEvents();
    NetworkTest::syncWithNetworkThread(Core::network());
    QCoreApplication::sendPostedEvents();
    QVERIFY(window);
    QVERIFY(error->text().isEmpty());
    QVERIFY(!Core::network()->isConnecting() && !Core::network()->isConnected());
    QVERIFY(!DebugCapture::contains(QStringLiteral("login...")));
    QVERIFY(!DebugCapture::contains(QStringLiteral("connectToServer")));
#else
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), 30000);
    QVERIFY(Core::network()->isConnected());
    QVERIFY(standIn->sessions().contains(login + QStringLiteral("@localhost/Vantorell")));
    QTRY_COMPARE(mainWindow.windowTitle(), QStringLiteral("Vantorell - ") + login);
    QVERIFY(mainWindow.isVisible());
#endif
    delete window;
    emit Core::network()->goOffline();
    QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnecting() && !Core::network()->isConnected(), 20000);
}

void TestLoginStart::cleanupTestCase()
{
    Core::stopWorkers();
    standIn.reset();
}

int main(int argc, char** argv)
{
#ifdef VANTORELL_NO_SECRET_SERVICE
    // No session bus, so no secret service, for this process and the helper it starts.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorell-no-bus");
#endif
    QApplication app(argc, argv);
    TestLoginStart test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_loginstart.moc"
