// The console as a user or a packager gets it: `cmake --install` into a scratch prefix, the
// installed console run from there with the build and source trees hidden from it (a private
// mount namespace lays empty folders over them), then again from the prefix moved elsewhere;
// and the Debian package that cpack builds.
#include "e2e/E2eSupport.h"
#include "support/TestFiles.h"

#include <QDomDocument>
#include <QImage>
#include <QSettings>
#include <QTest>
#include <QUrl>

#include <algorithm>
#include <unistd.h>

using namespace e2e;

namespace {

// An exitCode of -1 means the program did not start, was killed, or ended abnormally.
struct Run
{
    int exitCode = -1;
    QString output;
};

// Output merges stdout and stderr, so failure messages show both. The program gets 10 s to start
// and timeoutMs to finish (5 minutes by default). On a timeout it is killed, and a further 5 s
// wait collects whatever it printed.
Run run(const QString& program, const QStringList& arguments, int timeoutMs = 300000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    Run result;
    // A tool that cannot start still returns an output naming it, so the QVERIFY2 messages below
    // show which program is absent.
    if (!process.waitForStarted(10000)) {
        result.output = program + QStringLiteral(": did not start");
        return result;
    }
    if (!process.waitForFinished(timeoutMs))
        process.kill();
    process.waitForFinished(5000);
    result.output = QString::fromLocal8Bit(process.readAll());
    result.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return result;
}

// Every file below a folder, relative to it, sorted.
QStringList filesIn(const QString& folder)
{
    QStringList files;
    // Hidden and System are included so that dotfiles and special files also appear and make the
    // comparison with expectedFiles fail.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(folder).relativeFilePath(it.next());
    files.sort();
    return files;
}

// The same id names the desktop entry, the metainfo file and every icon, and the desktop entry's
// Icon line must match it.
const QString appId = QStringLiteral("com.vantorell.Desktop");
// One PNG per size: 48 yields share/icons/hicolor/48x48/apps/<appId>.png, and its pixel size must
// be 48x48.
const int iconSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};

// What `cmake --install` lays out, relative to the prefix, and nothing else.
QStringList expectedFiles()
{
    QStringList files{QStringLiteral("bin/Vantorell"),
                      QStringLiteral("share/applications/") + appId + QStringLiteral(".desktop"),
                      QStringLiteral("share/doc/vantorell/changelog.gz"),
                      QStringLiteral("share/doc/vantorell/copyright"),
                      QStringLiteral("share/icons/hicolor/scalable/apps/") + appId + QStringLiteral(".svg"),
                      QStringLiteral("share/metainfo/") + appId + QStringLiteral(".metainfo.xml"),
                      QStringLiteral("share/vantorell/Incoming.wav"),
                      QStringLiteral("share/vantorell/Languages/Vantorell_en.qm"),
                      QStringLiteral("share/vantorell/Languages/Vantorell_ru.qm"),
                      QStringLiteral("share/vantorell/VisitorChat.html")};
    for (int size : iconSizes)
        files << QStringLiteral("share/icons/hicolor/%1x%1/apps/").arg(size) + appId + QStringLiteral(".png");
    // Sorted so that QCOMPARE against the equally sorted filesIn result compares as a list.
    files.sort();
    return files;
}

// canonicalPath resolves symlinks, so the prefix checks in initTestCase compare real paths; a path
// that does not exist gives an empty string.
QString treeOf(const char* path)
{
    return QDir(QString::fromUtf8(path)).canonicalPath();
}

} // namespace

class TestInstall : public QObject
{
    Q_OBJECT

private:
    // Holds the install prefix, the hook copy, each run's home folder and the package output;
    // QTemporaryDir deletes it with the test object.
    QTemporaryDir scratch;
    // installedConsoleRuns reassigns this after moving the tree, so every later row and test sees
    // the moved prefix.
    QString prefix;
    // Path of the copied preload library that the console is started with.
    QString hook;
    // The command that runs a program with the build and source trees out of its reach;
    // empty when this machine allows no private mount namespace.
    QStringList hidingTrees;

    // The deeper tree first, so that a build folder inside the sources is covered too.
    QStringList treesToHide() const
    {
        // Sorting by length puts a nested tree first: with sources at /s/app and the build at
        // /s/app/build, the build is mounted over before an empty tmpfs hides /s/app and, with it,
        // the build folder's mount point.
        QStringList trees{treeOf(VANTORELL_BINARY_DIR), treeOf(VANTORELL_SOURCE_DIR)};
        std::sort(trees.begin(), trees.end(),
                  [](const QString& a, const QString& b) { return a.size() > b.size(); });
        return trees;
    }

