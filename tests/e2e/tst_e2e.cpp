// The operator's day through the real console executable: under a virtual X display, in the
// private session (bus with a recording notification service, sound server, secret
// service), against the stand-in program with its demo visitors, driven through the
// preloaded automation hook. The steps run in order and share one console.
//
// With VANTORELL_E2E_PICTURES set to a folder, the main steps are photographed into it
// (tools/screenshots.sh).
#include "Base/CredentialStore.h"
#include "e2e/E2eSupport.h"
#include "support/NotificationsStandIn.h"
#include "support/TestFiles.h"
#include "support/smtp/SmtpTestServer.h"

#include <QDirIterator>
#include <QDomElement>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <cstdio>

using namespace e2e;

// Each private slot is one step of a single journey: QTest runs them in the order they are
// declared, and all of them share the one console process that initTestCase starts. The signedIn
// flag is set only when the sign-in step completes, and most later steps check it. A failed login
// then makes those steps skip, where they would otherwise fail one after another against a console
// that never reached its main window.
class TestE2e : public ConsoleTest
{
    Q_OBJECT

private:
    // Records each call made to the notification service on the session bus. Steps read the size
    // of its calls list before an event and compare it afterwards, so notifications left over from
    // earlier steps are never counted.
    NotificationsStandIn notifications;
    // Started first in initTestCase and printed by the last step, so the run reports how long the
    // whole journey took.
    QElapsedTimer journey;
    // The mail server of the bug reports, under an authority of the test's own.
    QTemporaryDir certificates;
    // An implicit-TLS mail server built over the certificates in the temporary folder. Its port
    // reaches the console through an environment variable. The bug-report step reads how many
    // messages it received and how it parsed them. It is reset in cleanupTestCase, after the
    // console has been stopped.
    std::unique_ptr<SmtpTest::Server> smtp;
    // The account the console authenticates with when it mails a bug report. The bug-report step
    // checks that this login reached the server's envelope.
    const QString mailUser = QStringLiteral("reporter@localhost");
    // Stored only in the secret service, through CredentialStore. The last step searches the files
    // the console wrote for this password, both as written and in base64.
    const QString mailPassword = QStringLiteral("Mail-3kq8-e2e");

