// Two real processes of the console for one user: a second start hands over to the console
// that runs (which comes to the front) and ends, before it signs in or touches the log; the
// first stays signed in and keeps its log. A console that ended without a word (killed)
// leaves nothing that keeps the next start from running, and nor does what another local
// user made in advance: folders, a lock naming a live process, a socket that answers.

#include "Base/CredentialStore.h"
#include "Base/Settings.h"
#include "Desktop/SingleInstance.h"
#include "support/ConsoleSession.h"
#include "support/FreePort.h"
#include "support/TestFiles.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QXmppPingIq.h>
#include <QtTest>

#include <memory>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const QString login = QStringLiteral("olga");
const QString password = QStringLiteral("Pw-single-7Kq");
constexpr int startTimeout = 90000;

std::unique_ptr<QProcess>
startConsole(const QString& work,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
{
    auto console = std::make_unique<QProcess>();
    console->setProgram(QStringLiteral(VANTORELL_BINARY_DIR "/bin/Vantorell"));
    console->setWorkingDirectory(work);
    console->setProcessEnvironment(environment);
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

// The tests run as root; "another user" is nobody.
bool giveToNobody(const QString& path)
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool makeFolder(const QString& path, mode_t mode)
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// A lock as QLockFile writes it, naming a process that runs (or ran) on this machine.
bool writeLock(const QString& path, qint64 pid, const QString& program)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QByteArray::number(pid) + '\n' + program.toUtf8() + '\n' +
                      QSysInfo::machineHostName().toUtf8() + '\n') > 0;
}

struct Entry
{
    bool exists = false;
    uid_t owner = 0;
    mode_t mode = 0;
};

