// The real console's session when the server ends its stream, cleanly or going away with
// the stream error of a shutdown: it signs in again by itself, and meanwhile the availability
// selector, the status bar and the visitor list all say that it is connecting; and when the
// server is gone and the operator goes offline, they all say that it is offline.
#include "e2e/E2eSupport.h"

using namespace e2e;

class TestE2eSession : public ConsoleTest
{
    Q_OBJECT

private:
    QString statusText() { return e2e::statusText(*console); }
    QString stale() { return e2e::stale(*console); }
    QString availability() { return e2e::availability(*console); }
    // The visitor list in front, where its notice shows.
    bool showVisitors() { return e2e::showVisitors(*console); }

private slots:
    void initTestCase()
    {
        startStandIn({QStringLiteral("--message-period"), QStringLiteral("0")});
        if (QTest::currentTestFailed())
            return;
        startConsole();
        if (QTest::currentTestFailed())
            return;
        QVERIFY2(signIn(*console, *standIn), "could not sign in");
    }

    void endOfStreamSignsInAgain_data()
    {
        QTest::addColumn<QString>("command");
        QTest::newRow("socket closed") << QStringLiteral("end-stream");
        QTest::newRow("socket left open") << QStringLiteral("end-stream open");
        // The server going away: the stream error that a shutdown sends.
        QTest::newRow("server shutting down") << QStringLiteral("stream-error system-shutdown");
    }
    void endOfStreamSignsInAgain()
    {
        QFETCH(QString, command);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 20000);
        QVERIFY(showVisitors());
        QTRY_COMPARE_WITH_TIMEOUT(stale(), QString(), 10000);
        const int sessions = standIn->record(QStringLiteral("session-started")).size();

        QCOMPARE(standIn->command(command), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключение"), 20000);
        QCOMPARE(availability(), QStringLiteral("Подключение"));
        QCOMPARE(stale(), QStringLiteral("Список не актуален: подключение"));
        // Back by itself, after the library's delay, with nothing for the operator to do.
        QTRY_VERIFY_WITH_TIMEOUT(standIn->record(QStringLiteral("session-started")).size() > sessions, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(availability(), QStringLiteral("В сети"), 10000);
        QCOMPARE(stale(), QString());
        QVERIFY(console->widget(QStringLiteral("txtUser")).isEmpty());
    }

    // With the server gone the console keeps trying; choosing Offline ends that, and every
    // part of the window says so at once, although no connection state of the client's
    // changes (it is down already).
    void offlineWhileTheServerIsGoneSaysDisconnected()
    {
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 20000);
        QVERIFY(showVisitors());
        standIn->stop();
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключение"), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(availability(), QStringLiteral("Подключение"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(stale(), QStringLiteral("Список не актуален: подключение"), 10000);

        const QString offline = QStringLiteral("Не в сети");
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("OnlineStateSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(console->ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(offline),
                                 10000);
        QVERIFY(
            console->ask({{QStringLiteral("cmd"), QStringLiteral("menu")}, {QStringLiteral("text"), offline}})
                .value(QStringLiteral("ok"))
                .toBool());
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Отключено"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(availability(), offline, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(stale(), QStringLiteral("Список не актуален: нет подключения"), 10000);

        // Back for the next case: the server runs again, and the console stays offline.
        QVERIFY2(standIn->start(), "the stand-in did not start again");
        QCOMPARE(standIn->command(QStringLiteral("sessions")), QStringLiteral("ok"));
        QCOMPARE(statusText(), QStringLiteral("Отключено"));
        QCOMPARE(availability(), offline);
    }

    void cleanupTestCase() { stopProcesses(); }
};

QTEST_GUILESS_MAIN(TestE2eSession)
#include "tst_e2esession.moc"
