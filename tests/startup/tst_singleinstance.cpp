// Two real processes of the console for one user: a second start hands over to the console
// that runs (which comes to the front) and ends, before it signs in or touches the log; the
// first stays signed in and keeps its log. A console that ended without a word (killed)
// leaves nothing that keeps the next start from running.

#include "Network/CredentialStore.h"
#include "Network/Settings.h"
#include "support/ConsoleSession.h"
#include "support/FreePort.h"
#include "support/TestFiles.h"
#include "tools/standin/StandInServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {
const QString login = QStringLiteral("olga");
const QString password = QStringLiteral("Pw-single-7Kq");
constexpr int startTimeout = 90000;

std::unique_ptr<QProcess> startConsole(const QString& work)
{
    auto console = std::make_unique<QProcess>();
    console->setProgram(QStringLiteral(VANTORELL_BINARY_DIR "/bin/Vantorell"));
    console->setWorkingDirectory(work);
    console->setProcessChannelMode(QProcess::SeparateChannels);
    console->start();
    return console;
}

void stop(QProcess& console)
{
    if (console.state() == QProcess::NotRunning)
        return;
    console.terminate();
    if (!console.waitForFinished(20000))
        console.kill();
    console.waitForFinished(5000);
}
} // namespace

class TestSingleInstance : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInServer> standIn;
    QTemporaryDir work;

    QString logOfTheConsoles() const { return work.filePath(QStringLiteral("vantorell.log")); }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        QVERIFY(work.isValid());
        standIn = std::make_unique<StandInServer>();
        standIn->scenario().addOperator(login, password, QStringLiteral("Olga"));
        QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));

        // What an operator has after one sign-in: the login, the server, automatic sign-in,
        // and the password in the secret service, so that a console signs in by itself.
        Settings::user.setValue(login);
        Settings::autologin.setValue(true);
        Settings::customServer.setValue(QStringLiteral("127.0.0.1:%1").arg(standIn->port()));
        bool saved = false;
        QString error = QStringLiteral("no answer");
        CredentialStore::write(CredentialStore::serviceName(), login, password, [&](const QString& e) {
            error = e;
            saved = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(saved, 20000);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    void secondStartHandsOver()
    {
        QSignalSpy started(standIn.get(), &StandInServer::sessionStarted);
        QSignalSpy ended(standIn.get(), &StandInServer::sessionEnded);
        auto first = startConsole(work.path());
        QVERIFY(first->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(standIn->sessions().size(), 1, startTimeout);
        const QString session = standIn->sessions().first();
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::read(logOfTheConsoles()).startsWith("Starting logging "), 20000);
        const QByteArray logBefore = TestFiles::read(logOfTheConsoles());

        auto second = startConsole(work.path());
        // Waited for with the event loop running: the stand-in serves the first meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, startTimeout);
        const QString said = QString::fromLocal8Bit(second->readAllStandardError());
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(
            said.contains(
                QStringLiteral("Vantorell Desktop is already running (process %1)").arg(first->processId())),
            qPrintable(said));

        // The running console was asked to the front, and says so in its log.
        QTRY_VERIFY_WITH_TIMEOUT(
            TestFiles::read(logOfTheConsoles())
                .contains("Info: Another start of the console was handed over to this one"),
            30000);
        // The second never signed in: the first keeps its session, nothing ended it.
        QTest::qWait(2000);
        QCOMPARE(first->state(), QProcess::Running);
        QCOMPARE(standIn->sessions(), QStringList{session});
        QCOMPARE(started.count(), 1);
        QCOMPARE(ended.count(), 0);
        // Nor did it start the log afresh: what the first wrote is all still there.
        QVERIFY(TestFiles::read(logOfTheConsoles()).startsWith(logBefore));
        QCOMPARE(TestFiles::read(logOfTheConsoles()).count("Starting logging "), 1);

        stop(*first);
    }

    void startAfterAKilledConsoleRuns()
    {
        auto killed = startConsole(work.path());
        QVERIFY(killed->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(standIn->sessions().size(), 1, startTimeout);
        killed->kill(); // ends without releasing anything
        QVERIFY(killed->waitForFinished(10000));
        QTRY_COMPARE_WITH_TIMEOUT(standIn->sessions().size(), 0, 30000);

        auto next = startConsole(work.path());
        QVERIFY(next->waitForStarted(10000));
        QTRY_COMPARE_WITH_TIMEOUT(standIn->sessions().size(), 1, startTimeout);
        QCOMPARE(next->state(), QProcess::Running);
        QVERIFY(!QString::fromLocal8Bit(next->readAllStandardError())
                     .contains(QStringLiteral("already running")));
        stop(*next);
    }

    void cleanupTestCase() { standIn.reset(); }
};

// The test's own process needs no display; the consoles get the one of the environment.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    TestSingleInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_singleinstance.moc"
