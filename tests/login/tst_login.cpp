// The login dialog driven like an operator would, with the real core and network service,
// against prosody (TLS from an authority trusted here, and one with a certificate from an
// authority nobody trusts), the stand-in of the chat service and small faulty servers, all
// on loopback.

#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Dialogs/LoginControl.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"
#include "tools/standin/StandInServer.h"

#include <QAbstractSocket>
#include <QApplication>
#include <QCheckBox>
#include <QDirIterator>
#include <QFrame>
#include <QHostInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {
// Every address built by serverAddress pairs this host with a port, except the "plain by name"
// row, which uses the machine's own name instead.
const QString loopback = QStringLiteral("127.0.0.1");
// The one prosody account, registered on both prosody servers in initTestCase; the same login is
// used against the hanging-up, refused and silent servers, which never get as far as checking it.
const QString prosodyLogin = QStringLiteral("login-op1");
const QString prosodyPassword = QStringLiteral("Pw-login1-Zr7!q");
const QString standInLogin = QStringLiteral("login-op2");
const QString standInPassword = QStringLiteral("Pw-login2-Kd4#w");
// In milliseconds, used by every QTRY wait on a sign-in; signIn's failure branch waits 30000 +
// 15000 = 45000 ms for the error text.
const int signInTimeout = 30000;

// The form's widgets, found by the names the forms give them.
struct Form
{
    // Looks every widget up by object name; a failed lookup leaves that pointer null and only
    // complete() notices, while editable, locked and type dereference them unchecked, so
    // formAsBuilt proves the lookups once for all cases.
    explicit Form(LoginWindow* window) : window(window)
    {
        control = window->findChild<LoginControl*>(QStringLiteral("control"));
        user = window->findChild<QLineEdit*>(QStringLiteral("txtUser"));
        password = window->findChild<QLineEdit*>(QStringLiteral("txtPassword"));
        hostPort = window->findChild<QLineEdit*>(QStringLiteral("txtHostPort"));
        hostRow = window->findChild<QFrame*>(QStringLiteral("frmHostPort"));
        testServer = window->findChild<QCheckBox*>(QStringLiteral("chkTestServer"));
        autologin = window->findChild<QCheckBox*>(QStringLiteral("chkAutologin"));
        login = window->findChild<QPushButton*>(QStringLiteral("cmdLogin"));
        cancel = window->findChild<QPushButton*>(QStringLiteral("cmdCancel"));
        error = window->findChild<QLabel*>(QStringLiteral("txtError"));
        status = window->findChild<QLabel*>(QStringLiteral("txtStatus"));
    }
    // True only when all eleven lookups succeeded.
    bool complete() const
    {
        return control && user && password && hostPort && hostRow && testServer && autologin && login &&
               cancel && error && status;
    }
    // Not the opposite of locked(): a form with some of these four enabled and some disabled is
    // neither editable nor locked, so a half-finished toggle fails both checks.
    bool editable() const
    {
        return user->isEnabled() && password->isEnabled() && login->isEnabled() && autologin->isEnabled();
    }
    bool locked() const
    {
        return !user->isEnabled() && !password->isEnabled() && !login->isEnabled() && !autologin->isEnabled();
    }
    // Sets the texts directly, without key events; the host field is filled even while its row is
    // hidden, which is how the stored server reaches a sign-in.
    void type(const QString& login, const QString& secret, const QString& server)
    {
        user->setText(login);
        password->setText(secret);
        hostPort->setText(server);
    }

    // Becomes null once the dialog deletes itself after closing, which the sign-in cases take as
    // the sign that the sign-in succeeded.
    QPointer<LoginWindow> window;
    LoginControl* control = nullptr;
    QLineEdit* user = nullptr;
    QLineEdit* password = nullptr;
    QLineEdit* hostPort = nullptr;
    QFrame* hostRow = nullptr;
    QCheckBox* testServer = nullptr;
    QCheckBox* autologin = nullptr;
    QPushButton* login = nullptr;
    QPushButton* cancel = nullptr;
    QLabel* error = nullptr;
    QLabel* status = nullptr;
};

// Counts captured entries, not occurrences: an entry holding the text twice adds 1, so a count of
// 1 for "login..." means exactly one entry mentioned it.
int debugLinesWith(const QString& text)
{
    int n = 0;
    for (const auto& entry : DebugCapture::entries())
        n += entry.text.contains(text) ? 1 : 0;
    return n;
}

// Each of these four reads one login field of the network service as it stands now; serverChoice
// reads them right after the click, so they must already be written by then.
QString hostField()
{
    return Core::network()->loginFields().host;
}

int portField()
{
    return Core::network()->loginFields().port;
}

QString jidField()
{
    return Core::network()->loginFields().jid;
}

QString userField()
{
    return Core::network()->loginFields().user;
}

// Changes only user and password and leaves host, port and jid as they were; a dialog opened
// afterwards shows these two values, as formAsBuilt checks.
void setNetworkLogin(const QString& user, const QString& password)
{
    Core::network()->editLoginFields([&](Network::LoginFields& fields) {
        fields.user = user;
        fields.password = password;
    });
}