    // Waits until what a picture would show has finished in the console: every page in it
    // loaded, and two grabs an event-loop round apart alike.
    bool settled(const QJsonObject& ask)
    {
        // The lambda sends the same question to the hook on every poll. The wait therefore repeats
        // the whole check until the hook reports settled or waitUntil gives up.
        return waitUntil([&] { return console->ask(ask).value(QStringLiteral("settled")).toBool(); });
    }
    // A screenshot of one widget's window, taken only when pictures are wanted. A QVERIFY2 failure
    // here returns from this helper alone, but it still marks the calling step as failed.
    void picture(const QString& name, const QString& widget = QStringLiteral("MainWindow"))
    {
        const QString pictures = qEnvironmentVariable("VANTORELL_E2E_PICTURES");
        // Without the variable, ordinary runs skip both the settle wait and the grab, so pictures
        // add no time to them.
        if (pictures.isEmpty())
            return;
        QVERIFY2(settled({{QStringLiteral("cmd"), QStringLiteral("settled")},
                          {QStringLiteral("name"), widget},
                          {QStringLiteral("window"), true}}),
                 qPrintable(name));
        // The file is the folder, a slash, the name and ".png"; for example, "chat" becomes
        // "<folder>/chat.png".
        QVERIFY2(console->grab(widget, pictures + QLatin1Char('/') + name + QStringLiteral(".png")),
                 qPrintable(name));
    }
    // Clicks the menu-strip item that shows this text.
    bool clickMenuItem(const QString& text)
    {
        // Looks up a widget named "text" by the text it shows. The caller must therefore pass the
        // label in the console's current language.
        return console->act(QStringLiteral("click"), QStringLiteral("text"),
                            {{QStringLiteral("text"), text}});
    }
    QString statusText() { return e2e::statusText(*console); }
    // What the console has written on its standard error so far: its network service says
    // there when a delivery check ends and when a log-out is complete.
    QString said() const
    {
        // Reads the whole error file again on every call. If the file cannot be opened the result
        // is an empty string, so counts taken from it start at zero.
        QFile file(console->errorFile);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    static QString delivered(const QDomElement& message)
    {
        // Builds the exact line the network service logs when a message's delivery check ends,
        // from the stanza's id attribute. For example, id "m7" gives: Message "m7" is delivered.
        return QStringLiteral("Message \"%1\" is delivered").arg(message.attribute(QStringLiteral("id")));
    }
    // The stream-error step counts occurrences of this line before and after the error. Earlier
    // log-outs in the same run may already be in the file, so a simple presence check would not
    // prove anything.
    const QString loggedOut = QStringLiteral("vantorell.network: Logged out: no reconnection is due");
    // The line over the visitor list that says it is not current; empty while it is.
    QString stale() { return e2e::stale(*console); }
    // The availability the menu strip shows (the server's confirmed one).
    QString availability() { return e2e::availability(*console); }
    // The console's messages to a visitor, of one content ("normal" chat lines, "typing").
    QList<QDomElement> sentTo(const QString& visitor, const QString& content = QStringLiteral("normal"))
    {
        QList<QDomElement> found;
        for (const QDomElement& m : standIn->stanzas(QStringLiteral("message"))) {
            if (m.attribute(QStringLiteral("to")).section(QLatin1Char('/'), 0, 0) ==
                    visitor + QStringLiteral("@visitor.localhost") &&
                m.attribute(QStringLiteral("content"), QStringLiteral("normal")) == content)
                found << m;
        }
        return found;
    }
    static QString bodyOf(const QDomElement& message)
    {
        // Gives an empty string when the stanza has no body element.
        return message.firstChildElement(QStringLiteral("body")).text();
    }
    QList<QDomElement> withBody(const QList<QDomElement>& messages, const QString& body)
    {
        QList<QDomElement> found;
        for (const QDomElement& m : messages) {
            // An exact match only: a body that merely contains the text does not count.
            if (bodyOf(m) == body)
                found << m;
        }
        return found;
    }
    // Brings a chat tab to the front by its name on the tab strip.
    bool showTab(const QString& label)
    {
        // The click only brings the tab to the front through the event loop. Success is therefore
        // judged by the panel's selected property, which is polled for up to ten seconds.
        if (!console->act(
                QStringLiteral("click"), QStringLiteral("label"),
                {{QStringLiteral("within"), QStringLiteral("Bar")}, {QStringLiteral("text"), label}}))
            return false;
        return waitUntil(
            [&] {
                return console->panelOf(label)
                    .value(QStringLiteral("properties"))
                    .toObject()
                    .value(QStringLiteral("selected"))
                    .toBool();
            },
            10000);
    }
    // Closes a chat tab by its name on the tab strip, with its close button. The strip's
    // buttons, labels and close buttons are found in the order the tabs were made, the
    // visitors' tab first, which has no close button.
    bool closeTab(const QString& label)
    {
        // Labels come back in the order the tabs were made. Index 0 is the visitors' tab, which
        // has no close button, so the close buttons are counted one lower than the labels: the
        // label at index 2 has close button index 1.
        const QJsonArray labels = console
                                      ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                             {QStringLiteral("name"), QStringLiteral("label")},
                                             {QStringLiteral("within"), QStringLiteral("Bar")}})
                                      .value(QStringLiteral("widgets"))
                                      .toArray();
        // Starts at 1 so the visitors' tab can never be closed. A label that is not found,
        // including the visitors' own, ends in false.
        for (int i = 1; i < labels.size(); ++i) {
            if (labels.at(i).toObject().value(QStringLiteral("text")).toString() != label)
                continue;
            // The step succeeds only once the label has gone from the strip, not merely when the
            // click was delivered.
            return console->act(QStringLiteral("click"), QStringLiteral("cmdClose"),
                                {{QStringLiteral("within"), QStringLiteral("Bar")},
                                 {QStringLiteral("index"), i - 1}}) &&
                   waitUntil([&] { return tab(label).isEmpty(); }, 10000);
        }
        return false;
    }
    bool showVisitors() { return e2e::showVisitors(*console); }
    // Opens a visitor's chat from the list: a double click on the row, or a click on the name.
    bool openFromTheList(const QString& visitor, bool twice)
    {
        // The visitors' tab is brought to the front first, because the list lives there. The chat
        // counts as opened only when its panel is selected, whether the click opened a new tab or
        // reached one that already existed.
        return showVisitors() &&
               console->act(QStringLiteral("clickItem"), QStringLiteral("list"),
                            {{QStringLiteral("within"), QStringLiteral("VisitorListView")},
                             {QStringLiteral("item"), visitor},
                             {QStringLiteral("double"), twice}}) &&
               waitUntil(
                   [&] {
                       return console->panelOf(visitor)
                           .value(QStringLiteral("properties"))
                           .toObject()
                           .value(QStringLiteral("selected"))
                           .toBool();
                   },
                   10000);
    }
    // The texts of the transcript's lines of one kind ("text", "file", "seize", ...).
    QStringList lines(const QString& kind)
    {
        // Runs script in the transcript page that joins the textContent of every matching line
        // with newlines. A line whose own text contains a newline therefore comes back as several
        // entries.
        const QString joined = console->transcript(
            QStringLiteral(
                "Array.prototype.map.call(document.querySelectorAll('#transcript [data-kind=\"%1\"]'),"
                " function (l) { return l.textContent; }).join('\\n')")
                .arg(kind));
        // An empty join gives an empty list rather than a list with one empty string, so
        // filter(...).size() counts 0 when there are no lines.
        return joined.isEmpty() ? QStringList() : joined.split(QLatin1Char('\n'));
    }
    // Writes into the message editor of the chat tab in front, replacing what it held.
    bool typeMessage(const QString& text)
    {
        // Ctrl+A followed by Backspace empties the editor first. When the text is empty, the
        // short-circuit stops after the clearing and nothing is typed.
        return console->act(QStringLiteral("key"), QStringLiteral("txtMessage"),
                            {{QStringLiteral("key"), QStringLiteral("Ctrl+A")}}) &&
               console->act(QStringLiteral("key"), QStringLiteral("txtMessage"),
                            {{QStringLiteral("key"), QStringLiteral("Backspace")}}) &&
               (text.isEmpty() || console->act(QStringLiteral("type"), QStringLiteral("txtMessage"),
                                               {{QStringLiteral("keys"), text}}));
    }
    // Clicks the button of that role: the n-th visible button of that class and name.
    bool clickRole(const QString& within, int role)
    {
        // Lists every button under the given parent in the order the hook finds them. Each entry
        // carries a role when the hook reports one.
        const QJsonArray all = console
                                   ->ask({{QStringLiteral("cmd"), QStringLiteral("find")},
                                          {QStringLiteral("class"), QStringLiteral("QAbstractButton")},
                                          {QStringLiteral("within"), within}})
                                   .value(QStringLiteral("widgets"))
                                   .toArray();
        for (int i = 0; i < all.size(); ++i) {
            // toInt(-1) keeps a button that has no role from matching role 0. The click uses i,
            // the position among all the buttons, so it reaches the same widget that the find
            // listed.
            if (all.at(i).toObject().value(QStringLiteral("role")).toInt(-1) == role)
                return console->act(QStringLiteral("click"), QString(),
                                    {{QStringLiteral("class"), QStringLiteral("QAbstractButton")},
                                     {QStringLiteral("within"), within},
                                     {QStringLiteral("index"), i}});
        }
        // No button with that role means no click.
        return false;
    }
    // Every shown window of the console, popups and dialogs included.
    void screen(const QString& name)
    {
        // Like picture, but it waits for the whole screen to settle and grabs every shown window.
        // That is how popups and dialogs outside the main window get into the pictures.
        const QString pictures = qEnvironmentVariable("VANTORELL_E2E_PICTURES");
        if (pictures.isEmpty())
            return;
        QVERIFY2(settled({{QStringLiteral("cmd"), QStringLiteral("screenSettled")}}), qPrintable(name));
        const QJsonObject reply = console->ask(
            {{QStringLiteral("cmd"), QStringLiteral("grabScreen")},
             {QStringLiteral("file"), pictures + QLatin1Char('/') + name + QStringLiteral(".png")}});
        QVERIFY2(reply.value(QStringLiteral("saved")).toBool(), qPrintable(name));
    }
    // Set only at the end of signInThroughTheLoginDialog. Steps that need a signed-in console skip
    // when it is false.
    bool signedIn = false;

    // Sound streams of the console's process on the session's sound server.
    int soundStreams()
    {
        QProcess pactl;
        // Each stream in the listing names its process in an application.process.id property.
        // Counting the lines that name the console's pid gives its number of streams.
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("list"), QStringLiteral("sink-inputs")});
        // -1 means the listing did not finish within five seconds, or pactl could not be run. The
        // caller then stops waiting for sound instead of failing.
        if (!pactl.waitForFinished(5000))
            return -1;
        const QString pid = QStringLiteral("application.process.id = \"%1\"").arg(console->pid());
        return QString::fromUtf8(pactl.readAllStandardOutput()).count(pid);
    }
    QJsonArray rows(const QString& view, const QString& within)
    {
        // The hook's rows of a list or tree view: a flat array in display order, each row with a
        // depth and the texts of its columns.
        return console
            ->ask({{QStringLiteral("cmd"), QStringLiteral("items")},
                   {QStringLiteral("name"), view},
                   {QStringLiteral("within"), within}})
            .value(QStringLiteral("rows"))
            .toArray();
    }
    // Keeps the first column's text of the rows at one depth. Depth 0 gives the group headings of
    // the visitor list, and depth 1 gives the visitors under them.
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
        // An empty object when no tab on the strip shows that label. Steps use this to wait for a
        // tab to appear or to be gone.
        return console->widget(QStringLiteral("label"), {{QStringLiteral("within"), QStringLiteral("Bar")},
                                                         {QStringLiteral("text"), label}});
    }

