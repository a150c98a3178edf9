// The operator's day through the real console executable: under a virtual X display, in the
// private session (bus with a recording notification service, sound server, secret
// service), against the stand-in program with its demo visitors, driven through the
// preloaded automation hook. The steps run in order and share one console.
//
// With VANTORELL_E2E_PICTURES set to a folder, the main steps are photographed into it
// (tools/screenshots.sh).
#include "e2e/E2eSupport.h"
#include "platform/NotificationsStandIn.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace e2e;

class tst_E2e : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir folder;
    VirtualDisplay display;
    NotificationsStandIn notifications;
    std::unique_ptr<StandIn> standIn;
    std::unique_ptr<Console> console;
    QElapsedTimer journey;

    void picture(const QString& name, const QString& widget = QStringLiteral("MainWindow"))
    {
        const QString pictures = qEnvironmentVariable("VANTORELL_E2E_PICTURES");
        if (pictures.isEmpty())
            return;
        QTest::qWait(500); // the last repaint
        QVERIFY2(console->grab(widget, pictures + QLatin1Char('/') + name + QStringLiteral(".png")),
                 qPrintable(name));
    }
    // Clicks the menu-strip item that shows this text.
    bool clickMenuItem(const QString& text)
    {
        return console->act(QStringLiteral("click"), QStringLiteral("text"),
                            {{QStringLiteral("text"), text}});
    }
    QString statusText() { return console->text(QStringLiteral("statusBar")); }

private slots:
    void initTestCase()
    {
        journey.start();
        QVERIFY(folder.isValid());
        QVERIFY2(display.start(), "Xvfb did not start");
        QVERIFY2(notifications.start(), "no session bus for the notification stand-in");
        standIn = std::make_unique<StandIn>(
            folder.path(), QStringList{QStringLiteral("--message-period"), QStringLiteral("0")});
        QVERIFY2(standIn->start(), "the stand-in did not start");
        // Where the console signs in: what an operator types once in the login dialog.
        QSettings settings(QStringLiteral("Vantorell"), QStringLiteral("Vantorell Desktop Application"));
        settings.setValue(QStringLiteral("customServer"), QStringLiteral("localhost:%1").arg(standIn->port));
        settings.setValue(QStringLiteral("downloadsFolder"), folder.path() + QStringLiteral("/downloads"));
        settings.sync();
        QDir().mkpath(folder.path() + QStringLiteral("/downloads"));
        console = std::make_unique<Console>(folder.path());
        QVERIFY2(console->start(display.display, *standIn),
                 "the console did not start or its hook did not answer");
    }

    void mainWindowOnTheDisplay()
    {
        QVERIFY(console->running());
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("MainWindow")).isEmpty(), 30000);
        QVERIFY(console->widget(QStringLiteral("MainWindow"))
                    .value(QStringLiteral("title"))
                    .toString()
                    .startsWith(QStringLiteral("Vantorell")));
        // A real X window of the console, mapped on the display.
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        xdotool.setProcessEnvironment(env);
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                  QStringLiteral("--pid"), QString::number(console->pid()),
                                                  QStringLiteral("--name"), QStringLiteral("^Vantorell")});
        QVERIFY(xdotool.waitForFinished(10000));
        QVERIFY2(!xdotool.readAllStandardOutput().trimmed().isEmpty(),
                 "no window of the console on the display");
        // Russian by default; the tab strip holds the visitors' tab.
        QTRY_VERIFY_WITH_TIMEOUT(
            !console->widget(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Отчёт")}})
                    .isEmpty() ||
                !console->widget(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Отчет")}})
                     .isEmpty(),
            10000);
    }

    void languageSwitchKeepsTheProcess()
    {
        const qint64 pid = console->pid();
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("LanguageSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(console->ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(QStringLiteral("English")),
                                 10000);
        QVERIFY(console
                    ->ask({{QStringLiteral("cmd"), QStringLiteral("menu")},
                           {QStringLiteral("text"), QStringLiteral("English")}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(
            !console->widget(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Report")}})
                 .isEmpty(),
            20000);
        QCOMPARE(console->text(QStringLiteral("diagnosticsButton")), QStringLiteral("Diagnostics"));
        picture(QStringLiteral("main-window-en"));

        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("LanguageSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(console->ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(QStringLiteral("Русский")),
                                 10000);
        QVERIFY(console
                    ->ask({{QStringLiteral("cmd"), QStringLiteral("menu")},
                           {QStringLiteral("text"), QStringLiteral("Русский")}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(console->text(QStringLiteral("diagnosticsButton")) !=
                                         QStringLiteral("Diagnostics") &&
                                     !console->text(QStringLiteral("diagnosticsButton")).isEmpty(),
                                 20000);
        picture(QStringLiteral("main-window-ru"));
        // The same process all along: the window was rebuilt, the console not restarted.
        QVERIFY(console->running());
        QCOMPARE(console->pid(), pid);
        QSettings settings(QStringLiteral("Vantorell"), QStringLiteral("Vantorell Desktop Application"));
        QCOMPARE(settings.value(QStringLiteral("language")).toString(), QStringLiteral("ru"));
    }

    void diagnosticsWindow()
    {
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("diagnosticsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
        picture(QStringLiteral("diagnostics"), QStringLiteral("DiagnosticsWindow"));
        for (const QString& text : console->allTexts())
            QVERIFY2(!text.contains(standIn->password), "the password is shown in a window");
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("DiagnosticsWindow")));
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
    }

    // Last: the console leaves through its window, and nothing it wrote holds the password.
    void nothingItWroteHoldsThePassword()
    {
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("MainWindow")));
        QVERIFY2(console->process.waitForFinished(30000), "the console did not end after its window closed");
        QCOMPARE(console->process.exitStatus(), QProcess::NormalExit);
        const QList<QByteArray> forms = secretForms(QStringLiteral("demo"), standIn->password);
        QMap<QString, QByteArray> files = filesBelow(console->work);
        const QMap<QString, QByteArray> home = filesBelow(QDir::homePath());
        for (auto it = home.cbegin(); it != home.cend(); ++it)
            files.insert(it.key(), it.value());
        const QMap<QString, QByteArray> downloads = filesBelow(folder.path() + QStringLiteral("/downloads"));
        for (auto it = downloads.cbegin(); it != downloads.cend(); ++it)
            files.insert(it.key(), it.value());
        QVERIFY2(files.contains(console->work + QStringLiteral("/vantorell.log")),
                 "the console wrote no log file");
        for (auto it = files.cbegin(); it != files.cend(); ++it) {
            for (const QByteArray& form : forms)
                QVERIFY2(!it.value().contains(form),
                         qPrintable(it.key() + QStringLiteral(" holds ") + QString::fromLatin1(form)));
        }
        qInfo("journey: %lld ms", journey.elapsed());
    }

    void cleanupTestCase()
    {
        if (console)
            console->stop();
        if (standIn)
            standIn->stop();
        notifications.stop();
    }
};

QTEST_GUILESS_MAIN(tst_E2e)
#include "tst_e2e.moc"