// Every step that the dialog and the network service had queued for each other has run: what
// each posted is delivered, then a round trip to the network thread, twice over.
void settle()
{
    // A step delivered in the first round can queue work on the network thread whose answer is
    // posted back; the second round delivers that answer, and the last sendPostedEvents delivers
    // what the final sync posted.
    for (int round = 0; round < 2; ++round) {
        QCoreApplication::sendPostedEvents();
        NetworkTest::syncWithNetworkThread(Core::network());
    }
    QCoreApplication::sendPostedEvents();
}

// Accepts every connection and closes it at once, as a server that hangs up would.
class HangingUpServer : public QObject
{
public:
    // Each accepted socket is closed at once and freed when its disconnected signal arrives, so
    // the client sees the peer close right after connecting.
    HangingUpServer()
    {
        connect(&server, &QTcpServer::newConnection, this, [this] {
            // Drains every pending connection, because several can be waiting by the time one
            // newConnection signal is handled.
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->disconnectFromHost();
            }
        });
    }
    // Port 0 lets the system choose a free port; port() returns it only after listen has
    // succeeded, 0 before.
    bool listen() { return server.listen(QHostAddress::LocalHost, 0); }
    quint16 port() const { return server.serverPort(); }

private:
    QTcpServer server;
};
} // namespace

// QtTest runs the slots in declaration order, each data row as its own case, with init before and
// cleanup after each, between initTestCase and cleanupTestCase.
class TestLogin : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void formAsBuilt();
    void signIn_data();
    void signIn();
    void serverChoice_data();
    void serverChoice();
    void errorTexts_data();
    void errorTexts();
    void manyPressesStartOneSignIn();
    void correctedFieldsAfterNetworkErrorAreUsed();
    void hostRowTogglesWithF12();
    void automaticSignIn_data();
    void automaticSignIn();
    void changeAccountLeavesMainWindowOpen();
    void cancelEndsTheProgram_data();
    void cancelEndsTheProgram();
    void returnSignsInNeverCancels_data();
    void returnSignsInNeverCancels();
    void passwordStaysInSecretService();

private:
    Form open(bool autologin = false);
    void goOffline();
    QString serverAddress(const QString& server) const;

    // Holds the files of both authorities for the whole run; the servers read their certificate
    // and key files from here.
    QTemporaryDir certificates;
    // The authority this process trusts; stranger issues a certificate for the same chat domain,
    // so the two prosody servers differ only in who signed their certificate.
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<TestAuthority> stranger;
    std::unique_ptr<ProsodyServer> prosody;
    std::unique_ptr<ProsodyServer> untrusted;
    std::unique_ptr<StandInServer> standIn;
    std::unique_ptr<HangingUpServer> hangingUp;
    // Takes connections and never says a word.
    QTcpServer silent;
    // The stand-in without TLS on the loopback address of the machine's own name: a name
    // that is not literally the own machine, so the console must insist on TLS there.
    std::unique_ptr<StandInServer> plainByName;
    // Empty when the machine's name has no IPv4 loopback address, when that name already counts as
    // loopback, or when listening there failed; then the "no TLS offered" row is left out.
    QString ownName;
    std::unique_ptr<MainWindow> mainWindow;
    QMetaObject::Connection streamErrorOnSession;
};

void TestLogin::initTestCase()
{
    // Registers the Images resource before any dialog or main window is built.
    Q_INIT_RESOURCE(Images);
    // Installed before Core starts, so debugLinesWith sees every message the dialog and network
    // service write.
    DebugCapture::install();
    // Every address the console could reach is on loopback: the production chat server is
    // "localhost" (nothing listens on its port 443), the test chat server another loopback
    // address.
    ConsoleSession::prepareApplication(QStringLiteral("localhost"), QStringLiteral("127.0.0.2"));
    // The expected error texts, button labels and window title are compared in English.
    Settings::language.setValue(QStringLiteral("en"));

    QVERIFY(certificates.isValid());
    authority = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("trusted"));
    QVERIFY2(authority->issue(Endpoints::chatDomain(), QStringLiteral("chat")),
             qPrintable(authority->errorString()));
    stranger = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("stranger"));
    QVERIFY2(stranger->issue(Endpoints::chatDomain(), QStringLiteral("stranger-chat")),
             qPrintable(stranger->errorString()));
    // Only the first authority is trusted here, so the untrusted server's handshake fails, which
    // signIn expects as "Network error: 13".
    authority->trustInThisProcess();

    const QList<ProsodyServer::Account> accounts = {{prosodyLogin, prosodyPassword}};
    prosody = std::make_unique<ProsodyServer>(Endpoints::chatDomain(),
                                              authority->certificateFile(QStringLiteral("chat")),
                                              authority->keyFile(QStringLiteral("chat")), accounts);
    QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
    untrusted = std::make_unique<ProsodyServer>(Endpoints::chatDomain(),
                                                stranger->certificateFile(QStringLiteral("stranger-chat")),
                                                stranger->keyFile(QStringLiteral("stranger-chat")), accounts);
    QVERIFY2(untrusted->start(), qPrintable(untrusted->errorString()));

    standIn = std::make_unique<StandInServer>();
    standIn->scenario().addOperator(standInLogin, standInPassword, QStringLiteral("Login Operator"));
    QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));
    hangingUp = std::make_unique<HangingUpServer>();
    QVERIFY(hangingUp->listen());
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    const QString name = QHostInfo::localHostName();
    // Takes the first IPv4 loopback address of the machine's name and stops there whether or not
    // listening works; ownName is set only after a successful listen. The last condition is the
    // same for every address, so a name that counts as loopback skips them all.
    for (const QHostAddress& address : QHostInfo::fromName(name).addresses()) {
        if (address.protocol() != QAbstractSocket::IPv4Protocol || !address.isLoopback() ||
            Endpoints::isLoopbackHost(name))
            continue;
        plainByName = std::make_unique<StandInServer>();
        plainByName->scenario().addOperator(standInLogin, standInPassword, QStringLiteral("Login Operator"));
        if (plainByName->listen(address, freeLoopbackPort()))
            ownName = name;
        break;
    }

    // Core starts only after trust is set and all servers listen; the wait allows the network
    // service up to 30 s to report itself initialized.
    Core::initialize();
    QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), 30000);
    mainWindow = std::make_unique<MainWindow>(nullptr, true, nullptr);
}