Entry entry(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_uid, mode_t(st.st_mode & 07777)};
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
        // The second never signed in: the first keeps its session, nothing ended it. Read once
        // the first has answered, on that session, a ping sent after the hand-over.
        QXmppPingIq ping;
        ping.setFrom(standIn->domain());
        ping.setTo(session);
        QVERIFY(standIn->sendStanza(ping));
        QTRY_VERIFY_WITH_TIMEOUT(standIn->scenario().answered.contains(ping.id()), 20000);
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

    void nothingOfAnotherUserStopsTheStart_data()
    {
        // The runtime folder the consoles are given (none, another user's, the user's with a
        // mode), what lies beforehand in it or in the state folder ("theirs": another user's
        // lock naming a live process and their socket, which answers "ok"; "stale": the
        // user's lock of a process that has ended; "reused": the user's lock naming a process
        // that runs under another user), and where the console keeps its lock. The
        // shared temporary folder is taken by another user in every row.
        QTest::addColumn<QString>("runtime"); // "", "theirs" or "own"
        QTest::addColumn<int>("runtimeMode");
        QTest::addColumn<QString>("squat");
        QTest::addColumn<QString>("squatIn"); // "runtime" or "state"
        QTest::addColumn<QString>("lockIn");
        QTest::addColumn<bool>("deep"); // the state folder far below the scratch folder
        QTest::newRow("no runtime folder, the temporary folder taken") << "" << 0 << ""
                                                                       << ""
                                                                       << "state" << false;
        QTest::newRow("another user's runtime folder") << "theirs" << 0700 << "theirs"
                                                       << "runtime"
                                                       << "state" << false;
        QTest::newRow("a runtime folder others may write into") << "own" << 0777 << "theirs"
                                                                << "runtime"
                                                                << "state" << false;
        QTest::newRow("another user's lock and socket in the runtime folder") << "own" << 0700 << "theirs"
                                                                              << "runtime"
                                                                              << "runtime" << false;
        QTest::newRow("another user's lock and socket in the state folder") << "" << 0 << "theirs"
                                                                            << "state"
                                                                            << "state" << false;
        QTest::newRow("a stale lock") << "own" << 0700 << "stale"
                                      << "runtime"
                                      << "runtime" << false;
        QTest::newRow("a lock naming another user's process") << "own" << 0700 << "reused"
                                                              << "runtime"
                                                              << "runtime" << false;
        // The socket's path in it longer than a Unix socket's address may be.
        QTest::newRow("a deep state folder") << "" << 0 << ""
                                             << ""
                                             << "state" << true;
    }

    void nothingOfAnotherUserStopsTheStart()
    {
        QFETCH(QString, runtime);
        QFETCH(int, runtimeMode);
        QFETCH(QString, squat);
        QFETCH(QString, squatIn);
        QFETCH(QString, lockIn);
        QFETCH(bool, deep);
        QVERIFY2(::geteuid() == 0, "another user's files are made by root");
        QTRY_COMPARE_WITH_TIMEOUT(standIn->sessions().size(), 0, 30000);
        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString tmp = scratch.filePath(QStringLiteral("tmp"));
        const QString run = scratch.filePath(QStringLiteral("run"));
        const QString stateHome = scratch.filePath(
            deep ? QStringLiteral("state/") + QString(120, QLatin1Char('d')) : QStringLiteral("state"));
        const QString state = stateHome + QStringLiteral("/vantorell"); // as the README says
        const QString rowWork = scratch.filePath(QStringLiteral("work"));
        QVERIFY(makeFolder(tmp, 01777) && makeFolder(stateHome, 0700) && makeFolder(rowWork, 0700));
        const QString stem = SingleInstance::stem();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TMPDIR"), tmp);
        environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
        environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        if (!runtime.isEmpty()) {
            QVERIFY(makeFolder(run, mode_t(runtimeMode)));
            if (runtime == "theirs")
                QVERIFY(giveToNobody(run));
            environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        }

        const QString program = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        std::vector<std::unique_ptr<QLocalServer>> sockets;
        int asked = 0;
        auto squatTheirs = [&](const QString& folder) {
            // The lock names this test's process, which runs.
            QVERIFY(writeLock(folder + "/" + stem + ".lock", QCoreApplication::applicationPid(), program));
            QVERIFY(giveToNobody(folder + "/" + stem + ".lock"));
            auto server = std::make_unique<QLocalServer>();
            QVERIFY(server->listen(folder + "/" + stem + ".socket"));
            QVERIFY(giveToNobody(folder + "/" + stem + ".socket"));
            QLocalServer* listening = server.get();
            connect(listening, &QLocalServer::newConnection, this, [listening, &asked] {
                while (QLocalSocket* socket = listening->nextPendingConnection()) {
                    connect(socket, &QLocalSocket::readyRead, socket, [socket, &asked] {
                        ++asked;
                        socket->write("ok\n");
                        socket->flush();
                    });
                }
            });
            sockets.push_back(std::move(server));
        };
        // The temporary folder as another user can leave it: the runtime folder the toolkit
        // would make there for the user theirs, their lock and socket beside it.
        QVERIFY(makeFolder(tmp + "/runtime-root", 0700) && giveToNobody(tmp + "/runtime-root"));
        squatTheirs(tmp);
        QProcess other;
        auto endOther = qScopeGuard([&other] {
            other.kill();
            other.waitForFinished(5000);
        });
        const QString squatFolder = squatIn == "runtime" ? run : state;
        if (squat == "theirs") {
            QVERIFY(squatIn == "runtime" || makeFolder(state, 0700));
            squatTheirs(squatFolder);
        } else if (squat == "stale") {
            QProcess ended;
            ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
            QVERIFY(ended.waitForStarted(10000));
            const qint64 pid = ended.processId();
            QVERIFY(ended.waitForFinished(10000));
            QVERIFY(writeLock(squatFolder + "/" + stem + ".lock", pid, QStringLiteral("sleep")));
        } else if (squat == "reused") {
            other.start(QStringLiteral("setpriv"),
                        {"--reuid=nobody", "--regid=nogroup", "--clear-groups", "sleep", "300"});
            QVERIFY(other.waitForStarted(10000));
            const QString process = QStringLiteral("/proc/%1").arg(other.processId());
            QTRY_VERIFY_WITH_TIMEOUT(entry(process).owner == ::getpwnam("nobody")->pw_uid, 10000);
            QVERIFY(
                writeLock(squatFolder + "/" + stem + ".lock", other.processId(), QStringLiteral("sleep")));
        }

        // The console starts and signs in, its lock and socket in a folder of the user's only.
        auto first = startConsole(rowWork, environment);
        QVERIFY(first->waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(standIn->sessions().size() == 1 || first->state() == QProcess::NotRunning,
                                 startTimeout);
        const QString said = QString::fromLocal8Bit(first->readAllStandardError());
        QVERIFY2(first->state() == QProcess::Running, qPrintable(said));
        QCOMPARE(asked, 0);
        const QString lockFolder = lockIn == "runtime" ? run : state;
        QCOMPARE(entry(lockFolder).owner, ::geteuid());
        QCOMPARE(entry(lockFolder).mode, mode_t(0700));
        const Entry lock = entry(lockFolder + "/" + stem + ".lock");
        QVERIFY(lock.exists);
        QCOMPARE(lock.owner, ::geteuid());
        const QString socket = lockFolder + "/" + stem + ".socket";
        QTRY_VERIFY_WITH_TIMEOUT(entry(socket).exists, 20000);
        QCOMPARE(entry(socket).owner, ::geteuid());

        // A second start of the same user's is still handed over to it.
        auto second = startConsole(rowWork, environment);
        QTRY_VERIFY_WITH_TIMEOUT(second->state() == QProcess::NotRunning, startTimeout);
        const QString secondSaid = QString::fromLocal8Bit(second->readAllStandardError());
        QCOMPARE(second->exitCode(), 0);
        QVERIFY2(
            secondSaid.contains(
                QStringLiteral("Vantorell Desktop is already running (process %1)").arg(first->processId())),
            qPrintable(secondSaid));
        QCOMPARE(asked, 0);
        QCOMPARE(standIn->sessions().size(), 1);
        stop(*first);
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