private slots:
    void initTestCase()
    {
        journey.start();
        QVERIFY2(notifications.start(), "no session bus for the notification stand-in");
        // Where the console signs in: what an operator types once in the login dialog.
        startStandIn({QStringLiteral("--message-period"), QStringLiteral("0")});
        if (QTest::currentTestFailed())
            return;
        // The console may be the active application on the display: notifications always.
        Settings::alwaysShowNotifications.setValue(true);
        // The bug-report account: its password in the secret service only.
        QVERIFY(certificates.isValid());
        // Makes the test's own authority and a server certificate under it. The console learns to
        // trust them through the CA path in its environment.
        QVERIFY2(SmtpTest::makeCertificates(certificates.path()), "no certificates for the mail server");
        smtp = std::make_unique<SmtpTest::Server>(SmtpTest::Server::Implicit, certificates.path(),
                                                  QStringLiteral("server"), mailUser, mailPassword);
        QVERIFY2(smtp->isRunning(), qPrintable(smtp->errors()));
        Settings::bugReportServer.setValue(QStringLiteral("localhost"));
        Settings::bugReportUser.setValue(mailUser);
        Settings::bugReportRecipient.setValue(QStringLiteral("support@localhost"));
        bool written = false;
        QString writeError;
        // The write finishes asynchronously. The callback records any error and marks it done, and
        // the wait below lets the event loop run for up to twenty seconds until it does.
        CredentialStore::write(CredentialStore::bugReportServiceName(), mailUser, mailPassword,
                               [&](const QString& error) {
                                   writeError = error;
                                   written = true;
                               });
        QTRY_VERIFY_WITH_TIMEOUT(written, 20000);
        // An empty error string means the secret service accepted the password.
        QVERIFY2(writeError.isEmpty(), qPrintable(writeError));

        console = std::make_unique<Console>(folder.path());
        console->environment.insert(QStringLiteral("VANTORELL_BUGREPORT_SMTP_PORT"),
                                    QString::number(smtp->port()));
        console->environment.insert(QStringLiteral("VANTORELL_E2E_CA"),
                                    certificates.path() + QStringLiteral("/ca.crt"));
        // The network service's course, read by the steps that wait for an end of it.
        const QString rules = qEnvironmentVariable("QT_LOGGING_RULES");
        // Existing rules are kept and the network debug category is appended after a ';'. For
        // example, "qt.foo=false" becomes "qt.foo=false;" followed by the category set to true.
        // The network lines that said() reads depend on this.
        console->environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                                    (rules.isEmpty() ? QString() : rules + QLatin1Char(';')) +
                                        QStringLiteral("vantorell.network.debug=true"));
        // The console's standard error goes to this file. said() reads it during the steps, and
        // cleanupTestCase copies it to the run's output.
        console->errorFile = folder.path() + QStringLiteral("/console-stderr");
        QVERIFY2(console->start(display.display, *standIn),
                 "the console did not start or its hook did not answer");
    }

    void secondStartRaisesOnlyTheLoginDialog()
    {
        // A fresh start with no saved password: the login dialog alone, the window behind it
        // made and hidden until the sign-in.
        QVERIFY2(waitUntil([this] { return !console->widget(QStringLiteral("txtUser")).isEmpty(); }, 30000),
                 "no login dialog");
        // A window the hook cannot find at all, even when hidden ones are included, also counts as
        // shown. A missing main window therefore fails the check below instead of passing it.
        const auto mainWindowShown = [this] {
            const QJsonObject window =
                console->widget(QStringLiteral("MainWindow"), {{QStringLiteral("hidden"), true}});
            return window.isEmpty() || window.value(QStringLiteral("visible")).toBool();
        };
        QVERIFY(!mainWindowShown());

        // The second start ends once the running console has answered, which it does as it
        // comes to the front: what the hook reads next is what that left on the display.
        const Console::Ended second = console->startAgain();
        // The second process must end normally and name the first one's pid in its output, which
        // shows it handed over rather than starting a second console.
        QVERIFY2(second.exitCode == 0, qPrintable(second.said));
        QVERIFY2(second.said.contains(
                     QStringLiteral("Vantorell Desktop is already running (process %1)").arg(console->pid())),
                 qPrintable(second.said));
        // After the hand-over the first console is still running, still shows only the dialog, and
        // makes the user field active within ten seconds.
        QVERIFY(console->running());
        QVERIFY(!mainWindowShown());
        QVERIFY(!console->widget(QStringLiteral("txtUser")).isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(
            console->widget(QStringLiteral("txtUser")).value(QStringLiteral("active")).toBool(), 10000);
    }

    void signInThroughTheLoginDialog()
    {
        QVERIFY2(waitUntil([this] { return !console->widget(QStringLiteral("txtUser")).isEmpty(); }, 30000),
                 "no login dialog");
        QCOMPARE(console->widget(QStringLiteral("txtPassword")).value(QStringLiteral("echoMode")).toInt(),
                 2); // QLineEdit::Password
        // With no saved password the dialog comes first: the window behind it is made, not shown.
        const QJsonObject window =
            console->widget(QStringLiteral("MainWindow"), {{QStringLiteral("hidden"), true}});
        QVERIFY(!window.isEmpty());
        QVERIFY(!window.value(QStringLiteral("visible")).toBool());
        // Typing goes through the hook asynchronously, so the fields are polled below until they
        // hold the typed text.
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtUser"),
                             {{QStringLiteral("keys"), QStringLiteral("demo")}}));
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtPassword"),
                             {{QStringLiteral("keys"), standIn->password}}));
        QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("txtUser")), QStringLiteral("demo"), 10000);
        // Only lengths are compared, so a mismatch reports two numbers and not the password
        // itself.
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
        // The dialog has to close after the sign-in, not just the title change.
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
        // Each visitor row belongs to the nearest group heading above it. For rows [G1 (0), Vera
        // (1), Pavel (1), G2 (0), Oleg (1)], Vera and Pavel map to G1 and Oleg to G2.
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
        // Group names are compared to each other and never to fixed texts. The check therefore
        // holds whatever the groups are called.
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
        // Notifications from earlier steps are left out: only calls from index before onward
        // belong to this message.
        const int before = notifications.calls.size();
        // With no sound server the wait below does not require a sound. The step then ends in a
        // skip, after every other check has passed.
        const bool watchSound = soundStreams() >= 0;
        QCOMPARE(standIn->command(QStringLiteral("say demo3 Is the red chair in stock?")),
                 QStringLiteral("ok"));
        // The incoming sound is short: watched from the message on.
        bool sound = false;
        const bool seen = waitUntil(
            [&] {
                // The sound is latched once seen. The stream is short and may be gone by the time
                // the notification and the tab have both arrived.
                sound = sound || (watchSound && soundStreams() > 0);
                return (sound || !watchSound) && notifications.calls.size() > before &&
                       !tab(QStringLiteral("Oleg")).isEmpty();
            },
            30000);
        // On failure the message shows whether a sound was seen, how many notifications came, and
        // the first 600 characters of the tab labels.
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
        QTRY_VERIFY_WITH_TIMEOUT(console->panelOf(QStringLiteral("Oleg"))
                                     .value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("highlighted"))
                                     .toBool(),
                                 10000);
        // The new tab must stay behind the visitors' tab, so an incoming message does not take the
        // front away from the operator.
        QVERIFY(!console->panelOf(QStringLiteral("Oleg"))
                     .value(QStringLiteral("properties"))
                     .toObject()
                     .value(QStringLiteral("selected"))
                     .toBool());
        // The first notification after the message carries the visitor's name as its summary and
        // the message text in its body.
        QCOMPARE(notifications.calls.at(before).summary, QStringLiteral("Oleg"));
        QVERIFY2(notifications.calls.at(before).body.contains(QStringLiteral("Is the red chair in stock?")),
                 qPrintable(notifications.calls.at(before).body));
        picture(QStringLiteral("highlighted-tab"));
        if (!watchSound)
            QSKIP("no sound server to watch");
    }

    // The message that a tab opens for, or that arrives while a tab opened by a preview is
    // still loading its page, shows once in that tab's transcript; the stand-in's histories
    // hold only older lines, so it can come from nowhere else.
    void aVisitorsFirstMessageShowsInItsTab_data()
    {
        // Each row uses a visitor id of its own, first1 to first5. Every row therefore starts with
        // no tab for that visitor, and the closeTab at its end keeps the strip as it was.
        QTest::addColumn<QString>("visitor");
        QTest::addColumn<int>("afterPreviewMs"); // -1: no preview, the message opens the tab
        QTest::newRow("the message opens the tab") << "first1" << -1;
        // Runs 1 to 3 give visitors first2, first3 and first4, each with a half-second gap. A race
        // in which the page is still loading shows up only on some runs.
        for (int run = 1; run <= 3; ++run)
            QTest::addRow("a preview, the message half a second later (%d)", run)
                << QStringLiteral("first%1").arg(run + 1) << 500;
        QTest::newRow("a preview, the message at once") << "first5" << 0;
    }
    void aVisitorsFirstMessageShowsInItsTab()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QFETCH(QString, visitor);
        QFETCH(int, afterPreviewMs);
        const QString text = QStringLiteral("Hello from ") + visitor;
        // A typing preview alone opens the visitor's tab. The message is sent only once that tab
        // exists, after the row's delay.
        if (afterPreviewMs >= 0) {
            QCOMPARE(standIn->command(QStringLiteral("typing ") + visitor + QStringLiteral(" Hello fr")),
                     QStringLiteral("ok"));
            QTRY_VERIFY_WITH_TIMEOUT(!tab(visitor).isEmpty(), 20000);
            QTest::qWait(afterPreviewMs);
        }
        QCOMPARE(standIn->command(QStringLiteral("say ") + visitor + QLatin1Char(' ') + text),
                 QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(!tab(visitor).isEmpty(), 20000);
        QVERIFY(showTab(visitor));
        // Exactly one line: none would mean the message was lost while the page loaded, and two
        // would mean it was shown twice.
        QTRY_COMPARE_WITH_TIMEOUT(lines(QStringLiteral("text")).filter(text).size(), 1, 20000);
        // And not a second time: a later message of the visitor comes after any repeat.
        const QString later = QStringLiteral("and then ") + visitor;
        QCOMPARE(standIn->command(QStringLiteral("say ") + visitor + QLatin1Char(' ') + later),
                 QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(lines(QStringLiteral("text")).filter(later).size(), 1, 20000);
        // By the time the later message is shown, any repeat of the first would already be in the
        // transcript. The count of 1 is therefore final.
        QCOMPARE(lines(QStringLiteral("text")).filter(text).size(), 1);
        // Closed again, so that the strip holds the journey's own tabs only.
        QVERIFY(closeTab(visitor));
    }

    void openAChatFromTheList_data()
    {
        QTest::addColumn<QString>("visitor");
        QTest::addColumn<bool>("twice");
        QTest::newRow("double click on the row") << QStringLiteral("Vera") << true;
        QTest::newRow("click on the name") << QStringLiteral("Mei") << false;
    }
    void openAChatFromTheList()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QFETCH(QString, visitor);
        QFETCH(bool, twice);
        // The visitor must have no tab yet, so the step proves the list opens a chat and does not
        // merely select one that is already there.
        QVERIFY(tab(visitor).isEmpty());
        QVERIFY(openFromTheList(visitor, twice));
        // Opened in front, with its history in the transcript.
        QTRY_VERIFY_WITH_TIMEOUT(console->panelOf(visitor)
                                     .value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("selected"))
                                     .toBool(),
                                 10000);
        // The page sets data-ready on its body when it is done. String() turns the attribute into
        // "true" only once it is set to that.
        QTRY_COMPARE_WITH_TIMEOUT(
            console->transcript(QStringLiteral("String(document.body.getAttribute('data-ready'))")),
            QStringLiteral("true"), 20000);
        if (visitor == QLatin1String("Vera"))
            QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("text"))
                                         .join(QLatin1Char('\n'))
                                         .contains(QStringLiteral("Hello, is anyone there?")),
                                     20000);
        // The editor is enabled for a visitor the operator may write to. The busy visitor later
        // has it disabled.
        QVERIFY(console->widget(QStringLiteral("txtMessage")).value(QStringLiteral("enabled")).toBool());
    }

    // A message goes out once; a message whose receipt is late goes out a second time, the
    // same stanza, and no more once the receipt came.
    void sendAMessageAndItsResend()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QCOMPARE(standIn->command(QStringLiteral("receipts demo4 -1")), QStringLiteral("ok"));
        const QString late = QStringLiteral("Are you still looking at the plans?");
        QVERIFY(showTab(QStringLiteral("Mei")));
        QVERIFY(typeMessage(late));
        // This message goes out with the Return key, and the second one through the send button,
        // so both ways of sending are covered.
        QVERIFY(console->act(QStringLiteral("key"), QStringLiteral("txtMessage"),
                             {{QStringLiteral("key"), QStringLiteral("Return")}}));
        // One copy at first: the resend is not due yet.
        QTRY_COMPARE_WITH_TIMEOUT(withBody(sentTo(QStringLiteral("demo4")), late).size(), 1, 20000);
        // The resend is due five seconds after the first: its receipt comes at once.
        QCOMPARE(standIn->command(QStringLiteral("receipts demo4 0")), QStringLiteral("ok"));
        // A message that has been sent leaves the editor empty.
        QCOMPARE(console->text(QStringLiteral("txtMessage")), QString());

        const QString text = QStringLiteral("Hello Vera, how can I help?");
        QVERIFY(showTab(QStringLiteral("Vera")));
        QVERIFY(typeMessage(text));
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdSend")));
        QTRY_COMPARE_WITH_TIMEOUT(withBody(sentTo(QStringLiteral("demo1")), text).size(), 1, 20000);
        // Shown once in the transcript, as the operator's line.
        QTRY_COMPARE_WITH_TIMEOUT(lines(QStringLiteral("text")).filter(text).size(), 1, 10000);
        // The operator's own line is the last element with the operator class in the transcript.
        QVERIFY(console
                    ->transcript(QStringLiteral("document.querySelector('#transcript .operator:last-child')"
                                                ".textContent"))
                    .contains(text));
        picture(QStringLiteral("chat"));
        // Vera answers (the stand-in's demo visitor): a preview first, then the reply.
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("text"))
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("Great, thank you!")),
                                 20000);

        // The second copy arrives once the resend is due. Up to twenty seconds are allowed.
        QTRY_COMPARE_WITH_TIMEOUT(withBody(sentTo(QStringLiteral("demo4")), late).size(), 2, 20000);
        const QList<QDomElement> copies = withBody(sentTo(QStringLiteral("demo4")), late);
        // Both copies carry the same id, so the resend is the same stanza and not a new message.
        QCOMPARE(copies.at(1).attribute(QStringLiteral("id")), copies.at(0).attribute(QStringLiteral("id")));
        // The first copy asks for a receipt through its request child, which is what makes the
        // late receipt count.
        QVERIFY(!copies.at(0).firstChildElement(QStringLiteral("request")).isNull());
        // Both delivery checks have ended with their receipts: nothing more goes out for either.
        for (const QDomElement& message :
             {copies.at(0), withBody(sentTo(QStringLiteral("demo1")), text).at(0)})
            QTRY_VERIFY_WITH_TIMEOUT(said().contains(delivered(message)), 20000);
        // Two copies for the late message and one for the prompt one: neither check sent more
        // after its receipt.
        QCOMPARE(withBody(sentTo(QStringLiteral("demo4")), late).size(), 2);
        QCOMPARE(withBody(sentTo(QStringLiteral("demo1")), text).size(), 1);
    }

    void typingPreviewsBothWays()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(showTab(QStringLiteral("Vera")));
        QCOMPARE(standIn->command(QStringLiteral("typing demo1 Where is my parcel")), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->transcript(QStringLiteral("document.getElementById('typing').textContent")),
            QStringLiteral("Where is my parcel"), 10000);
        // The operator's typing: a notice without the text, about a second after the first key.
        const int before = sentTo(QStringLiteral("demo1"), QStringLiteral("typing")).size();
        // The operator's typing should bring a typing notice, which is counted apart from the
        // notices already sent to this visitor.
        QVERIFY(typeMessage(QStringLiteral("Let me look")));
        QTRY_VERIFY_WITH_TIMEOUT(sentTo(QStringLiteral("demo1"), QStringLiteral("typing")).size() > before,
                                 10000);
        const QDomElement notice = sentTo(QStringLiteral("demo1"), QStringLiteral("typing")).last();
        // The notice's body is "start", and no recorded message contains the typed words. The
        // draft never reaches the visitor.
        QCOMPARE(bodyOf(notice), QStringLiteral("start"));
        QVERIFY(!standIn->record(QStringLiteral("message"))
                     .join(QLatin1Char('\n'))
                     .contains(QStringLiteral("Let me look")));
        picture(QStringLiteral("typing"));
        // The editor is cleared so later steps in this tab start empty.
        QVERIFY(typeMessage(QString()));
    }

    // A file from a visitor: downloaded by itself, and saved where the operator chooses
    // through "Save file as" once the own copy is gone.
    void aFileReceivedAndSavedAs()
    {
        if (!signedIn)
            QSKIP("not signed in");
        const QByteArray served = standIn->fetch(QStringLiteral("/files/price-list.txt"));
        QVERIFY(!served.isEmpty());
        const QString link = standIn->httpBase() + QStringLiteral("/files/price-list.txt");
        // The operator has the visitor's chat open.
        QVERIFY(openFromTheList(QStringLiteral("Pavel"), true));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->transcript(QStringLiteral("String(document.body.getAttribute('data-ready'))")),
            QStringLiteral("true"), 20000);
        // The visitor sends just the link. The transcript shows it as a file line with a named
        // link.
        QCOMPARE(standIn->command(QStringLiteral("say demo7 ") + link), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(console->transcript(QStringLiteral(
                                      "String(!!document.querySelector('#transcript .file a.name'))")),
                                  QStringLiteral("true"), 20000);
        // The own copy, in the application's folder of the download location.
        QString copy;
        const auto ownCopy = [&] {
            // Walks every file under the home folder. A file counts as the console's own copy when
            // its path ends with the file's name and its content matches the served bytes. If
            // several match, the last one found is kept.
            const QMap<QString, QByteArray> files = filesBelow(QDir::homePath());
            for (auto it = files.cbegin(); it != files.cend(); ++it) {
                if (it.key().endsWith(QStringLiteral("/price-list.txt")) && it.value() == served)
                    copy = it.key();
            }
            return !copy.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(ownCopy(), 20000);
        // With the copy there, the link asks what to do with it.
        QVERIFY(console->act(QStringLiteral("clickElement"), QStringLiteral("web"),
                             {{QStringLiteral("within"), QStringLiteral("chat")},
                              {QStringLiteral("selector"), QStringLiteral("#transcript .file a.name")}}));
        QTRY_VERIFY_WITH_TIMEOUT(
            !console->widget(QString(), {{QStringLiteral("class"), QStringLiteral("QMessageBox")}}).isEmpty(),
            10000);
        QVERIFY(console->allTexts().contains(QStringLiteral("Выберите действие")));
        // Cancel closes the box without acting. The copy is then deleted, so the next click has no
        // copy to open.
        QVERIFY(clickRole(QString(), 1)); // QMessageBox::RejectRole: Cancel
        QTRY_VERIFY_WITH_TIMEOUT(
            console->widget(QString(), {{QStringLiteral("class"), QStringLiteral("QMessageBox")}}).isEmpty(),
            10000);
        // Without it, "Save file as".
        QVERIFY(QFile::remove(copy));
        // With the copy gone, the same link opens the save dialog, recognised by its file name
        // field.
        QVERIFY(console->act(QStringLiteral("clickElement"), QStringLiteral("web"),
                             {{QStringLiteral("within"), QStringLiteral("chat")},
                              {QStringLiteral("selector"), QStringLiteral("#transcript .file a.name")}}));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("fileNameEdit")).isEmpty(), 10000);
        screen(QStringLiteral("save-file-as"));
        // A path with a space in it, under the test's downloads folder. That folder is also among
        // those the last step searches for secrets.
        const QString chosen = folder.path() + QStringLiteral("/downloads/chosen price list.txt");
        // Ctrl+A selects whatever name the dialog proposed, so typing replaces it with the full
        // path.
        QVERIFY(console->act(QStringLiteral("key"), QStringLiteral("fileNameEdit"),
                             {{QStringLiteral("key"), QStringLiteral("Ctrl+A")}}));
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("fileNameEdit"),
                             {{QStringLiteral("keys"), chosen}}));
        QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("fileNameEdit")), chosen, 10000);
        QVERIFY(console->act(QStringLiteral("key"), QStringLiteral("fileNameEdit"),
                             {{QStringLiteral("key"), QStringLiteral("Return")}}));
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("fileNameEdit")).isEmpty(), 10000);
        // The saved file must hold the served bytes exactly, at the chosen path.
        QTRY_COMPARE_WITH_TIMEOUT(filesBelow(folder.path() + QStringLiteral("/downloads")).value(chosen),
                                  served, 20000);
    }

    // The visitor busy with the colleague: only seizing is possible, and it asks the service.
    void seizeTheBusyVisitor()
    {
        if (!signedIn)
            QSKIP("not signed in");
        // Nina (demo6) is with the colleague, so seize is her only action: the editor and redirect
        // stay disabled.
        QVERIFY(openFromTheList(QStringLiteral("Nina"), true));
        QTRY_VERIFY_WITH_TIMEOUT(
            console->widget(QStringLiteral("cmdSeize")).value(QStringLiteral("enabled")).toBool(), 10000);
        QVERIFY(!console->widget(QStringLiteral("txtMessage")).value(QStringLiteral("enabled")).toBool());
        QVERIFY(!console->widget(QStringLiteral("cmdRedirect")).value(QStringLiteral("enabled")).toBool());
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdSeize")));
        const auto seizeAsked = [&] {
            // Looks for an iq to demo6@localhost whose query is in the seize namespace and names
            // "colleague", the operator the visitor is with.
            for (const QDomElement& iq : standIn->stanzas(QStringLiteral("iq"))) {
                const QDomElement query = iq.firstChildElement(QStringLiteral("query"));
                if (query.namespaceURI() == QLatin1String("consultant:seizevisitor") &&
                    iq.attribute(QStringLiteral("to")) == QLatin1String("demo6@localhost") &&
                    query.text() == QLatin1String("colleague"))
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(seizeAsked(), 10000);
        // The transcript confirms the hand-over with a line of the "seize" kind.
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("seize"))
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("Посетитель передан вам")),
                                 10000);
        picture(QStringLiteral("seize"));
    }

    // Redirect: the operators but the own account in the menu, the dialog's message to the
    // visitor's address for the chosen colleague.
    void redirectThroughTheDialog()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(showTab(QStringLiteral("Vera")));
        QVERIFY(console->widget(QStringLiteral("cmdRedirect")).value(QStringLiteral("enabled")).toBool());
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdRedirect")));
        // The redirect menu lists the operator accounts as actions. The own account, Demo
        // Operator, must not be among them.
        QTRY_VERIFY_WITH_TIMEOUT(console->ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(QStringLiteral("Second Operator")),
                                 10000);
        const QJsonArray operators = console->ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                         .value(QStringLiteral("actions"))
                                         .toArray();
        QVERIFY(!operators.contains(QStringLiteral("Demo Operator")));
        // Triggers the menu action by its text through the hook, which opens the redirect dialog.
        QVERIFY(console
                    ->ask({{QStringLiteral("cmd"), QStringLiteral("menu")},
                           {QStringLiteral("text"), QStringLiteral("Second Operator")}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("RedirectWindow")).isEmpty(), 10000);
        QVERIFY(console
                    ->text(QStringLiteral("label"),
                           {{QStringLiteral("within"), QStringLiteral("RedirectWindow")}})
                    .contains(QStringLiteral("colleague")));
        const QString message = QStringLiteral("Please help with the delivery");
        // within picks the dialog's own message field, which shares its name with the chat editor.
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtMessage"),
                             {{QStringLiteral("within"), QStringLiteral("RedirectWindow")},
                              {QStringLiteral("keys"), message}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->text(QStringLiteral("txtMessage"),
                          {{QStringLiteral("within"), QStringLiteral("RedirectWindow")}}),
            message, 10000);
        screen(QStringLiteral("redirect"));
        // Role 0 is the accepting button. After it the dialog has to close.
        QVERIFY(clickRole(QStringLiteral("RedirectWindow"), 0)); // QDialogButtonBox::AcceptRole
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("RedirectWindow")).isEmpty(), 10000);
        // The request goes to the visitor's address as a chat message built as ":r", the colleague
        // and the text, for example ":r colleague Please help with the delivery".
        const QString request = QStringLiteral(":r colleague ") + message;
        QTRY_VERIFY_WITH_TIMEOUT(!withBody(sentTo(QStringLiteral("demo1")), request).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(lines(QStringLiteral("startRedirect"))
                                     .join(QLatin1Char('\n'))
                                     .contains(QStringLiteral("colleague")),
                                 10000);
    }

    // A quick response from the popup fills the editor; one edited in the editor window
    // reaches the server when the window closes.
    void quickResponses()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(showTab(QStringLiteral("Mei")));
        // The editor is emptied first, so the check below sees exactly the chosen response and
        // nothing left over.
        QVERIFY(typeMessage(QString()));
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdQuickResponses")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("QuickResponsesMenuPopup")).isEmpty(),
                                 10000);
        const QString wanted = QStringLiteral("One moment please, I am checking.");
        // The main menu's rows, as its list view shows them.
        QString row;
        // The popup may shorten long rows. A row matches when the wanted text starts with its
        // first ten characters; for example, a shown "One moment…" gives "One moment". Empty rows
        // are skipped, because an empty prefix would match anything.
        const auto responseListed = [&] {
            for (const QString& shown :
                 texts(rows(QStringLiteral("itemsView"), QStringLiteral("mainMenu")), 0)) {
                if (!shown.isEmpty() && wanted.startsWith(shown.left(10)))
                    row = shown;
            }
            return !row.isEmpty();
        };
        QTRY_VERIFY_WITH_TIMEOUT(responseListed(), 10000);
        screen(QStringLiteral("quick-responses"));
        QVERIFY(console->act(
            QStringLiteral("clickItem"), QStringLiteral("itemsView"),
            {{QStringLiteral("within"), QStringLiteral("mainMenu")}, {QStringLiteral("item"), row}}));
        // Choosing the row puts the full response into the editor and closes the popup.
        QTRY_COMPARE_WITH_TIMEOUT(console->text(QStringLiteral("txtMessage")), wanted, 10000);
        QVERIFY(console->widget(QStringLiteral("QuickResponsesMenuPopup")).isEmpty());
        QVERIFY(typeMessage(QString()));

        // Opens the separate editor window, whose rows are edited in place.
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdQuckResponsesEditor")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("QuickResponsesEditor")).isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("QuickResponsesRow")).isEmpty(), 10000);
        // The link button in a row turns it into a plain text editor. Ctrl+A and typing then
        // replace the response's text.
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("LinkButtonDisabled"),
                             {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")}}));
        QTRY_VERIFY_WITH_TIMEOUT(
            !console
                 ->widget(QStringLiteral("plainTextEdit"),
                          {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")}})
                 .isEmpty(),
            10000);
        const QString edited = QStringLiteral("Hello! How may I help you today?");
        QVERIFY(console->act(QStringLiteral("key"), QStringLiteral("plainTextEdit"),
                             {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")},
                              {QStringLiteral("key"), QStringLiteral("Ctrl+A")}}));
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("plainTextEdit"),
                             {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")},
                              {QStringLiteral("keys"), edited}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->text(QStringLiteral("plainTextEdit"),
                          {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")}}),
            edited, 10000);
        // The save button is found by its Russian label. Once it is pressed, the row's editor goes
        // away.
        QVERIFY(console->act(QStringLiteral("click"), QString(),
                             {{QStringLiteral("class"), QStringLiteral("QPushButton")},
                              {QStringLiteral("within"), QStringLiteral("QuickResponsesRow")},
                              {QStringLiteral("text"), QStringLiteral("Сохранить")}}));
        QTRY_VERIFY_WITH_TIMEOUT(
            console
                ->widget(QStringLiteral("plainTextEdit"),
                         {{QStringLiteral("within"), QStringLiteral("QuickResponsesRow")}})
                .isEmpty(),
            10000);
        screen(QStringLiteral("quick-responses-editor"));
        // Nothing goes to the server before the window closes.
        const auto saves = [this] {
            // Collects the iq stanzas of type "set" whose query is in the quick-response
            // namespace, in the order they were received.
            QList<QDomElement> found;
            for (const QDomElement& iq : standIn->stanzas(QStringLiteral("iq"))) {
                if (iq.attribute(QStringLiteral("type")) == QLatin1String("set") &&
                    iq.firstChildElement(QStringLiteral("query")).namespaceURI() ==
                        QLatin1String("consultant:quickresponse"))
                    found << iq;
            }
            return found;
        };
        // Saving a row changes nothing on the server until the window closes.
        QVERIFY(saves().isEmpty());
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("QuickResponsesEditor")));
        // Closing the window sends exactly one set request.
        QTRY_COMPARE_WITH_TIMEOUT(saves().size(), 1, 10000);
        QStringList texts;
        const QDomElement responses = saves()
                                          .first()
                                          .firstChildElement(QStringLiteral("query"))
                                          .firstChildElement(QStringLiteral("responses"));
        // Walks every response element of the saved list in order.
        for (QDomElement r = responses.firstChildElement(QStringLiteral("response")); !r.isNull();
             r = r.nextSiblingElement(QStringLiteral("response")))
            texts << r.text();
        QVERIFY2(texts.contains(edited), qPrintable(texts.join(QLatin1Char('|'))));
        // The saved list holds four responses in all, the edited text among them.
        QCOMPARE(texts.size(), 4);
    }

    // The co-browsing tab loads the service's page, which receives what the console tells it.
    void cobrowsingReceivesItsStatements()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(showTab(QStringLiteral("Vera")));
        // Switches the details area to the co-browsing tab by its Russian name.
        QVERIFY(console->act(QStringLiteral("clickTab"), QStringLiteral("tabDetails"),
                             {{QStringLiteral("tab"), QStringLiteral("Совместный просмотр")}}));
        // Runs script in the co-browsing web view and returns its result as a string. Each call to
        // this helper asks the hook again.
        const auto page = [this](const QString& script) {
            return console
                ->ask({{QStringLiteral("cmd"), QStringLiteral("js")},
                       {QStringLiteral("name"), QStringLiteral("web")},
                       {QStringLiteral("within"), QStringLiteral("Cobrowse")},
                       {QStringLiteral("script"), script}})
                .value(QStringLiteral("value"))
                .toString();
        };
        // The guard returns '' until the page's qvDesktop object exists. The poll therefore waits
        // both for the page to load and for it to be told this visitor's id.
        QTRY_VERIFY_WITH_TIMEOUT(
            page(QStringLiteral("window.qvDesktop && qvDesktop.properties ? qvDesktop.properties() : ''"))
                .contains(QStringLiteral("\"vid\":\"demo1\"")),
            20000);
        // The properties the console handed to the page are checked below one by one.
        const QJsonObject properties =
            QJsonDocument::fromJson(page(QStringLiteral("qvDesktop.properties()")).toUtf8()).object();
        QCOMPARE(properties.value(QStringLiteral("WTF")).toString(), QStringLiteral("Qt"));
        QCOMPARE(properties.value(QStringLiteral("language")).toString(), QStringLiteral("ru"));
        QCOMPARE(properties.value(QStringLiteral("currentUrl")).toString(),
                 QStringLiteral("http://shop.example/demo1"));
        // Three statements for the page: a text with non-ASCII letters, a pointer position, and a
        // mouse text that is not a pair of numbers.
        QCOMPARE(standIn->command(QStringLiteral("cobrowse demo1 scroll to 120 «ещё»")),
                 QStringLiteral("ok"));
        QCOMPARE(standIn->command(QStringLiteral("mouse demo1 10, 20")), QStringLiteral("ok"));
        QCOMPARE(standIn->command(QStringLiteral("mouse demo1 alert(1)")), QStringLiteral("ok"));
        const QString calls = QStringLiteral("JSON.stringify(window.cobrowseReceived)");
        QTRY_VERIFY_WITH_TIMEOUT(page(calls).contains(QStringLiteral("\"moveMouse\"")), 20000);
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdFollow")));
        QTRY_VERIFY_WITH_TIMEOUT(page(calls).contains(QStringLiteral("\"follow\"")), 20000);
        // Each received call becomes its name plus its compact JSON arguments, for example
        // "moveMouse [10,20]".
        const QJsonArray received = QJsonDocument::fromJson(page(calls).toUtf8()).array();
        QStringList seen;
        for (const QJsonValue& v : received)
            seen << v.toObject().value(QStringLiteral("call")).toString() + QLatin1Char(' ') +
                        QString::fromUtf8(QJsonDocument(v.toObject().value(QStringLiteral("args")).toArray())
                                              .toJson(QJsonDocument::Compact));
        // Exactly three calls, in order. The mouse statement that was not a position produced no
        // call at all.
        QCOMPARE(seen, (QStringList{QStringLiteral("messageReceived [\"scroll to 120 «ещё»\"]"),
                                    QStringLiteral("moveMouse [10,20]"), QStringLiteral("follow []")}));
        picture(QStringLiteral("cobrowse"));
        // The details area goes back to its details tab, so later steps find it as it was.
        QVERIFY(console->act(QStringLiteral("clickTab"), QStringLiteral("tabDetails"),
                             {{QStringLiteral("tab"), QStringLiteral("Подробности")}}));
    }

    // Idle with the switch on: away after the idle check; the next input (the pointer moved
    // over the window on the X display) asks for the state the operator had.
    void idleAwayAndBack()
    {
        if (!signedIn)
            QSKIP("not signed in");
        // From index from onward, keeps the fourth space-separated field of each recorded presence
        // line, which holds the presence's show value.
        const auto presences = [this](int from) {
            QStringList shows;
            const QStringList all = standIn->record(QStringLiteral("presence"));
            for (int i = from; i < all.size(); ++i)
                shows << all.at(i).section(QLatin1Char(' '), 3, 3);
            return shows;
        };
        // Presences recorded before this step are skipped by the reads below.
        const int before = standIn->record(QStringLiteral("presence")).size();
        Settings::autoOffline.setValue(true);
        // Zero idle minutes puts the console away at its next idle check. State 1 is the away
        // state the check sets.
        Settings::autoOfflineMinutes.setValue(0);
        Settings::autoOfflineState.setValue(1);
        // QXmppPresence::Away is 1, Online 0.
        QTRY_VERIFY_WITH_TIMEOUT(presences(before).contains(QStringLiteral("1")), 30000);
        // The menu strip shows the away state once the server has confirmed it.
        QTRY_COMPARE_WITH_TIMEOUT(availability(), QStringLiteral("Отошёл"), 10000);
        Settings::autoOffline.setValue(false);
        // The switch sends one presence: a repeat would come before the one that the input
        // below brings, and the presences after the switch are read as that one alone.
        const int away = standIn->record(QStringLiteral("presence")).size();
        picture(QStringLiteral("idle-away"));
        // Runs xdotool against the virtual display: it finds the console's first visible window
        // and moves the pointer into it. The relative move makes sure the pointer moves even if it
        // already sat at 200,200.
        QProcess xdotool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display.display);
        xdotool.setProcessEnvironment(env);
        xdotool.start(
            QStringLiteral("sh"),
            {QStringLiteral("-c"),
             QStringLiteral("w=$(xdotool search --onlyvisible --pid %1 --name '^Vantorell' | head -n 1) && "
                            "xdotool mousemove --window \"$w\" 200 200 mousemove_relative 7 7")
                 .arg(console->pid())});
        QVERIFY(xdotool.waitForFinished(10000));
        // Exit code 0 needs both the window search and the moves to succeed, because of the &&
        // between them.
        QCOMPARE(xdotool.exitCode(), 0);
        // Exactly one presence after the away one, back to 0. The return to the earlier state
        // sends no other presence.
        QTRY_COMPARE_WITH_TIMEOUT(presences(away), QStringList{QStringLiteral("0")}, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(availability(), QStringLiteral("В сети"), 10000);
    }

    // A bug report through the menu strip, mailed over TLS to the loopback mail server with
    // the log file attached.
    void bugReportMailedWithTheLog()
    {
        // The server must still be up, because the report is mailed to it.
        QVERIFY(smtp && smtp->isRunning());
        QVERIFY(clickMenuItem(QStringLiteral("Отчёт")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("BugReportWindow")).isEmpty(), 10000);
        // The header field is looked up within the report window. The description field is matched
        // by its name alone.
        QVERIFY(console->act(QStringLiteral("type"), QStringLiteral("txtHeader"),
                             {{QStringLiteral("within"), QStringLiteral("BugReportWindow")},
                              {QStringLiteral("keys"), QStringLiteral("Journey")}}));
        QVERIFY(
            console->act(QStringLiteral("type"), QStringLiteral("txtDescription"),
                         {{QStringLiteral("keys"), QStringLiteral("The red chair is not in the list.")}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->text(QStringLiteral("txtDescription"),
                          {{QStringLiteral("within"), QStringLiteral("BugReportWindow")}}),
            QStringLiteral("The red chair is not in the list."), 10000);
        screen(QStringLiteral("bug-report"));
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("cmdSend"),
                             {{QStringLiteral("within"), QStringLiteral("BugReportWindow")}}));
        // One mail arrives, and only after that does the window close.
        QTRY_VERIFY_WITH_TIMEOUT(smtp->messageCount() == 1, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("BugReportWindow")).isEmpty(), 20000);
        // The server saw the configured login. The password came from the secret service, because
        // the settings hold none.
        QCOMPARE(smtp->envelope(1)
                     .value(QStringLiteral("auth"))
                     .toObject()
                     .value(QStringLiteral("login"))
                     .toString(),
                 mailUser);
        const QJsonObject mail = smtp->parsed(1);
        // The subject has a fixed prefix and ends with the header that was typed, with whatever
        // the console puts in between.
        QVERIFY(
            mail.value(QStringLiteral("subject")).toString().startsWith(QStringLiteral("[QT BUGREPORT] ")));
        QVERIFY(mail.value(QStringLiteral("subject")).toString().endsWith(QStringLiteral(" Journey")));
        const QJsonArray parts = mail.value(QStringLiteral("parts")).toArray();
        // Two parts: the description first and the log file second, both base64.
        QCOMPARE(parts.size(), 2);
        QCOMPARE(
            QByteArray::fromBase64(parts.at(0).toObject().value(QStringLiteral("body")).toString().toLatin1())
                .trimmed(),
            QByteArray("The red chair is not in the list."));
        const QJsonObject attachment = parts.at(1).toObject();
        QCOMPARE(attachment.value(QStringLiteral("filename")).toString(), QStringLiteral("vantorell.log"));
        const QByteArray log =
            QByteArray::fromBase64(attachment.value(QStringLiteral("body")).toString().toLatin1());
        QFile file(console->work + QStringLiteral("/vantorell.log"));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The log as it was when the report went out: the file has only grown since.
        QVERIFY(!log.isEmpty());
        // The attached log is a prefix of the file as it is now. The file only grows after the
        // report goes out, so equality is not expected.
        QVERIFY(file.readAll().startsWith(log));
    }

    void languageSwitchKeepsTheProcess()
    {
        const qint64 pid = console->pid();
        // The language menu is opened, and English is chosen by its action text once the menu
        // lists it.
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
        // The window is rebuilt with English texts, which shows in the report item and the
        // diagnostics button.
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
        // Back in Russian, the button must show a text that is neither English nor empty. Its
        // exact wording is not fixed here.
        QTRY_VERIFY_WITH_TIMEOUT(console->text(QStringLiteral("diagnosticsButton")) !=
                                         QStringLiteral("Diagnostics") &&
                                     !console->text(QStringLiteral("diagnosticsButton")).isEmpty(),
                                 20000);
        picture(QStringLiteral("main-window-ru"));
        // The same process all along: the window was rebuilt, the console not restarted.
        QVERIFY(console->running());
        // The same pid as before the two switches. The rebuild happened inside the running
        // process.
        QCOMPARE(console->pid(), pid);
        // The chosen language is stored as a setting, "ru" after the switch back.
        QVERIFY(Settings::language.isSet());
        QCOMPARE(Settings::language.value(), QStringLiteral("ru"));
    }

    // The diagnostics window shows the XMPP lines of a new sign-in: the stand-in restarts
    // under it and the console signs in again by itself, with the credentials masked.
    void diagnosticsThroughAStandInRestart()
    {
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("diagnosticsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
        // The forms of the demo account's credentials that must never appear in any window.
        const QList<QByteArray> forms = secretForms(QStringLiteral("demo"), standIn->password);
        // The restart runs only with a signed-in console. Without one, the window is still checked
        // for the secrets.
        if (signedIn) {
            const int sessions = standIn->record(QStringLiteral("session-started")).size();
            standIn->stop();
            QTRY_VERIFY_WITH_TIMEOUT(
                console->text(QStringLiteral("statusBar")) != QStringLiteral("Подключено"), 20000);
            // After the restart a new session must start without any action from the test, which
            // shows the console reconnected by itself. Up to ninety seconds are allowed.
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
        // Every text of every window is checked against every secret form, the diagnostics lines
        // included.
        for (const QString& text : console->allTexts()) {
            for (const QByteArray& form : forms)
                QVERIFY2(!text.contains(QString::fromLatin1(form)),
                         qPrintable(QStringLiteral("a window shows ") + QString::fromLatin1(form)));
        }
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("DiagnosticsWindow")));
        QTRY_VERIFY_WITH_TIMEOUT(console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
    }

    // A stream error ends the session for good: the console says why and that the visitor
    // list is not current, and the library does not sign in again by itself.
    void streamErrorLogsOut()
    {
        if (!signedIn)
            QSKIP("not signed in");
        // The console must be connected again after the previous step before the error is sent.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 20000);
        const int sessions = standIn->record(QStringLiteral("session-started")).size();
        // The log-out lines so far. The wait below expects exactly one more.
        const int logOuts = said().count(loggedOut);
        QCOMPARE(standIn->command(QStringLiteral("stream-error conflict")), QStringLiteral("ok"));
        const QString elsewhere =
            QStringLiteral("Вход выполнен в другом месте: этот сеанс закрыт входом из другого места");
        // The status bar shows the reason, the availability drops to offline, and the visitor list
        // is marked as not current.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), elsewhere, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(availability(), QStringLiteral("Не в сети"), 10000);
        QCOMPARE(stale(), QStringLiteral("Список не актуален: нет подключения"));
        QCOMPARE(standIn->command(QStringLiteral("sessions")), QStringLiteral("ok"));
        picture(QStringLiteral("stream-error"));
        // The log-out is complete and no reconnection is due: nothing signs in again.
        QTRY_COMPARE_WITH_TIMEOUT(said().count(loggedOut), logOuts + 1, 20000);
        QCOMPARE(standIn->record(QStringLiteral("session-started")).size(), sessions);
        QCOMPARE(statusText(), elsewhere);
        QCOMPARE(availability(), QStringLiteral("Не в сети"));
        QCOMPARE(stale(), QStringLiteral("Список не актуален: нет подключения"));
        // The stream error reached no window as a text: the login form, which alone shows
        // such errors, is closed by then.
        QVERIFY(console->widget(QStringLiteral("txtError")).isEmpty());
        QVERIFY(console->running());
    }

    // Last: the console leaves through its window, and nothing it wrote holds the password.
    void nothingItWroteHoldsThePassword()
    {
        // Closing the main window must end the whole process normally within thirty seconds.
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("MainWindow")));
        QVERIFY2(console->process.waitForFinished(30000), "the console did not end after its window closed");
        QCOMPARE(console->process.exitStatus(), QProcess::NormalExit);
        QList<QByteArray> forms = secretForms(QStringLiteral("demo"), standIn->password);
        // The mail password is searched for both as written and in base64, the form an SMTP login
        // can carry it in.
        forms << mailPassword.toUtf8() << mailPassword.toUtf8().toBase64();
        QVERIFY2(QFile::exists(console->work + QStringLiteral("/vantorell.log")),
                 "the console wrote no log file");
        // Searches the console's work folder, the home folder and the downloads folder for any of
        // the forms. Every file that holds one is listed in the failure message.
        const QStringList holding = TestFiles::filesHoldingAny(
            {console->work, QDir::homePath(), folder.path() + QStringLiteral("/downloads")}, forms);
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char('\n'))));
        qInfo("journey: %lld ms", journey.elapsed());
    }

    void cleanupTestCase()
    {
        // The console may never have been made if initTestCase failed early.
        if (console) {
            // Stopped before its error file is read, so the copy printed below holds everything
            // the console wrote.
            console->stop();
            // The run's output shows the console's own lines.
            QFile errors(console->errorFile);
            if (errors.open(QIODevice::ReadOnly)) {
                const QByteArray lines = errors.readAll();
                // The bytes are copied raw to the test's standard error, after the test's own
                // lines.
                std::fwrite(lines.constData(), 1, size_t(lines.size()), stderr);
            }
        }
        // Only after the console are the other processes stopped, then the bus service, then the
        // mail server, so none of them goes away while the console still uses it.
        stopProcesses();
        notifications.stop();
        smtp.reset();
    }
};

// The test process itself needs no GUI. The console runs as a separate process on the virtual
// display and is driven through its hook.
QTEST_GUILESS_MAIN(TestE2e)
#include "tst_e2e.moc"