// Each case starts from the defaults: the three settings removed, presence echo on again after a
// stream-error row turned it off, and the main window hidden until a case shows it.
void TestLogin::init()
{
    DebugCapture::clear();
    Settings::autologin.remove();
    Settings::useTestServer.remove();
    Settings::customServer.remove();
    standIn->scenario().echoPresence = true;
    mainWindow->hide();
}

void TestLogin::cleanup()
{
    // Disconnects first, so no stream error is scheduled while the dialogs are deleted and the
    // session goes offline.
    disconnect(streamErrorOnSession);
    TestWidgets::deleteTopLevels<LoginWindow>();
    goOffline();
    // Only the last 3000 characters of the trusted prosody server's log are printed, and only for
    // a failed case.
    if (QTest::currentTestFailed())
        qWarning().noquote() << "prosody log (tail):" << prosody->log().right(3000);
}

void TestLogin::cleanupTestCase()
{
    // The session is ended before the main window and the workers go, as after each case.
    goOffline();
    mainWindow.reset();
    Core::stopWorkers();
}

void TestLogin::goOffline()
{
    Network* network = Core::network();
    // Emits the service's goOffline signal, then waits up to 20 s until it is neither connecting
    // nor in any state but Offline.
    emit network->goOffline();
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnecting() && network->state() == Network::Offline, 20000);
    // Whatever the log-out still sends arrives before the next case starts.
    QMetaObject::invokeMethod(
        network, [] {}, Qt::BlockingQueuedConnection);
    // Gives this thread a moment to handle what those last steps posted back.
    QTest::qWait(50);
}

Form TestLogin::open(bool autologin)
{
    // A top-level dialog with no parent; it is shown at once, unlike in automaticSignIn, which
    // checks state before showing.
    auto* window = new LoginWindow(autologin, nullptr);
    window->show();
    return Form(window);
}

// Where a case signs in: a name of the data rows, or the text as it stands.
QString TestLogin::serverAddress(const QString& server) const
{
    const QString port = QStringLiteral(":%1");
    if (server == QLatin1String("prosody"))
        return loopback + port.arg(prosody->port());
    if (server == QLatin1String("untrusted"))
        return loopback + port.arg(untrusted->port());
    if (server == QLatin1String("standin"))
        return loopback + port.arg(standIn->port());
    // A fresh free port with nothing listening, so the connection is refused, which signIn expects
    // as "Network error: 0".
    if (server == QLatin1String("refused"))
        return loopback + port.arg(freeLoopbackPort());
    if (server == QLatin1String("hangs up"))
        return loopback + port.arg(hangingUp->port());
    if (server == QLatin1String("silent"))
        return loopback + port.arg(silent.serverPort());
    // Only reached when ownName is set, since signIn_data adds this row only then.
    if (server == QLatin1String("plain by name"))
        return ownName + port.arg(plainByName->port());
    return server;
}

