#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Business/ConnectionHelper.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Console.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Network.h"
#include "support/DebugCapture.h"
#include "support/FirstShowRecorder.h"
#include "support/NetworkTest.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"

#include "Desktop/Application.h"

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>

// Drives the whole console: every main window that is shown records what it saw and then
// ends its pass the way an operator would.
namespace {
struct Pass
{
    QPointer<MainWindow> window;
    bool restarted = false;
    bool signedInWhenShown = false;
    bool previousWindowGone = false;
    Network* network = nullptr;
    UIHelper* ui = nullptr;
    VisitorHelper* visitors = nullptr;
    Visitor* visitor = nullptr;
    QThread* networkThread = nullptr;
    QThread* watchdogThread = nullptr;
    bool signedIn = false;
    bool networkThreadRunning = false;
    bool watchdogThreadRunning = false;
    QString language;
    QString title;
    QString applicationName, organizationName, organizationDomain;
    QStringList libraryPaths;
    QString styleSheet;
    QString windowStyleSheet;
};

QVector<Pass> passes;
const QString login = QStringLiteral("olga");
const QString password = QStringLiteral("restart-secret");
int chatPort = 0;
void endPass(int n)
{
    switch (n) {
    case 0: { // the operator signs in, then picks English: the window is rebuilt
        Network* network = Core::network();
        QObject::connect(network, &Network::stateChanged, passes.last().window.data(), [network] {
            if (network->isConnected())
                Core::ui()->setLanguage(QStringLiteral("en"), true);
        });
        NetworkTest::signIn(network, login, password, QStringLiteral("127.0.0.1"), chatPort);
        break;
    }
    case 1:
        Core::ui()->restart();
        break;
    default: // closing the last window ends the program
        passes.last().window->close();
        break;
    }
}

void recordPass(MainWindow* window)
{
    Pass pass;
    pass.window = window;
    // A window of a restarted pass is built without the login dialog, which a first pass
    // opens before the window is shown.
    pass.restarted = window->findChildren<LoginWindow*>().isEmpty();
    pass.previousWindowGone = passes.isEmpty() || passes.last().window.isNull();
    pass.network = Core::network();
    pass.ui = Core::ui();
    pass.visitors = Core::visitors();
    pass.visitor = Core::visitors()->visitorById(QStringLiteral("kept-across-restarts"), true);
    pass.networkThread = Core::network()->thread();
    pass.watchdogThread = Core::reconnector()->thread();
    pass.networkThreadRunning = Core::network()->thread()->isRunning();
    pass.watchdogThreadRunning = Core::reconnector()->thread()->isRunning();
    pass.signedIn = Core::network()->isConnected();
    pass.language = Core::ui()->language();
    pass.title = window->windowTitle();
    pass.applicationName = QCoreApplication::applicationName();
    pass.organizationName = QCoreApplication::organizationName();
    pass.organizationDomain = QCoreApplication::organizationDomain();
    pass.libraryPaths = QCoreApplication::libraryPaths();
    pass.styleSheet = qApp->styleSheet();
    pass.windowStyleSheet = window->styleSheet();
    passes.append(pass);
    const int n = passes.size() - 1;
    QTimer::singleShot(0, qApp, [n] { endPass(n); });
}

void installDriver()
{
    recordPasses<MainWindow, LoginWindow>(qApp, recordPass, [](MainWindow* window) {
        for (Pass& pass : passes) {
            if (pass.window != window)
                continue;
            pass.signedInWhenShown = Core::network()->isConnected();
            // Start-up styles the window after it is built, which is after its dialog showed.
            pass.windowStyleSheet = window->styleSheet();
        }
    });
}
Q_COREAPP_STARTUP_FUNCTION(installDriver)

QString resourceStyleSheet()
{
    QFile f(QStringLiteral(VANTORELL_SOURCE_DIR "/Desktop/appStyle.css"));
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
} // namespace

QString selfPath;

// An object whose event handler lets an exception escape, for the application's guard.
class ThrowingObject : public QObject
{
public:
    explicit ThrowingObject(bool standard) : standard(standard) {}
    bool event(QEvent* e) override
    {
        if (e->type() != QEvent::User)
            return QObject::event(e);
        if (standard)
            throw std::runtime_error("boom");
        throw 42;
    }

private:
    bool standard;
};

// Child mode: delivers one event whose handler throws; the guard must end the process.
int deliverThrowingEvent(int argc, char** argv, bool standard)
{
    Application app(argc, argv);
    ThrowingObject receiver(standard);
    receiver.setObjectName(QStringLiteral("thrower"));
    QEvent event(QEvent::User);
    QCoreApplication::sendEvent(&receiver, &event);
    return 0; // not reached when the guard works
}

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void restartLoopKeepsServicesAndJoinsThreads();
    void escapingExceptionIsFatal_data();
    void escapingExceptionIsFatal();
};

