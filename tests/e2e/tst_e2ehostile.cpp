// The real console against a stand-in that sends hostile data everywhere (visitor records,
// histories, operators, quick responses, messages and file links): markup and scripts,
// control characters, "../" and absolute file names, fields of 100 KB. Nothing may run,
// nothing may be written outside the download folder, and the console must not fall over.
#include "e2e/E2eSupport.h"

#include <QDirIterator>
#include <QStandardPaths>

using namespace e2e;

class TestE2eHostile : public ConsoleTest
{
    Q_OBJECT

private:
    bool escapedBefore = false;

    // Files named as the hostile links ask, anywhere but in the download folders: the one
    // "Save file as" uses, and the platform's, where received files are kept.
    QStringList escaped()
    {
        QStringList found;
        const QString saved = QDir(folder.path() + QStringLiteral("/downloads")).canonicalPath();
        const QString received =
            QDir(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)).canonicalPath();
        for (const QString& root : {QDir::homePath(), folder.path()}) {
            QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString path = QFileInfo(it.next()).canonicalFilePath();
                if (path.contains(QStringLiteral("escaped")) && !path.startsWith(saved + QLatin1Char('/')) &&
                    (received.isEmpty() || !path.startsWith(received + QLatin1Char('/'))))
                    found << path;
            }
        }
        return found;
    }

private slots:
    void initTestCase()
    {
        escapedBefore = QFile::exists(QStringLiteral("/tmp/escaped.sh"));
        startStandIn(
            {QStringLiteral("--hostile"), QStringLiteral("--message-period"), QStringLiteral("1500")});
        if (QTest::currentTestFailed())
            return;
        startConsole();
    }

    void hostileDataHarmless()
    {
        QVERIFY2(signIn(*console, *standIn), "could not sign in");
        // Several rounds of hostile messages, file links and list polls.
        QVERIFY(!waitUntil([this] { return !console->running(); }, 15000));
        QVERIFY2(standIn->record(QStringLiteral("iq"))
                     .join(QLatin1Char('\n'))
                     .contains(QStringLiteral("consultant:visitorlistdiff")),
                 "the console never asked for the visitors");
        // No script ran in any page.
        const QJsonArray views = console
                                     ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                            {QStringLiteral("class"), QStringLiteral("QWebView")},
                                            {QStringLiteral("hidden"), true}})
                                     .value(QStringLiteral("widgets"))
                                     .toArray();
        for (int i = 0; i < views.size(); ++i) {
            const QJsonObject reply =
                console->ask({{QStringLiteral("cmd"), QStringLiteral("js")},
                              {QStringLiteral("class"), QStringLiteral("QWebView")},
                              {QStringLiteral("hidden"), true},
                              {QStringLiteral("index"), i},
                              {QStringLiteral("script"), QStringLiteral("String(window.hostileRan === 1)")}});
            QCOMPARE(reply.value(QStringLiteral("value")).toString(), QStringLiteral("false"));
        }
        // The visitors' markup is shown as text: a label rendering it would have eaten the tags.
        bool asText = false;
        for (const QString& text : console->allTexts())
            asText = asText || text.contains(QStringLiteral("<script>window.hostileRan=1</script>"));
        QVERIFY2(asText, "the hostile markup is not shown as text anywhere");
        QVERIFY2(escaped().isEmpty(), qPrintable(escaped().join(QLatin1Char('\n')).left(1500)));
        if (!escapedBefore)
            QVERIFY(!QFile::exists(QStringLiteral("/tmp/escaped.sh")));
    }

    void leavesNormally()
    {
        QVERIFY(console->running());
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("MainWindow")));
        QVERIFY2(console->process.waitForFinished(30000), "the console did not end after its window closed");
        QCOMPARE(console->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console->process.exitCode(), 0);
    }

    void cleanupTestCase() { stopProcesses(); }
};

QTEST_GUILESS_MAIN(TestE2eHostile)
#include "tst_e2ehostile.moc"