void TestLogin::formAsBuilt()
{
    // Stored before the dialog opens, so what the form shows proves its constructor reads the
    // network fields and the settings.
    setNetworkLogin(QStringLiteral("stored-op"), QStringLiteral("stored-secret"));
    Settings::autologin.setValue(true);
    Settings::useTestServer.setValue(true);
    Settings::customServer.setValue(QStringLiteral("own.example.invalid:5222"));
    // Automatic sign-in is stored as on but not allowed by open(false), so the form must stay
    // editable and nothing may be sent.
    Form form = open(false);
    QVERIFY(form.complete());
    QCOMPARE(form.window->windowTitle(), QStringLiteral("Login"));
    QVERIFY(form.window->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!form.window->windowIcon().isNull());
    // The logo is found by its object name and must hold a pixmap.
    auto* logo = form.window->findChild<QLabel*>(QStringLiteral("label_3"));
    QVERIFY(logo && !logo->pixmap(Qt::ReturnByValue).isNull());
    // The login fields of the network service, the settings, nothing else.
    QCOMPARE(form.user->text(), QStringLiteral("stored-op"));
    QCOMPARE(form.password->text(), QStringLiteral("stored-secret"));
    QCOMPARE(form.password->echoMode(), QLineEdit::Password);
    QVERIFY(form.autologin->isChecked());
    QVERIFY(form.testServer->isChecked());
    QCOMPARE(form.hostPort->text(), QStringLiteral("own.example.invalid:5222"));
    QVERIFY(form.hostRow->isHidden());
    QVERIFY(form.status->text().isEmpty());
    QVERIFY(form.error->text().isEmpty());
    QVERIFY(form.editable());
    QCOMPARE(form.login->text(), QStringLiteral("Login"));
    QCOMPARE(form.cancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(form.autologin->text(), QStringLiteral("Automatically login"));
    // Without automatic sign-in allowed nothing was sent.
    QCOMPARE(debugLinesWith(QStringLiteral("login...")), 0);
    QVERIFY(!Core::network()->isConnecting());
}

void TestLogin::signIn_data()
{
    // Each row names a server for serverAddress, the credentials to type, an optional stream error
    // and the error text expected in the form.
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("streamError"); // sent by the stand-in once the session is up
    QTest::addColumn<QString>("error");       // empty: signed in

    QTest::newRow("prosody, right password") << "prosody" << prosodyLogin << prosodyPassword << ""
                                             << "";
    // The capitals check that the login is lowercased: signIn compares the network user field and
    // the main window's title with login.toLower().
    QTest::newRow("stand-in, login in capitals")
        << "standin" << standInLogin.toUpper() << standInPassword << ""
        << "";
    QTest::newRow("wrong password") << "prosody" << prosodyLogin << "not-the-password"
                                    << ""
                                    << "Invalid login or password";
    QTest::newRow("empty password") << "prosody" << prosodyLogin << ""
                                    << ""
                                    << "Invalid login or password";
    // The server refuses an empty name as a malformed request, which the library does not
    // tell apart from other conditions.
    QTest::newRow("empty login and password") << "prosody"
                                              << ""
                                              << ""
                                              << ""
                                              << "Unknown error: 20";
    // The .invalid top-level domain never resolves, so the lookup fails with "Host not found".
    QTest::newRow("unknown host") << "chat.vantorell.invalid:5222" << prosodyLogin << prosodyPassword << ""
                                  << "Host not found";
    QTest::newRow("refused port") << "refused" << prosodyLogin << prosodyPassword << ""
                                  << "Network error: 0";
    // Neither text yields a usable port: serverChoice shows both stored with port 0, and the
    // attempt ends like a refused connection with socket code 0.
    QTest::newRow("port not a number") << "127.0.0.1:notaport" << prosodyLogin << prosodyPassword << ""
                                       << "Network error: 0";
    QTest::newRow("port out of range") << "127.0.0.1:99999" << prosodyLogin << prosodyPassword << ""
                                       << "Network error: 0";
    QTest::newRow("server hangs up") << "hangs up" << prosodyLogin << prosodyPassword << ""
                                     << "The remote host closed the connection";
    QTest::newRow("stream error conflict") << "standin" << standInLogin << standInPassword << "conflict"
                                           << "Conflict";
    QTest::newRow("stream error, other condition")
        << "standin" << standInLogin << standInPassword << "policy-violation"
        << "Unknown error: 20";
    // Code 13 is QAbstractSocket::SslHandshakeFailedError, as the TLS row of errorTexts_data
    // shows.
    QTest::newRow("untrusted certificate") << "untrusted" << prosodyLogin << prosodyPassword << ""
                                           << "Network error: 13";
    // Refused before the password goes out, as a failed TLS handshake.
    if (!ownName.isEmpty())
        QTest::newRow("no TLS offered") << "plain by name" << standInLogin << standInPassword << ""
                                        << "Network error: 13";
    else
        qWarning("the machine's own name is not on loopback here: no server without TLS to try");
    // The server accepts the connection and never answers, so the XMPP timeout condition, code 16
    // in errorTexts_data, appears in the form.
    QTest::newRow("server never answers") << "silent" << prosodyLogin << prosodyPassword << ""
                                          << "Remote server timeout";
}

void TestLogin::signIn()
{
    QFETCH(QString, server);
    QFETCH(QString, login);
    QFETCH(QString, password);
    QFETCH(QString, streamError);
    QFETCH(QString, error);

    if (!streamError.isEmpty()) {
        // The session must not reach online before the error ends it.
        standIn->scenario().echoPresence = false;
        streamErrorOnSession = connect(
            standIn.get(), &StandInServer::sessionStarted, this, [this, streamError](const QString& jid) {
                QTimer::singleShot(0, standIn.get(),
                                   [this, streamError, jid] { standIn->sendStreamError(streamError, jid); });
            });
    }
    // The success branch checks that the main window is visible and titled after the sign-in.
    mainWindow->show();
    Form form = open();
    form.type(login, password, serverAddress(server));
    // The click must lock the form and clear any earlier error before this function continues,
    // with no event loop in between.
    QTest::mouseClick(form.login, Qt::LeftButton);
    QVERIFY(form.locked());
    QVERIFY(form.error->text().isEmpty());

    if (error.isEmpty()) {
        // A successful sign-in closes the dialog, and WA_DeleteOnClose deletes it, which nulls the
        // QPointer.
        QTRY_VERIFY_WITH_TIMEOUT(form.window.isNull(), signInTimeout);
        QVERIFY(Core::network()->isConnected());
        QCOMPARE(userField(), login.toLower());
        QTRY_COMPARE(mainWindow->windowTitle(), QStringLiteral("Vantorell - ") + login.toLower());
        QVERIFY(mainWindow->isVisible());
        return;
    }
    // With the error shown the dialog stays open and visible; "Connecting..." may remain only
    // while the network service is still connecting.
    QTRY_COMPARE_WITH_TIMEOUT(form.error->text(), error, signInTimeout + 15000);
    QVERIFY(form.window && form.window->isVisible());
    // "Connecting..." only while the library still tries (after a network error).
    if (!Core::network()->isConnecting())
        QCOMPARE(form.status->text(), QString());
    // For a failed handshake, no captured message may contain "<auth", so the credentials were
    // never sent.
    if (error == QLatin1String("Network error: 13"))
        QCOMPARE(debugLinesWith(QStringLiteral("<auth")), 0);
    QTRY_VERIFY(form.editable());
    // Nothing that comes after the error locks the fields again. A failed connection ends
    // with its socket error; after an XMPP error the session logs out, and nothing comes
    // back by itself once its stream is down.
    const bool socketError = error.startsWith(QStringLiteral("Network error")) ||
                             error == QLatin1String("Host not found") ||
                             error == QLatin1String("The remote host closed the connection");
    if (!socketError)
        QTRY_VERIFY_WITH_TIMEOUT(NetworkTest::isLoggedOut(Core::network()), signInTimeout);
    settle();
    // After all that settled, the form is still editable and still shows the same text, with no
    // connection left.
    QVERIFY(form.editable());
    QCOMPARE(form.error->text(), error);
    QVERIFY(!Core::network()->isConnected());
}

void TestLogin::serverChoice_data()
{
    // Each row gives the typed host text, the test-server setting, and the host and port the
    // network fields must hold after the click.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("testServer");
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");

    // Matches the first argument of prepareApplication; the test server is its second, 127.0.0.2.
    const QString production = QStringLiteral("localhost"); // the chat domain of this test
    QTest::newRow("nothing typed: production server") << "" << false << production << 443;
    QTest::newRow("host and port") << "127.0.0.3:5222" << false << "127.0.0.3" << 5222;
    QTest::newRow("host alone") << "127.0.0.3" << false << "127.0.0.3" << 443;
    QTest::newRow("port alone") << ":5222" << false << production << 5222;
    QTest::newRow("host, colon, nothing") << "127.0.0.3:" << false << "127.0.0.3" << 443;
    // More than two parts: the host is taken from the first part and the port falls back to 443,
    // as with no port at all.
    QTest::newRow("three parts") << "127.0.0.3:5222:1" << false << "127.0.0.3" << 443;
    // A port that does not parse, or lies outside 1..65535 as in the next two rows, is stored as
    // 0.
    QTest::newRow("port not a number") << "127.0.0.3:notaport" << false << "127.0.0.3" << 0;
    QTest::newRow("port beyond 65535") << "127.0.0.3:99999" << false << "127.0.0.3" << 0;
    QTest::newRow("negative port") << "127.0.0.3:-1" << false << "127.0.0.3" << 0;
    QTest::newRow("test server wins over the text") << "127.0.0.3:5222" << true << "127.0.0.2" << 443;
}

void TestLogin::serverChoice()
{
    QFETCH(QString, typed);
    QFETCH(bool, testServer);
    QFETCH(QString, host);
    QFETCH(int, port);

    // Stored, and used while the host row stays hidden.
    Settings::customServer.setValue(typed);
    Settings::useTestServer.setValue(testServer);
    Form form = open();
    QVERIFY(form.hostRow->isHidden());
    QCOMPARE(form.hostPort->text(), typed);
    form.user->setText(QStringLiteral("Choice-Op"));
    form.password->setText(QStringLiteral("whatever"));
    form.autologin->setChecked(true);
    QTest::mouseClick(form.login, Qt::LeftButton);

    // These fields are checked right after the click, so the click must have written them
    // synchronously: "Choice-Op" becomes user "choice-op" and jid "choice-op@localhost".
    QCOMPARE(hostField(), host);
    QCOMPARE(portField(), port);
    QCOMPARE(userField(), QStringLiteral("choice-op"));
    QCOMPARE(jidField(), QStringLiteral("choice-op@localhost"));
    QCOMPARE(Settings::customServer.value(), typed);
    QCOMPARE(Settings::useTestServer.value(), testServer);
    // Autologin was checked on the form before the click, so the click stores it.
    QCOMPARE(Settings::autologin.value(), true);
    // Nothing listens there: the attempt fails with a text and the fields come back.
    QTRY_VERIFY_WITH_TIMEOUT(!form.error->text().isEmpty(), signInTimeout);
    QTRY_VERIFY(form.editable());
}

void TestLogin::errorTexts_data()
{
    // socket chooses SocketError or XmppError; code is passed as the signal's argument.
    QTest::addColumn<bool>("socket");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    QTest::newRow("conflict") << false << 1 << "Conflict";
    QTest::newRow("jid-malformed") << false << 7 << "Invalid charachters in jid";
    QTest::newRow("not-authorized") << false << 10 << "Invalid login or password";
    QTest::newRow("remote-server-not-found") << false << 15 << "Remote server not found";
    QTest::newRow("remote-server-timeout") << false << 16 << "Remote server timeout";
    QTest::newRow("service-unavailable") << false << 18 << "Service unavailable";
    QTest::newRow("cancelled sign-in") << false << 0 << "Unknown error: 0";
    QTest::newRow("undefined-condition") << false << 20 << "Unknown error: 20";
    QTest::newRow("remote host closed") << true << 1 << "The remote host closed the connection";
    QTest::newRow("host not found") << true << 2 << "Host not found";
    QTest::newRow("connection refused") << true << 0 << "Network error: 0";
    QTest::newRow("socket timeout") << true << int(QAbstractSocket::SocketTimeoutError) << "Network error: 5";
    QTest::newRow("TLS handshake") << true << int(QAbstractSocket::SslHandshakeFailedError)
                                   << "Network error: 13";
}

void TestLogin::errorTexts()
{
    QFETCH(bool, socket);
    QFETCH(int, code);
    QFETCH(QString, text);

    // Locks the form and sets "Connecting..." as a sign-in would, without contacting any server.
    Form form = open();
    form.status->setText(QStringLiteral("Connecting..."));
    QVERIFY(QMetaObject::invokeMethod(form.control, "enableEditing", Q_ARG(bool, false)));
    QVERIFY(form.locked());
    // As the network thread sends them: queued to the interface thread.
    Network* network = Core::network();
    // The functor runs in the network object's thread, and the signal reaches the dialog queued,
    // as real errors do.
    QMetaObject::invokeMethod(network, [network, socket, code] {
        if (socket)
            emit network->SocketError(code);
        else
            emit network->XmppError(code);
    });
    // Each error must show its text, unlock the form and clear the status.
    QTRY_COMPARE(form.error->text(), text);
    QVERIFY(form.editable());
    // No sign-in is under way: nothing says "Connecting..." beside the error.
    QVERIFY(!Core::network()->isConnecting());
    QCOMPARE(form.status->text(), QString());
}

void TestLogin::manyPressesStartOneSignIn()
{
    mainWindow->show();
    Form form = open();
    form.type(prosodyLogin, prosodyPassword, serverAddress(QStringLiteral("prosody")));
    // Eleven attempts: five clicks, three Returns and three direct calls to the control's login;
    // exactly one "login..." and one "connectToServer" entry, and no "already connecting..."
    // entry, must appear.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(form.login, Qt::LeftButton);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(form.password, Qt::Key_Return);
    for (int i = 0; i < 3; ++i)
        QVERIFY(QMetaObject::invokeMethod(form.control, "login"));
    QTRY_VERIFY_WITH_TIMEOUT(form.window.isNull(), signInTimeout);
    QVERIFY(Core::network()->isConnected());
    QCOMPARE(debugLinesWith(QStringLiteral("login...")), 1);
    QCOMPARE(debugLinesWith(QStringLiteral("connectToServer")), 1);
    QCOMPARE(debugLinesWith(QStringLiteral("already connecting...")), 0);
}

void TestLogin::correctedFieldsAfterNetworkErrorAreUsed()
{
    // A network error leaves the library retrying; the corrected server is used at once.
    mainWindow->show();
    Form form = open();
    // The first attempt goes to a port with nothing listening; afterwards the service is still
    // connecting, as the check below shows.
    form.type(standInLogin, standInPassword, serverAddress(QStringLiteral("refused")));
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(form.error->text(), QStringLiteral("Network error: 0"), signInTimeout);
    QTRY_VERIFY(form.editable());
    QVERIFY(Core::network()->isConnecting());

    // Only the host text changes; the second click must clear the error and the new server must be
    // used within 8 s.
    form.hostPort->setText(serverAddress(QStringLiteral("standin")));
    QTest::mouseClick(form.login, Qt::LeftButton);
    QVERIFY(form.error->text().isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(form.window.isNull(), 8000); // well before any retry of the library
    QVERIFY(Core::network()->isConnected());
    QCOMPARE(portField(), int(standIn->port()));
}

void TestLogin::hostRowTogglesWithF12()
{
    mainWindow->show();
    Form form = open();
    // The dialog must be the active window before F12 is pressed.
    QVERIFY(QTest::qWaitForWindowActive(form.window));
    QVERIFY(form.hostRow->isHidden());
    // Wherever the focus is in the dialog.
    form.password->setFocus();
    // F12 toggles the row whether the key goes to the password field, the user field or the dialog
    // itself: visible, hidden, visible again.
    QTest::keyClick(form.password, Qt::Key_F12);
    QVERIFY(form.hostRow->isVisible());
    form.user->setFocus();
    QTest::keyClick(form.user, Qt::Key_F12);
    QVERIFY(form.hostRow->isHidden());
    QTest::keyClick(form.window, Qt::Key_F12);
    QVERIFY(form.hostRow->isVisible());

    // A server of one's own, typed into the row.
    form.user->clear();
    form.password->clear();
    // Typed key by key into the now visible row.
    QTest::keyClicks(form.hostPort, QStringLiteral("127.0.0.1:%1").arg(standIn->port()));
    QTest::keyClicks(form.user, standInLogin);
    QTest::keyClicks(form.password, standInPassword);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.window.isNull(), signInTimeout);
    QVERIFY(Core::network()->isConnected());
    QCOMPARE(hostField(), loopback);
    QCOMPARE(portField(), int(standIn->port()));
    QCOMPARE(jidField(), standInLogin + QStringLiteral("@localhost"));
    QVERIFY(standIn->sessions().contains(standInLogin + QStringLiteral("@localhost/Vantorell")));
    // The row's state is not kept; the text is.
    QCOMPARE(Settings::customServer.value(), QStringLiteral("127.0.0.1:%1").arg(standIn->port()));
    // After logging out, a fresh dialog starts with the row hidden, though the text typed into it
    // was stored.
    goOffline();
    Form again = open();
    QVERIFY(again.hostRow->isHidden());
}

void TestLogin::automaticSignIn_data()
{
    QTest::addColumn<bool>("stored");   // "autologin" in the settings
    QTest::addColumn<bool>("allowed");  // the main window allows it (a fresh start)
    QTest::addColumn<QString>("saved"); // the password the service read at its start
    QTest::addColumn<bool>("signsIn");
    QTest::newRow("set and allowed") << true << true << standInPassword << true;
    QTest::newRow("set, change of account") << true << false << standInPassword << false;
    QTest::newRow("not set") << false << true << standInPassword << false;
    // It could only fail, and count toward the server's lock-out: the operator types it.
    QTest::newRow("set and allowed, no saved password") << true << true << QString() << false;
}

void TestLogin::automaticSignIn()
{
    QFETCH(bool, stored);
    QFETCH(bool, allowed);
    QFETCH(QString, saved);
    QFETCH(bool, signsIn);

    // Stored before the dialog is built, because the constructor decides whether to sign in.
    Settings::autologin.setValue(stored);
    Settings::customServer.setValue(serverAddress(QStringLiteral("standin")));
    setNetworkLogin(standInLogin, saved);
    mainWindow->show();
    // Counts requests to show the main window, to see whether the dialog asks for it.
    QSignalSpy windowShown(Core::ui(), &UIHelper::showMainWindow);
    // Not yet shown: an automatic sign-in starts in the constructor.
    auto* window = new LoginWindow(allowed, nullptr);
    QPointer<LoginWindow> guard(window);
    Form form(window);
    // Checked before show(): a sign-in started by the constructor locks the form at once;
    // otherwise it stays editable.
    QCOMPARE(form.locked(), signsIn);
    // Nobody has to answer a dialog that signs in by itself: the console shows behind it at
    // once. Otherwise the dialog stays alone until the operator has signed in.
    QCOMPARE(windowShown.count(), signsIn ? 1 : 0);
    window->show();
    if (signsIn) {
        // An automatic sign-in closes and deletes the dialog like a manual one.
        QTRY_VERIFY_WITH_TIMEOUT(guard.isNull(), signInTimeout);
        QVERIFY(Core::network()->isConnected());
        // The check box is stored again at that sign-in.
        QCOMPARE(Settings::autologin.value(), true);
        return;
    }
    // Lets anything queued run, then confirms no attempt was made and the form shows the stored
    // login and the saved password, empty or not.
    settle();
    QVERIFY(guard);
    QVERIFY(form.editable());
    QCOMPARE(windowShown.count(), 0);
    QCOMPARE(debugLinesWith(QStringLiteral("login...")), 0);
    QVERIFY(!Core::network()->isConnecting());
    QCOMPARE(form.user->text(), standInLogin);
    QCOMPARE(form.password->text(), saved);
    QVERIFY(form.error->text().isEmpty());
    // With no password saved, the focus goes to the password field.
    if (saved.isEmpty())
        QTRY_COMPARE(QApplication::focusWidget(), form.password);
}

void TestLogin::changeAccountLeavesMainWindowOpen()
{
    // Signed in, with the main window shown.
    setNetworkLogin(standInLogin, standInPassword);
    Settings::autologin.setValue(true);
    Settings::customServer.setValue(serverAddress(QStringLiteral("standin")));
    mainWindow->show();
    {
        // open(true) signs in by itself with the stored login; the scope ends the Form before the
        // session is used.
        Form first = open(true);
        QTRY_VERIFY_WITH_TIMEOUT(first.window.isNull(), signInTimeout);
    }
    QVERIFY(Core::network()->isConnected());

    // "Change account": log out, then the dialog without automatic sign-in.
    emit Core::network()->goOffline();
    QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnected(), signInTimeout);
    emit Core::ui()->showLoginWindow(false);
    // The dialog the main window created is taken as the last LoginWindow among the top-levels.
    const QList<LoginWindow*> logins = TestWidgets::topLevels<LoginWindow>();
    LoginWindow* window = logins.isEmpty() ? nullptr : logins.last();
    QVERIFY2(window, "the main window opens the dialog");
    QPointer<LoginWindow> guard(window);
    QVERIFY(window->isVisible());
    // Window-modal, with autologin set, and still no sign-in may start.
    QCOMPARE(window->windowModality(), Qt::WindowModal);
    settle();
    QVERIFY(!Core::network()->isConnecting()); // no automatic sign-in
    QVERIFY(Form(window).editable());

    // Closing emits loginWindowClosed once, synchronously, then the dialog deletes itself, and the
    // main window stays visible.
    QSignalSpy closed(Core::ui(), &UIHelper::loginWindowClosed);
    window->close();
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(guard.isNull());
    settle();
    QVERIFY(mainWindow->isVisible());
}