void TestStartup::restartLoopKeepsServicesAndJoinsThreads()
{
    QTemporaryDir certificates;
    QVERIFY(certificates.isValid());
    TestAuthority authority(certificates.path(), QStringLiteral("startup"));
    QVERIFY2(authority.isValid(), qPrintable(authority.errorString()));
    QVERIFY2(authority.issue(Endpoints::chatDomain(), QStringLiteral("chat")),
             qPrintable(authority.errorString()));
    ProsodyServer prosody(Endpoints::chatDomain(), authority.certificateFile(QStringLiteral("chat")),
                          authority.keyFile(QStringLiteral("chat")), {{login, password}});
    QVERIFY2(prosody.start(), qPrintable(prosody.errorString()));
    chatPort = prosody.port();
    authority.trustInThisProcess();

    // The update check goes to a closed loopback port: it fails at once and quietly.
    qputenv("VANTORELL_WEBSITE", "https://127.0.0.1:9");
    QStringList debugLines;
    QByteArray name("Vantorell");
    char* argv[] = {name.data(), nullptr};
    int exitCode = 0;
    {
        DebugCapture capture;
        exitCode = runConsole(1, argv);
        debugLines = DebugCapture::lines();
    }

    QCOMPARE(exitCode, 0);
    QCOMPARE(passes.size(), 3);

    // Start-up: the version first, then the services, then the language.
    QCOMPARE(debugLines.value(0), Endpoints::version());
    const int init = debugLines.indexOf(QStringLiteral("initialize core"));
    QVERIFY(init > 0);
    QVERIFY(debugLines.indexOf(QStringLiteral("install language"), init) > init);

    const Pass& first = passes.first();
    QCOMPARE(first.applicationName, QStringLiteral("Vantorell Desktop Application"));
    QCOMPARE(first.organizationName, QStringLiteral("Vantorell"));
    QCOMPARE(first.organizationDomain, QStringLiteral("https://127.0.0.1:9"));
    QCOMPARE(first.libraryPaths.size(), 1);
    QVERIFY(first.libraryPaths.first().endsWith(QLatin1String("/../PlugIns")));
    QVERIFY(!first.styleSheet.isEmpty());
    QCOMPARE(first.styleSheet, resourceStyleSheet());
    QCOMPARE(first.windowStyleSheet, QStringLiteral("font-size: 11px;"));
    QCOMPARE(first.language, QStringLiteral("ru"));
    QCOMPARE(first.title, QStringLiteral("Vantorell"));
    // The login dialog came first (the pass started there); the window showed once the
    // operator was signed in.
    QVERIFY(first.signedInWhenShown);

    for (int i = 0; i < passes.size(); ++i) {
        const Pass& p = passes.at(i);
        QCOMPARE(p.restarted, i > 0);
        QVERIFY2(p.previousWindowGone, qPrintable(QString::number(i)));
        // The same services, their threads still running: the session survives.
        QCOMPARE(p.network, first.network);
        QCOMPARE(p.ui, first.ui);
        QCOMPARE(p.visitors, first.visitors);
        QCOMPARE(p.visitor, first.visitor); // the store still holds the same visitor
        QCOMPARE(p.networkThread, first.networkThread);
        QCOMPARE(p.watchdogThread, first.watchdogThread);
        QVERIFY(p.networkThreadRunning);
        QVERIFY(p.watchdogThreadRunning);
        QVERIFY(p.window.isNull()); // every window is destroyed when its loop ends
    }
    // Signed in once, in the first pass; the session lives on through both restarts
    // without signing in again.
    QVERIFY(passes.at(1).signedIn);
    QVERIFY(passes.at(2).signedIn);
    QCOMPARE(debugLines.count(QStringLiteral("Connecting.......")), 1);

    // The language chosen in the first pass is in force in the windows after it.
    QCOMPARE(passes.at(1).language, QStringLiteral("en"));
    QCOMPARE(passes.at(2).language, QStringLiteral("en"));
    QCOMPARE(Settings::language.value(), QStringLiteral("en"));

    // Shut-down has joined the service threads; the services themselves are destroyed only
    // after this function's caller returns, with no thread left running to use them.
    QVERIFY(first.networkThread != QThread::currentThread());
    QVERIFY(first.networkThread->isFinished());
    QVERIFY(first.watchdogThread->isFinished());
}

void TestStartup::escapingExceptionIsFatal_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("marker");
    QTest::addColumn<QString>("message");
    QTest::newRow("standard exception") << "--throw-standard"
                                        << "1 "
                                        << "Error boom sending event ";
    QTest::newRow("any other exception") << "--throw-other"
                                         << "2 "
                                         << "Error <unknown> sending event ";
}

void TestStartup::escapingExceptionIsFatal()
{
    QFETCH(QString, mode);
    QFETCH(QString, marker);
    QFETCH(QString, message);
    QProcess child;
    child.start(selfPath, {mode}); // no application object here: runConsole has ended
    QVERIFY(child.waitForFinished(60000));
    const QString err = QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitStatus() == QProcess::CrashExit || child.exitCode() != 0, qPrintable(err));
    const int at = err.indexOf(message);
    QVERIFY2(at >= 0, qPrintable(err));
    QVERIFY(err.lastIndexOf(marker, at) >= 0);
    const QString line = err.mid(at, err.indexOf(QLatin1Char('\n'), at) - at);
    QVERIFY2(line.contains(QLatin1String("QEvent")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("to object thrower (")), qPrintable(line));
    QVERIFY2(line.contains(QLatin1String("ThrowingObject")), qPrintable(line));
}

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const QByteArray arg(argv[i]);
        if (arg == "--throw-standard" || arg == "--throw-other")
            return deliverThrowingEvent(argc, argv, arg == "--throw-standard");
    }
    selfPath = QString::fromLocal8Bit(argv[0]);
    TestStartup test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_startup.moc"