    QStringList hidingCommand() const
    {
        // Without root, --map-root-user gives the process root inside a user namespace so that
        // mount is allowed, and --mount gives it private mounts. Inside sh, "hide" is $0 and the
        // two trees are $1 and $2; a failed mount exits with 97, and after shift 2 the exec runs
        // the remaining arguments. The script therefore expects treesToHide to return exactly two
        // paths.
        QStringList command{QStringLiteral("unshare")};
        if (::geteuid() != 0)
            command << QStringLiteral("--map-root-user");
        command << QStringLiteral("--mount") << QStringLiteral("sh") << QStringLiteral("-c")
                << QStringLiteral(
                       "for tree in \"$1\" \"$2\"; do mount -t tmpfs hidden \"$tree\" || exit 97; done; "
                       "shift 2; exec \"$@\"")
                << QStringLiteral("hide") << treesToHide();
        return command;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(scratch.isValid());
        // A scratch folder inside a hidden tree would vanish under the tmpfs together with the
        // prefix and the hook.
        for (const QString& tree : treesToHide())
            QVERIFY2(!QDir(scratch.path()).canonicalPath().startsWith(tree + QLatin1Char('/')),
                     "the scratch folder must lie outside the build and source trees");
        // The nested path does not exist yet; cmake --install creates it.
        prefix = scratch.path() + QStringLiteral("/first/prefix");
        qunsetenv("DESTDIR"); // the prefix alone says where
        // Installs the configured build into the scratch prefix; later tests read the files from
        // this install.
        const Run install = run(QStringLiteral(VANTORELL_CMAKE_COMMAND),
                                {QStringLiteral("--install"), QStringLiteral(VANTORELL_BINARY_DIR),
                                 QStringLiteral("--prefix"), prefix});
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));

        // The hook goes with the test, outside the trees it cannot see.
        hook = scratch.path() + QStringLiteral("/libvantorell-e2e-hook.so");
        // The copy keeps the hook reachable when the build tree is hidden; QFile::copy fails if
        // the target already exists.
        QVERIFY(QFile::copy(binary(QStringLiteral("libvantorell-e2e-hook.so")), hook));

        // Running `true` through the same command shows within 20 s whether mount namespaces work
        // on this machine.
        const QStringList probe = hidingCommand() << QStringLiteral("true");
        const Run hidden = run(probe.first(), probe.mid(1), 20000);
        // On failure hidingTrees stays empty, and installedConsoleRuns starts the binary directly.
        if (hidden.exitCode == 0)
            hidingTrees = hidingCommand();
        else
            qWarning("no private mount namespace here (%s): the installed console runs with the trees in "
                     "sight, and only what it loaded shows where from",
                     qPrintable(hidden.output.trimmed()));
    }

    void installsTheConsoleAndWhatADesktopNeeds()
    {
        // The prefix must hold exactly the expected files: any extra or missing one fails.
        QCOMPARE(filesIn(prefix), expectedFiles());
        QVERIFY(QFileInfo(prefix + QStringLiteral("/bin/Vantorell")).isExecutable());

        const Run entry =
            run(QStringLiteral("desktop-file-validate"),
                {prefix + QStringLiteral("/share/applications/") + appId + QStringLiteral(".desktop")});
        // Both a nonzero exit and any printed warning fail the check.
        QVERIFY2(entry.exitCode == 0 && entry.output.trimmed().isEmpty(), qPrintable(entry.output));
        // validate-tree checks the metainfo in the whole prefix; --no-net keeps the validator
        // offline.
        const Run metainfo = run(QStringLiteral("appstreamcli"),
                                 {QStringLiteral("validate-tree"), QStringLiteral("--no-net"), prefix});
        QVERIFY2(metainfo.exitCode == 0, qPrintable(metainfo.output));

        for (int size : iconSizes) {
            const QImage icon(prefix + QStringLiteral("/share/icons/hicolor/%1x%1/apps/").arg(size) + appId +
                              QStringLiteral(".png"));
            QCOMPARE(icon.size(), QSize(size, size));
        }
        // The one version of the build, in the AppStream release and the changelog too.
        QDomDocument metainfoXml;
        QVERIFY(metainfoXml.setContent(TestFiles::read(prefix + QStringLiteral("/share/metainfo/") + appId +
                                                       QStringLiteral(".metainfo.xml"))));
        // Exactly one release element is allowed, and its version attribute must equal the project
        // version.
        const QDomNodeList releases = metainfoXml.elementsByTagName(QStringLiteral("release"));
        QCOMPARE(releases.size(), 1);
        QCOMPARE(releases.at(0).toElement().attribute(QStringLiteral("version")),
                 QStringLiteral(VANTORELL_PROJECT_VERSION));
        // gzip -dc writes the decompressed changelog to stdout, whose first line must name the
        // package and the project version in parentheses.
        const Run changelog =
            run(QStringLiteral("gzip"),
                {QStringLiteral("-dc"), prefix + QStringLiteral("/share/doc/vantorell/changelog.gz")});
        QCOMPARE(changelog.exitCode, 0);
        QVERIFY2(changelog.output.startsWith(QStringLiteral("vantorell (" VANTORELL_PROJECT_VERSION ") ")),
                 qPrintable(changelog.output.left(200)));

        const QByteArray entryText = TestFiles::read(prefix + QStringLiteral("/share/applications/") + appId +
                                                     QStringLiteral(".desktop"));
        // The newlines on both sides require each key to be a whole line of its own; the Icon line
        // must equal appId so that the installed hicolor icons match it.
        QVERIFY(entryText.contains("\nExec=Vantorell\n"));
        QVERIFY(entryText.contains("\nIcon=" + appId.toUtf8() + "\n"));
        // The class of the console's windows is the application name.
        QVERIFY(entryText.contains("\nStartupWMClass=Vantorell Desktop Application\n"));
    }

    void installedConsoleRuns_data()
    {
        // The unmoved row runs first; the moved row renames the prefix, and the rename is not
        // undone.
        QTest::addColumn<bool>("moved");
        QTest::newRow("where it was installed") << false;
        QTest::newRow("from the prefix moved elsewhere") << true;
    }

    // The login dialog in Russian with the toolkit's own Russian texts, signed in, a chat whose
    // transcript page comes from the prefix, the switch to English, the login dialog again in
    // English; the log in the user's state folder, nothing left in the home folder it ran in.
    void installedConsoleRuns()
    {
        QFETCH(bool, moved);
        if (moved) {
            // The parent folders are created first because QDir::rename does not create them; both
            // paths lie inside scratch.
            const QString elsewhere = scratch.path() + QStringLiteral("/moved/deeper/prefix");
            QVERIFY(QDir().mkpath(QFileInfo(elsewhere).path()));
            QVERIFY(QDir().rename(prefix, elsewhere));
            prefix = elsewhere;
        }
        // Each row gets its own home folder, so the log and settings of the first run cannot
        // satisfy the second.
        const QString folder =
            scratch.path() + (moved ? QStringLiteral("/run-moved") : QStringLiteral("/run"));
        const QString home = folder + QStringLiteral("/home");
        const QString config = home + QStringLiteral("/.config");
        const QString state = home + QStringLiteral("/.local/state");
        // These folders match the XDG variables set on the console below.
        for (const QString& dir :
             {config, home + QStringLiteral("/.local/share"), home + QStringLiteral("/.cache")})
            QVERIFY(QDir().mkpath(dir));

        StandIn standIn(folder, {QStringLiteral("--message-period"), QStringLiteral("0")});
        QVERIFY2(standIn.start(), "the stand-in did not start");
        {
            // What an operator sets once: the stand-in as the chat server.
            QSettings settings(config + QStringLiteral("/Vantorell/Vantorell Desktop Application.conf"),
                               QSettings::IniFormat);
            settings.setValue(QStringLiteral("customServer"),
                              QStringLiteral("localhost:%1").arg(standIn.port));
        }

        Console console(folder);
        console.work = home; // as a desktop's menu starts it
        const QString installed = prefix + QStringLiteral("/bin/Vantorell");
        // With hiding, the program is unshare, and the installed binary becomes the last argument
        // for the script's exec.
        if (hidingTrees.isEmpty()) {
            console.program = installed;
        } else {
            console.program = hidingTrees.first();
            console.arguments = hidingTrees.mid(1) << installed;
        }
        // offscreen needs no display. LD_PRELOAD loads the copied hook into the console. The XDG
        // variables keep every file under this run's home, which the log checks at the end rely
        // on.
        console.environment = {{QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen")},
                               {QStringLiteral("LD_PRELOAD"), hook},
                               {QStringLiteral("HOME"), home},
                               {QStringLiteral("XDG_CONFIG_HOME"), config},
                               {QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/.local/share")},
                               {QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/.cache")},
                               {QStringLiteral("XDG_STATE_HOME"), state}};
        // A false result means either the process did not start or the hook did not answer, as the
        // message says.
        QVERIFY2(console.start(QString(), standIn),
                 "the installed console did not start or its hook did not answer");

        // Polls for up to 30 s until a widget named txtUser exists.
        QVERIFY2(waitUntil([&] { return !console.widget(QStringLiteral("txtUser")).isEmpty(); }, 30000),
                 "no login dialog");
        // The Russian texts are expected before any language has been chosen.
        QCOMPARE(console.text(QStringLiteral("cmdLogin")), QStringLiteral("Войти"));
        QCOMPARE(console.text(QStringLiteral("chkAutologin")), QStringLiteral("Входить автоматически"));
        // Asks the running console to translate "Cancel" in the QPlatformTheme context, which
        // shows which of the toolkit's catalogues it has loaded.
        const auto qtCancel = [&] {
            return console
                .ask({{QStringLiteral("cmd"), QStringLiteral("translate")},
                      {QStringLiteral("context"), QStringLiteral("QPlatformTheme")},
                      {QStringLiteral("text"), QStringLiteral("Cancel")}})
                .value(QStringLiteral("text"))
                .toString();
        };
        QCOMPARE(qtCancel(), QStringLiteral("Отмена")); // the toolkit's own catalogue

        // On failure, the text of the dialog's txtError label is reported.
        QVERIFY2(signIn(console, standIn), qPrintable(console.text(QStringLiteral("txtError"))));

        // A visitor writes: her chat tab's transcript is the installed page, and it shows her
        // history (the message that opened the tab reaches it through the history).
        // The version the installed console reports, in its About window.
        QVERIFY(console.act(QStringLiteral("click"), QStringLiteral("text"),
                            {{QStringLiteral("text"), QStringLiteral("О программе")}}));
        // label_3 in the About window must show the project version; the window is then closed,
        // and the test waits until it is gone.
        QTRY_COMPARE_WITH_TIMEOUT(console.text(QStringLiteral("label_3"),
                                               {{QStringLiteral("within"), QStringLiteral("AboutWindow")}}),
                                  QStringLiteral(VANTORELL_PROJECT_VERSION), 10000);
        QVERIFY(console.act(QStringLiteral("close"), QStringLiteral("AboutWindow")));
        QTRY_VERIFY_WITH_TIMEOUT(console.widget(QStringLiteral("AboutWindow")).isEmpty(), 10000);

        // The server must reply "ok" to the say command before the test waits for Vera's tab.
        QCOMPARE(standIn.command(QStringLiteral("say demo1 Do you ship to Kazan?")), QStringLiteral("ok"));
        QVERIFY2(waitUntil([&] { return !console.panelOf(QStringLiteral("Vera")).isEmpty(); }, 30000),
                 "no chat tab");
        QVERIFY(console.act(QStringLiteral("click"), QStringLiteral("label"),
                            {{QStringLiteral("within"), QStringLiteral("Bar")},
                             {QStringLiteral("text"), QStringLiteral("Vera")}}));
        // The page URL is built from the current prefix, so in the moved row the transcript must
        // load from the new location, not from the install-time path.
        const QString page =
            QUrl::fromLocalFile(prefix + QStringLiteral("/share/vantorell/VisitorChat.html")).toString();
        QTRY_COMPARE_WITH_TIMEOUT(console.transcript(QStringLiteral("location.href")), page, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(console.transcript(QStringLiteral("document.body.textContent"))
                                     .contains(QStringLiteral("Hello, is anyone there?")),
                                 20000);

        // Choosing English is only attempted once the menu lists it.
        QVERIFY(console.act(QStringLiteral("click"), QStringLiteral("LanguageSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(console.ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(QStringLiteral("English")),
                                 10000);
        QVERIFY(console
                    .ask({{QStringLiteral("cmd"), QStringLiteral("menu")},
                          {QStringLiteral("text"), QStringLiteral("English")}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        // A widget with the text "Report" appearing shows that the windows were retranslated; the
        // toolkit's "Cancel" must switch too.
        QTRY_VERIFY_WITH_TIMEOUT(
            !console.widget(QStringLiteral("text"), {{QStringLiteral("text"), QStringLiteral("Report")}})
                 .isEmpty(),
            20000);
        QCOMPARE(qtCancel(), QStringLiteral("Cancel"));

        // The login dialog again, now in English.
        QVERIFY(console.act(QStringLiteral("click"), QStringLiteral("OnlineStateSelector")));
        QTRY_VERIFY_WITH_TIMEOUT(console.ask({{QStringLiteral("cmd"), QStringLiteral("menus")}})
                                     .value(QStringLiteral("actions"))
                                     .toArray()
                                     .contains(QStringLiteral("Change account")),
                                 10000);
        QVERIFY(console
                    .ask({{QStringLiteral("cmd"), QStringLiteral("menu")},
                          {QStringLiteral("text"), QStringLiteral("Change account")}})
                    .value(QStringLiteral("ok"))
                    .toBool());
        // Waiting until the button reads "Login" proves the login dialog came back in English.
        QTRY_COMPARE_WITH_TIMEOUT(console.text(QStringLiteral("cmdLogin")), QStringLiteral("Login"), 20000);
        QCOMPARE(console.text(QStringLiteral("chkAutologin")), QStringLiteral("Automatically login"));
        // The console is stopped before its log is read.
        console.stop();

        // The log must lie under XDG_STATE_HOME, start with its header and mention "demo", and no
        // log may be written to the home folder the console ran in.
        const QByteArray log = TestFiles::read(state + QStringLiteral("/vantorell/vantorell.log"));
        QVERIFY2(log.startsWith("Starting logging "), log.left(200).constData());
        QVERIFY(log.contains("demo"));
        QVERIFY(!QFile::exists(home + QStringLiteral("/vantorell.log")));
    }

    // The package: the installed files under /usr and nothing else, its dependencies found
    // from the linked libraries, and lintian without an error.
    void debianPackage()
    {
        const QString out = scratch.path() + QStringLiteral("/package");
        // cpack builds only the DEB generator from the build's CPackConfig.cmake into
        // scratch/package.
        const Run cpack =
            run(QStringLiteral(VANTORELL_CPACK_COMMAND),
                {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                 QStringLiteral(VANTORELL_BINARY_DIR "/CPackConfig.cmake"), QStringLiteral("-B"), out});
        QVERIFY2(cpack.exitCode == 0, qPrintable(cpack.output));
        const QString architecture =
            run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")}).output.trimmed();
        // The file name is package_version_architecture.deb, with the architecture taken from dpkg
        // so that it matches the build machine.
        const QString deb = out + QStringLiteral("/vantorell_" VANTORELL_PROJECT_VERSION "_") + architecture +
                            QStringLiteral(".deb");
        QVERIFY2(QFile::exists(deb), qPrintable(cpack.output));

        const Run contents = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), deb});
        QCOMPARE(contents.exitCode, 0);
        QStringList files;
        // Each listing line must show root/root ownership. Its last space-separated field is the
        // path, and directory entries end in '/' and are skipped.
        for (const QString& line : contents.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            QVERIFY2(line.contains(QStringLiteral(" root/root ")), qPrintable(line));
            const QString path = line.section(QLatin1Char(' '), -1);
            if (!path.endsWith(QLatin1Char('/')))
                files << path;
        }
        files.sort();
        QStringList expected;
        // The package must hold the install layout, moved under ./usr/.
        for (const QString& file : expectedFiles())
            expected << QStringLiteral("./usr/") + file;
        QCOMPARE(files, expected);

        // Each call runs dpkg-deb once and returns the trimmed value of the named control field.
        const auto field = [&](const char* name) {
            return run(QStringLiteral("dpkg-deb"),
                       {QStringLiteral("--field"), deb, QString::fromLatin1(name)})
                .output.trimmed();
        };
        QCOMPARE(field("Package"), QStringLiteral("vantorell"));
        QCOMPARE(field("Version"), QStringLiteral(VANTORELL_PROJECT_VERSION));
        QCOMPARE(field("Architecture"), architecture);
        QCOMPARE(field("Section"), QStringLiteral("net"));
        QVERIFY(field("Maintainer").contains(QLatin1Char('@')));
        QVERIFY(!field("Description").isEmpty());
        // Every library the console links, with the version dpkg-shlibdeps asks for; none of
        // the tests'.
        const QString depends = field("Depends");
        // Each library except libqxmpp is matched together with "(>=", so a minimum version is
        // required; libqxmpp is matched by name only.
        for (const char* package : {"libc6 (>=", "libqt5core5a (>=", "libqt5widgets5 (>=",
                                    "libqt5webkit5 (>=", "libqt5network5 (>=", "libqt5xml5 (>=",
                                    "libqt5multimedia5 (>=", "libqt5keychain1 (>=", "libqxmpp"})
            QVERIFY2(depends.contains(QLatin1String(package)), qPrintable(depends));
        // The test library must not become a dependency of the package.
        QVERIFY2(!depends.contains(QLatin1String("libqt5test5")), qPrintable(depends));

        // The exit code covers lintian's error threshold, and the "E: " check also rejects any
        // error line in the output.
        const Run lintian =
            run(QStringLiteral("lintian"), {QStringLiteral("--fail-on"), QStringLiteral("error"), deb});
        QVERIFY2(lintian.exitCode == 0, qPrintable(lintian.output));
        QVERIFY2(!lintian.output.contains(QLatin1String("E: ")), qPrintable(lintian.output));
    }
};

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
