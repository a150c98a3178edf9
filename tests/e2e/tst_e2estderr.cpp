// What the real console writes to standard error, which for a console started from its menu
// entry ends in the desktop's journal: by default none of the XMPP traffic and nothing a
// visitor wrote, while the file log has it all; with the toolkit's logging rules turning the
// traffic on, standard error has it too.
#include "e2e/E2eSupport.h"

#include <QFile>

using namespace e2e;

class TestE2eStandardError : public ConsoleTest
{
    Q_OBJECT

private slots:
    void initTestCase() { startStandIn({QStringLiteral("--message-period"), QStringLiteral("0")}); }

    void trafficOnStandardError_data()
    {
        QTest::addColumn<QString>("rules"); // QT_LOGGING_RULES; empty: not set
        QTest::addColumn<bool>("shown");
        QTest::newRow("default environment") << "" << false;
        QTest::newRow("traffic turned on") << "vantorell.xmpp.debug=true;vantorell.chat.debug=true" << true;
    }
    void trafficOnStandardError()
    {
        QFETCH(QString, rules);
        QFETCH(bool, shown);
        const QString tag = QString::number(qHash(QTest::currentDataTag()));
        const QString text = QStringLiteral("Where is parcel ") + tag;
        // Each start as the first: no login filled in from the run before.
        Settings::user.setValue(QString());
        qunsetenv("QT_LOGGING_RULES");
        Console console(folder.path() + QLatin1Char('/') + tag);
        if (!rules.isEmpty())
            console.environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
        console.errorFile = folder.path() + QStringLiteral("/stderr-") + tag;
        QVERIFY2(console.start(display.display, *standIn),
                 "the console did not start or its hook did not answer");
        QVERIFY2(signIn(console, *standIn), "could not sign in");
        QCOMPARE(standIn->command(QStringLiteral("say demo3 ") + text), QStringLiteral("ok"));
        QFile log(console.work + QStringLiteral("/vantorell.log"));
        QVERIFY(waitUntil([&] {
            log.close();
            return log.open(QIODevice::ReadOnly) && log.readAll().contains(text.toUtf8());
        }));
        QVERIFY(console.act(QStringLiteral("close"), QStringLiteral("MainWindow")));
        QVERIFY2(console.process.waitForFinished(30000), "the console did not end after its window closed");

        QFile errors(console.errorFile);
        QVERIFY(errors.open(QIODevice::ReadOnly));
        const QString written = QString::fromUtf8(errors.readAll());
        // The session's own course is there either way.
        QVERIFY2(written.contains(QLatin1String("vantorell.network: Connecting.......")),
                 qPrintable(written.left(3000)));
        QCOMPARE(written.contains(text), shown);
        for (const char* stanza : {"<message", "<presence", "<iq"})
            QVERIFY2(written.contains(QLatin1String(stanza)) == shown, stanza);
    }

    void cleanupTestCase() { stopProcesses(); }
};

QTEST_GUILESS_MAIN(TestE2eStandardError)
#include "tst_e2estderr.moc"