void TestLogin::cancelEndsTheProgram_data()
{
    QTest::addColumn<bool>("signingIn");
    QTest::newRow("editing") << false;
    QTest::newRow("while a sign-in is under way") << true;
}

void TestLogin::cancelEndsTheProgram()
{
    QFETCH(bool, signingIn);
    Form form = open();
    // A server that takes the connection and never answers keeps a sign-in going.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    // In the second row the form is locked and the service connecting before Cancel is pressed.
    if (signingIn) {
        form.type(prosodyLogin, prosodyPassword, QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
        QTest::mouseClick(form.login, Qt::LeftButton);
        QTRY_VERIFY(Core::network()->isConnecting());
        QVERIFY(form.locked());
    }
    // The click runs once exec() has started, so a Cancel that quits the application ends that
    // loop with 0.
    QTimer::singleShot(0, form.cancel, [&form] { QTest::mouseClick(form.cancel, Qt::LeftButton); });
    // A safety net: a cancel that does nothing would leave the loop running.
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    safety.start(10000);
    QCOMPARE(QApplication::exec(), 0);
}

void TestLogin::returnSignsInNeverCancels_data()
{
    QTest::addColumn<bool>("afterError"); // else while the sign-in is under way
    QTest::newRow("after a failed sign-in") << true;
    QTest::newRow("while signing in") << false;
}

void TestLogin::returnSignsInNeverCancels()
{
    QFETCH(bool, afterError);
    // This local server keeps the second row's sign-in under way.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
    Form form = open();
    if (afterError)
        form.type(prosodyLogin, QStringLiteral("not-the-password"), serverAddress(QStringLiteral("prosody")));
    else
        form.type(prosodyLogin, prosodyPassword, QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    QTest::mouseClick(form.login, Qt::LeftButton);
    if (afterError) {
        QTRY_COMPARE_WITH_TIMEOUT(form.error->text(), QStringLiteral("Invalid login or password"),
                                  signInTimeout);
        QTRY_VERIFY(form.editable());
    } else {
        QTRY_VERIFY(Core::network()->isConnecting());
        QVERIFY(form.locked());
    }
    // Return where the focus is, and on "Cancel" itself (where it lands once "Login" is
    // disabled): the dialog's default is "Login", whatever has the focus.
    QWidget* focus = QApplication::focusWidget();
    QTimer::singleShot(0, form.cancel, [&form, focus] {
        if (focus)
            QTest::keyClick(focus, Qt::Key_Return);
        QTest::keyClick(form.cancel, Qt::Key_Return);
    });
    // A cancel would end the loop with 0.
    QTimer::singleShot(2000, [] { QCoreApplication::exit(7); });
    QCOMPARE(QApplication::exec(), 7);
    // The dialog is still open after both Returns.
    QVERIFY(form.window);
    // After the error one new sign-in went out (the second Return found it under way).
    QCOMPARE(debugLinesWith(QStringLiteral("login...")), afterError ? 2 : 1);
}

void TestLogin::passwordStaysInSecretService()
{
    const QString secret = QStringLiteral("Pw-login2-Kd4#w");
    mainWindow->show();
    Form form = open();
    form.type(standInLogin, secret, serverAddress(QStringLiteral("standin")));
    form.autologin->setChecked(true);
    QTest::mouseClick(form.login, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.window.isNull(), signInTimeout);
    // Waits up to 15 s until the secret service holds the password for that login.
    QTRY_COMPARE_WITH_TIMEOUT(NetworkTest::savedPassword(Core::network(), standInLogin), secret, 15000);

    // Then no settings value, no file under the home or current directory, and no captured message
    // may contain it.
    QSettings s(Settings::organizationName(), Settings::applicationName());
    for (const QString& key : s.allKeys())
        QVERIFY2(!s.value(key).toString().contains(secret), qPrintable(key));
    // The file search runs again only to name the files in the failure message.
    for (const QString& dir : {QDir::homePath(), QDir::currentPath()})
        QVERIFY2(TestFiles::filesHolding(dir, secret.toUtf8()).isEmpty(),
                 qPrintable(TestFiles::filesHolding(dir, secret.toUtf8()).join(", ")));
    for (const auto& entry : DebugCapture::entries())
        QVERIFY2(!entry.text.contains(secret), qPrintable(entry.text));
}

// QTEST_MAIN with QtWidgets included runs the cases inside a QApplication, which the dialog and
// main window need.
QTEST_MAIN(TestLogin)
#include "tst_login.moc"
