// The operator's day through the real console executable: under a virtual X display, in the
// private session (bus with a recording notification service, sound server, secret
// service), against the stand-in program with its demo visitors, driven through the
// preloaded automation hook. The steps run in order and share one console.
//
// With VANTORELL_E2E_PICTURES set to a folder, the main steps are photographed into it
// (tools/screenshots.sh).
#include "e2e/E2eSupport.h"
#include "support/NotificationsStandIn.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QSettings>
#include <QStandardPaths>
#include <QTest>

using namespace e2e;

class TestE2e : public QObject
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
    bool signedIn = false;

    // Sound streams of the console's process on the session's sound server.
    int soundStreams()
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        if (!pactl.waitForFinished(5000))
            return -1;
        const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(console->pid());
        return QString::fromUtf8(pactl.readAllStandardOutput()).count(pid);
    }
    QJsonArray rows(const QString& view, const QString& within)
    {
        return console
            ->ask({{QStringLiteral("cmd"), QStringLiteral("items")},
                   {QStringLiteral("name"), view},
                   {QStringLiteral("within"), within}})
            .value(QStringLiteral("rows"))
            .toArray();
    }
    static QStringList texts(const QJsonArray& rows, int depth)
    {
        QStringList out;
        for (const QJsonValue& row : rows) {
            const QJsonObject o = row.toObject();
            if (o.value(QStringLiteral("depth")).toInt() == depth)
                out << o.value(QStringLiteral("texts")).toArray().first().toString();
        }
        return out;
    }
    // The tab button that shows this name, and its panel's looks.
    QJsonObject tab(const QString& label)
    {
        return console->widget(QStringLiteral("label"), {{QStringLiteral("within"), QStringLiteral("Bar")},
                                                         {QStringLiteral("text"), label}});
    }
    QJsonObject panelOf(const QString& label)
    {
        const QJsonArray found = console
                                     ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                            {QStringLiteral("name"), QStringLiteral("panel")},
                                            {QStringLiteral("within"), QStringLiteral("Bar")}})
                                     .value(QStringLiteral("widgets"))
                                     .toArray();
        const QJsonArray labels = console
                                      ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                             {QStringLiteral("name"), QStringLiteral("label")},
                                             {QStringLiteral("within"), QStringLiteral("Bar")}})
                                      .value(QStringLiteral("widgets"))
                                      .toArray();
        for (int i = 0; i < labels.size() && i < found.size(); ++i) {
            if (labels.at(i).toObject().value(QStringLiteral("text")).toString() == label)
                return found.at(i).toObject();
        }
        return {};
    }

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
        // The console may be the active application on the display: notifications always.
        settings.setValue(QStringLiteral("alwaysShowNotifications"), true);
        settings.setValue(QStringLiteral("downloadsFolder"), folder.path() + QStringLiteral("/downloads"));
        settings.sync();
        QDir().mkpath(folder.path() + QStringLiteral("/downloads"));
        console = std::make_unique<Console>(folder.path());
        QVERIFY2(console->start(display.display, *standIn),
                 "the console did not start or its hook did not answer");
    }

    void signInThroughTheLoginDialog()
    {
        QVERIFY2(waitUntil([this] { return !console->widget(QStringLiteral("txtUser")).isEmpty(); }, 30000),
                 "no login dialog");
        QCOMPARE(console->widget(QStringLiteral("txtPassword")).value(QStringLiteral("echoMode")).toInt(),
                 2); // QLineEdit::Password
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtUser"),
                             {{QStringLiteral("keys"), QStringLiteral("demo")}}));
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtPassword"),
                             {{QStringLiteral("keys"), standIn->password}}));
        QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("txtUser")), QStringLiteral("demo"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("txtPassword")).size(),
                                  standIn->password.size(), 10000);
        picture(QStringLiteral("login"), QStringLiteral("txtUser"));
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdLogin")));
        const bool titled = waitUntil(
            [this] {
                return console->widget(QStringLiteral("MainWindow"))
                           .value(QStringLiteral("title"))
                           .toString() == QStringLiteral("Vantorell - demo");
            },
            30000);
        QVERIFY2(titled, qPrintable(console->windowTitles().join(QLatin1Char('|')) + QStringLiteral(" / ") +
                                    console->text(QStringLiteral("txtError")) + QStringLiteral(" / ") +
                                    console->text(QStringLiteral("txtStatus")) + QStringLiteral(" / ") +
                                    standIn->record().join(QLatin1Char('\n')).left(2000)));
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("txtUser")).isEmpty(), 10000);
        QVERIFY(standIn->record(QStringLiteral("session-started"))
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("demo@localhost/")));
        signedIn = true;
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

    void visitorsGroupedInTheList()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(!console
                     ->widget(QStringLiteral("list"),
                              {{QStringLiteral("within"), QStringLiteral("VisitorListView")}})
                     .isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(texts(rows(QStringLiteral("list"), QStringLiteral("VisitorListView")), 1)
                                     .contains(QStringLiteral("Nina")),
                                 30000);
        const QJsonArray list = rows(QStringLiteral("list"), QStringLiteral("VisitorListView"));
        // Three groups (chatting, browsing, busy): Vera chats, Oleg browses, Nina is with the colleague.
        QCOMPARE(texts(list, 0).size(), 3);
        QMap<QString, QString> groupOf;
        QString group;
        for (const QJsonValue& row : list) {
            const QJsonObject o = row.toObject();
            const QString first = o.value(QStringLiteral("texts")).toArray().first().toString();
            if (o.value(QStringLiteral("depth")).toInt() == 0)
                group = first;
            else
                groupOf.insert(first, group);
        }
        for (const char* name : {"Vera", "Oleg", "Mei", "Lucas", "Nina", "Pavel"})
            QVERIFY2(groupOf.contains(QString::fromLatin1(name)), name);
        QCOMPARE(groupOf.value(QStringLiteral("Vera")), groupOf.value(QStringLiteral("Pavel")));
        QCOMPARE(groupOf.value(QStringLiteral("Oleg")), groupOf.value(QStringLiteral("Mei")));
        QVERIFY(groupOf.value(QStringLiteral("Vera")) != groupOf.value(QStringLiteral("Oleg")));
        QVERIFY(groupOf.value(QStringLiteral("Nina")) != groupOf.value(QStringLiteral("Vera")));
        QVERIFY(groupOf.value(QStringLiteral("Nina")) != groupOf.value(QStringLiteral("Oleg")));
        picture(QStringLiteral("visitors"));
    }

    void visitorMessageOpensAHighlightedBackgroundTab()
    {
        if (!signedIn)
            QSKIP("not signed in");
        const int before = notifications.calls.size();
        const bool watchSound = soundStreams() >= 0;
        QCOMPARE(standIn->command(QStringLiteral("say demo3 Is the red chair in stock?")),
                 QStringLiteral("ok"));
        // The incoming sound is short: watched from the message on.
        bool sound = false;
        const bool seen = waitUntil(
            [&] {
                sound = sound || (watchSound && soundStreams() > 0);
                return (sound || !watchSound) && notifications.calls.size() > before &&
                       !tab(QStringLiteral("Oleg")).isEmpty();
            },
            30000);
        QVERIFY2(
            seen,
            qPrintable(QStringLiteral("sound %1, notifications %2, tabs %3")
                           .arg(sound)
                           .arg(notifications.calls.size() - before)
                           .arg(QJsonDocument(console
                                                  ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                                         {QStringLiteral("name"), QStringLiteral("label")},
                                                         {QStringLiteral("within"), QStringLiteral("Bar")}})
                                                  .value(QStringLiteral("widgets"))
                                                  .toArray())
                                    .toJson(QJsonDocument::Compact)
                                    .left(600)
                                    .constData())));
        // Opened behind the visitors' tab, and marked.
        QTRY_VERIFY_WITH_TIMEOUT(panelOf(QStringLiteral("Oleg"))
                                     .value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("highlighted"))
                                     .toBool(),
                                 10000);
        QVERIFY(!panelOf(QStringLiteral("Oleg"))
                     .value(QStringLiteral("properties"))
                     .toObject()
                     .value(QStringLiteral("selected"))
                     .toBool());
        QCOMPARE(notifications.calls.at(before).summary, QStringLiteral("Oleg"));
        QVERIFY2(notifications.calls.at(before).body.contains(QStringLiteral("Is the red chair in stock?")),
                 qPrintable(notifications.calls.at(before).body));
        picture(QStringLiteral("highlighted-tab"));
        if (!watchSound)
            QSKIP("no sound server to watch");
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

    // The diagnostics window shows the XMPP lines of a new sign-in: the stand-in restarts
    // under it and the console signs in again by itself, with the credentials masked.
    void diagnosticsThroughAStandInRestart()
    {
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("diagnosticsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
        const QList<QByteArray> forms = secretForms(QStringLiteral("demo"), standIn->password);
        if (signedIn) {
            const int sessions = standIn->record(QStringLiteral("session-started")).size();
            standIn->stop();
            QTRY_VERIFY_WITH_TIMEOUT(
                console->text(QStringLiteral("statusBar")) != QStringLiteral("Подключено"), 20000);
            QVERIFY(standIn->start());
            QTRY_VERIFY_WITH_TIMEOUT(standIn->record(QStringLiteral("session-started")).size() > sessions,
                                     90000);
            QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("statusBar")),
                                      QStringLiteral("Подключено"), 20000);
            QCOMPARE(console->widget(QStringLiteral("MainWindow")).value(QStringLiteral("title")).toString(),
                     QStringLiteral("Vantorell - demo"));
            // The sign-in exchange is among the lines shown, masked.
            QTRY_VERIFY_WITH_TIMEOUT(
                texts(rows(QStringLiteral("listXmpp"), QStringLiteral("DiagnosticsWindow")), 0)
                    .join(QLatin1Char('\n'))
                    .contains(QStringLiteral("<auth")),
                20000);
        }
        picture(QStringLiteral("diagnostics"), QStringLiteral("DiagnosticsWindow"));
        for (const QString& text : console->allTexts()) {
            for (const QByteArray& form : forms)
                QVERIFY2(!text.contains(QString::fromLatin1(form)),
                         qPrintable(QStringLiteral("a window shows ") + QString::fromLatin1(form)));
        }
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("DiagnosticsWindow")));
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
    }

    // A stream error ends the session for good: the console says it is disconnected and the
    // library does not sign in again by itself.
    void streamErrorLogsOut()
    {
        if (!signedIn)
            QSKIP("not signed in");
        const int sessions = standIn->record(QStringLiteral("session-started")).size();
        QCOMPARE(standIn->command(QStringLiteral("stream-error conflict")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Отключено"), 20000);
        QCOMPARE(standIn->command(QStringLiteral("sessions")), QStringLiteral("ok"));
        picture(QStringLiteral("stream-error"));
        QTest::qWait(15000); // longer than the library's first reconnection delay
        QCOMPARE(standIn->record(QStringLiteral("session-started")).size(), sessions);
        QCOMPARE(statusText(), QStringLiteral("Отключено"));
        QVERIFY(console->running());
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

QTEST_GUILESS_MAIN(TestE2e)
#include "tst_e2e.moc"
