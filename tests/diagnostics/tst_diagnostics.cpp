#include "Base/AppPaths.h"
#include "Base/Diagnostics.h"
#include "Base/WorkerThread.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Entries are written on the logger's thread: wait until a marker entry is on disk.
bool flushed(const QString& marker)
{
    Diagnostics::Log(marker);
    QElapsedTimer t;
    t.start();
    // Generous: on a loaded machine (a sanitizer build among others) the logger's thread may
    // lag; the wait ends as soon as the marker is there.
    while (t.elapsed() < 30000) {
        if (TestFiles::read(QStringLiteral("vantorell.log")).contains(marker.toUtf8()))
            return true;
        QThread::msleep(5);
    }
    return false;
}

const QRegularExpression entryLine(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t(.*)$"));

// The file's permission bits; -1 when there is no file.
int modeOf(const QString& name)
{
    struct stat status;
    return ::stat(QFile::encodeName(name).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}
struct Entry
{
    bool exists = false;
    bool link = false, file = false, folder = false;
    uid_t owner = 0;
    int mode = 0;
};

Entry entry(const QString& path)
{
    struct stat st;
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true,      S_ISLNK(st.st_mode),    S_ISREG(st.st_mode), S_ISDIR(st.st_mode),
            st.st_uid, int(st.st_mode & 07777)};
}

// The tests run as root; "another user" is nobody.
bool giveToNobody(const QString& path)
{
    const passwd* nobody = ::getpwnam("nobody");
    return nobody && ::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, nobody->pw_gid) == 0;
}

bool setMode(const QString& path, int mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode_t(mode)) == 0;
}

// What lies at a log's name before the logger opens it: "link" to a file of the user's,
// "dangling" a link to nothing, "theirs" another user's file open to all. theirs names the
// file whose content must stay as it is (the link's target, a second name of their file).
bool plant(const QString& name, const QString& what, const QString& theirs)
{
    if (what == QLatin1String("link") || what == QLatin1String("dangling")) {
        if (what == QLatin1String("link") && !TestFiles::write(theirs, "the user's own file\n"))
            return false;
        return QFile::link(theirs, name);
    }
    return TestFiles::write(name, "their own file\n") && setMode(name, 0666) && giveToNobody(name) &&
           ::link(QFile::encodeName(name).constData(), QFile::encodeName(theirs).constData()) == 0;
}

// The child's part of installedLogStaysPrivate: one entry as an installed console, then the
// file's path on the standard output.
int logAsInstalled(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    Diagnostics::Log(QStringLiteral("an entry of the installed console"));
    // Queued after the entry on the logger's thread: written once this returns.
    QMetaObject::invokeMethod(
        Diagnostics::instance(), [] {}, Qt::BlockingQueuedConnection);
    QTextStream(stdout) << AppPaths::logFile() << '\n';
    WorkerThread::joinAll();
    return 0;
}
} // namespace

class TestDiagnostics : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void firstEntryStartsFileWithHeader();
    void multiLineEntryCarriesOneTime();
    void rotationLimit_data();
    void rotationLimit();
    void rotateShiftsNumberedFiles_data();
    void rotateShiftsNumberedFiles();
    void linesFromTwoThreadsStayWholeAndOrdered();
    void longEntryIsShortened_data();
    void longEntryIsShortened();
    void onlyTheOwnerReads_data();
    void onlyTheOwnerReads();
    void neverThroughALinkNorIntoAnothersFile_data();
    void neverThroughALinkNorIntoAnothersFile();
    void installedLogStaysPrivate_data();
    void budgetOfAKind_data();
    void budgetOfAKind();
    void installedLogStaysPrivate();
    void cleanupTestCase() { WorkerThread::joinAll(); }
};

void TestDiagnostics::initTestCase()
{
    // Files made without a mode of their own are readable by everyone.
    ::umask(022);
    // A file from an earlier run, which the first entry must replace.
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), "old run\n"));
}

void TestDiagnostics::firstEntryStartsFileWithHeader()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    QVERIFY(flushed(QStringLiteral("first entry")));
    const QList<QByteArray> lines = TestFiles::read(QStringLiteral("vantorell.log")).split('\n');
    QCOMPARE(lines.size(), 4); // header, empty line, entry, and the text after the final line feed
    QVERIFY(lines[0].startsWith("Starting logging "));
    // Started afresh over the earlier run's file, which every user could read.
    QCOMPARE(modeOf(QStringLiteral("vantorell.log")), 0600);
    const QDateTime started = QDateTime::fromString(QString::fromUtf8(lines[0].mid(17)), Qt::TextDate);
    QVERIFY2(started.isValid(), lines[0].constData());
    QVERIFY(started >= before && started <= QDateTime::currentDateTime().addSecs(1));
    QCOMPARE(lines[1], QByteArray());
    const auto m = entryLine.match(QString::fromUtf8(lines[2]));
    QVERIFY2(m.hasMatch(), lines[2].constData());
    QCOMPARE(m.captured(1), QStringLiteral("first entry"));
    QCOMPARE(lines[3], QByteArray());
}

void TestDiagnostics::multiLineEntryCarriesOneTime()
{
    QVERIFY(flushed(QStringLiteral("line one\nline two")));
    const QByteArray all = TestFiles::read(QStringLiteral("vantorell.log"));
    const int at = all.indexOf("line one");
    QVERIFY(at > 0);
    QCOMPARE(all.mid(at), QByteArray("line one\nline two\n"));
    QCOMPARE(all.at(at - 1), '\t');
}

void TestDiagnostics::rotationLimit_data()
{
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("rotated");
    QTest::newRow("at the limit") << qint64(10000000) << false;
    QTest::newRow("one byte over") << qint64(10000001) << true;
}

void TestDiagnostics::rotationLimit()
{
    QFETCH(qint64, size);
    QFETCH(bool, rotated);
    QDir().remove(QStringLiteral("vantorell1.log"));
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), QByteArray(int(size), 'x')));

    QVERIFY(flushed(QStringLiteral("after the limit")));
    const QByteArray current = TestFiles::read(QStringLiteral("vantorell.log"));
    if (rotated) {
        QCOMPARE(QFileInfo(QStringLiteral("vantorell1.log")).size(), size);
        QVERIFY(entryLine.match(QString::fromUtf8(current.chopped(1))).hasMatch());
        QVERIFY(current.endsWith("\tafter the limit\n"));
        QVERIFY(!current.contains("Starting logging"));
    } else {
        QVERIFY(!QFile::exists(QStringLiteral("vantorell1.log")));
        QVERIFY(current.size() > size);
        QVERIFY(current.startsWith("xxx"));
    }
}

void TestDiagnostics::longEntryIsShortened_data()
{
    const int max = Diagnostics::maxEntryLength;
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("written");
    QTest::newRow("at the bound") << QString(max, 'a') << QString(max, 'a');
    QTest::newRow("one over") << QString(max + 1, 'b')
                              << QString(max, 'b') +
                                     QStringLiteral(" ... [%1 characters in all]").arg(max + 1);
    // One entry larger than the file's whole limit must not push the history out.
    QTest::newRow("beyond the file's limit")
        << QString(11000000, 'c') << QString(max, 'c') + QStringLiteral(" ... [11000000 characters in all]");
    const QString pair = QString::fromUcs4(U"\U0001F600");
    QTest::newRow("never half a pair")
        << QString(max - 1, 'd') + pair + QStringLiteral("tail")
        << QString(max - 1, 'd') + QStringLiteral(" ... [%1 characters in all]").arg(max + 5);
}

void TestDiagnostics::longEntryIsShortened()
{
    QFETCH(QString, entry);
    QFETCH(QString, written);
    QDir().remove(QStringLiteral("vantorell1.log"));
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), "history\n"));
    Diagnostics::Log(entry);
    QVERIFY(flushed(QStringLiteral("after the long entry")));
    const QList<QByteArray> lines = TestFiles::read(QStringLiteral("vantorell.log")).split('\n');
    QCOMPARE(lines.size(), 4); // history, the entry, the marker, the end
    QCOMPARE(lines[0], QByteArray("history"));
    const auto m = entryLine.match(QString::fromUtf8(lines[1]));
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1), written);
    QVERIFY(!QFile::exists(QStringLiteral("vantorell1.log")));
}

void TestDiagnostics::onlyTheOwnerReads_data()
{
    QTest::addColumn<bool>("current");     // a current file before the entry
    QTest::addColumn<bool>("full");        // that file beyond the limit: the entry rotates it
    QTest::addColumn<QList<int>>("older"); // numbered files of an earlier run, readable by all

    QTest::newRow("no file yet") << false << false << QList<int>{};
    QTest::newRow("a file an earlier run left") << true << false << QList<int>{};
    QTest::newRow("rotated") << true << true << QList<int>{};
    QTest::newRow("rotated over an earlier run's files") << true << true << QList<int>{1, 2, 5};
}

void TestDiagnostics::onlyTheOwnerReads()
{
    QFETCH(bool, current);
    QFETCH(bool, full);
    QFETCH(QList<int>, older);

    QVERIFY(flushed(QStringLiteral("quiet")));
    for (int n = 1; n <= 9; ++n)
        QFile::remove(QStringLiteral("vantorell%1.log").arg(n));
    QFile::remove(QStringLiteral("vantorell.log"));
    for (int n : older) {
        QVERIFY(TestFiles::write(QStringLiteral("vantorell%1.log").arg(n), QByteArray::number(n)));
        QCOMPARE(modeOf(QStringLiteral("vantorell%1.log").arg(n)), 0644);
    }
    if (current) {
        QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"),
                                 full ? QByteArray(int(Diagnostics::maxFileSize) + 1, 'x')
                                      : QByteArray("before\n")));
        QCOMPARE(modeOf(QStringLiteral("vantorell.log")), 0644);
    }

    QVERIFY(flushed(QStringLiteral("traffic of a visitor")));
    QCOMPARE(modeOf(QStringLiteral("vantorell.log")), 0600);
    QVERIFY(TestFiles::read(QStringLiteral("vantorell.log")).endsWith("\ttraffic of a visitor\n"));
    int numbered = 0;
    for (int n = 1; n <= 9; ++n) {
        const QString name = QStringLiteral("vantorell%1.log").arg(n);
        if (!QFile::exists(name))
            continue;
        ++numbered;
        QVERIFY2(modeOf(name) == 0600, qPrintable(name));
    }
    QCOMPARE(numbered, full ? older.size() + 1 : older.size());
}

void TestDiagnostics::neverThroughALinkNorIntoAnothersFile_data()
{
    QTest::addColumn<QString>("what"); // as plant() takes it
    QTest::addColumn<bool>("full");    // the entry rotates first
    QTest::newRow("a link to the user's file") << "link" << false;
    QTest::newRow("a link to nowhere") << "dangling" << false;
    QTest::newRow("another user's file open to all") << "theirs" << false;
    QTest::newRow("a link in place of the first older file") << "link" << true;
}

void TestDiagnostics::neverThroughALinkNorIntoAnothersFile()
{
    QFETCH(QString, what);
    QFETCH(bool, full);
    QVERIFY2(::geteuid() == 0, "another user's files are made by root");
    QFile::remove(QStringLiteral("vantorell.log")); // whatever an earlier row left
    QVERIFY(flushed(QStringLiteral("quiet")));
    QTemporaryDir aside;
    const QString theirs = aside.filePath(QStringLiteral("theirs"));
    for (int n = 1; n <= 9; ++n)
        QFile::remove(QStringLiteral("vantorell%1.log").arg(n));
    QFile::remove(QStringLiteral("vantorell.log"));
    const QString name = full ? QStringLiteral("vantorell1.log") : QStringLiteral("vantorell.log");
    if (full)
        QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"),
                                 QByteArray(int(Diagnostics::maxFileSize) + 1, 'x')));
    QVERIFY(plant(name, what, theirs));
    const QByteArray before = TestFiles::read(theirs);

    Diagnostics::Log(QStringLiteral("after the planting"));
    QTRY_VERIFY_WITH_TIMEOUT(
        entry(QStringLiteral("vantorell.log")).file &&
            TestFiles::read(QStringLiteral("vantorell.log")).contains("after the planting"),
        30000);
    QCOMPARE(TestFiles::read(theirs), before);
    QCOMPARE(entry(QStringLiteral("vantorell.log")).owner, ::geteuid());
    QCOMPARE(entry(QStringLiteral("vantorell.log")).mode, 0600);
    if (full) {
        // The rotated file took the name; what lay there went (the link, not its target).
        QVERIFY(entry(name).file);
        QCOMPARE(QFileInfo(name).size(), Diagnostics::maxFileSize + 1);
    }
}

void TestDiagnostics::installedLogStaysPrivate_data()
{
    QTest::addColumn<bool>("theirs");  // the state folder is another user's
    QTest::addColumn<int>("mode");     // the state folder's
    QTest::addColumn<QString>("what"); // what lies at "vantorell.log" in it, as plant() takes it
    QTest::newRow("another user's state folder, a link to the user's file") << true << 0777 << "link";
    QTest::newRow("another user's state folder, their log open to all") << true << 0755 << "theirs";
    QTest::newRow("the user's state folder, a link to the user's file") << false << 0700 << "link";
    QTest::newRow("the user's state folder, another user's log in it") << false << 0700 << "theirs";
    QTest::newRow("the user's state folder open to all") << false << 0777 << "";
}

// An installed console (its page in the prefix's data folder) keeps its log in the state
// folder only when that is the user's own, closed to others; the log's file is never a link
// nor another user's.
void TestDiagnostics::installedLogStaysPrivate()
{
    QFETCH(bool, theirs);
    QFETCH(int, mode);
    QFETCH(QString, what);
    QVERIFY2(::geteuid() == 0, "another user's files are made by root");
    QTemporaryDir scratch;
    QVERIFY(scratch.isValid());
    const QString bin = scratch.filePath(QStringLiteral("prefix/bin"));
    const QString data = scratch.filePath(QStringLiteral("prefix/share/vantorell"));
    const QString stateHome = scratch.filePath(QStringLiteral("state"));
    const QString state = stateHome + QStringLiteral("/vantorell");
    const QString tmp = scratch.filePath(QStringLiteral("tmp"));
    const QString home = scratch.filePath(QStringLiteral("home"));
    for (const QString& dir : {bin, data, state, tmp, home})
        QVERIFY(QDir().mkpath(dir));
    QVERIFY(setMode(tmp, 0700));
    const QString program = bin + QStringLiteral("/console");
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), program));
    QVERIFY(TestFiles::write(data + QStringLiteral("/VisitorChat.html"), "<html></html>"));
    const QString planted = state + QStringLiteral("/vantorell.log");
    const QString kept = scratch.filePath(QStringLiteral("kept"));
    if (!what.isEmpty())
        QVERIFY(plant(planted, what, kept));
    QVERIFY(setMode(state, mode));
    if (theirs)
        QVERIFY(giveToNobody(state));
    const QByteArray before = TestFiles::read(kept);

    QProcess child;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VANTORELL_TEST_LOG_AS_INSTALLED"), QStringLiteral("1"));
    environment.insert(QStringLiteral("XDG_STATE_HOME"), stateHome);
    environment.insert(QStringLiteral("TMPDIR"), tmp);
    environment.insert(QStringLiteral("HOME"), home);
    child.setProcessEnvironment(environment);
    child.setWorkingDirectory(home);
    child.start(program, QStringList());
    QVERIFY(child.waitForFinished(60000));
    QCOMPARE(child.exitCode(), 0);
    const QString log = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed();

    QVERIFY2(TestFiles::read(log).contains("\tan entry of the installed console\n"), qPrintable(log));
    QCOMPARE(TestFiles::read(kept), before);
    const QString folder = QFileInfo(log).path();
    QCOMPARE(entry(folder).folder, true);
    QCOMPARE(entry(folder).owner, ::geteuid());
    QCOMPARE(entry(folder).mode, 0700);
    QVERIFY(entry(log).file);
    QCOMPARE(entry(log).owner, ::geteuid());
    QCOMPARE(entry(log).mode, 0600);
    QCOMPARE(folder == state, !theirs);
    if (theirs) {
        QVERIFY2(folder.startsWith(tmp + QLatin1Char('/')), qPrintable(folder));
        QCOMPARE(entry(state).owner, ::getpwnam("nobody")->pw_uid); // left as it was
    }
    QVERIFY(!QFile::exists(home + QStringLiteral("/vantorell.log")));
}

void TestDiagnostics::rotateShiftsNumberedFiles_data()
{
    QTest::addColumn<QList<int>>("present");
    QTest::addColumn<QList<int>>("expected");
    QTest::newRow("all nine") << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9}
                              << QList<int>{1, 2, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("one and three") << QList<int>{1, 3} << QList<int>{1, 2, 4};
    QTest::newRow("none") << QList<int>{} << QList<int>{1};
}

void TestDiagnostics::rotateShiftsNumberedFiles()
{
    QFETCH(QList<int>, present);
    QFETCH(QList<int>, expected);
    // The logger must not write while files are shuffled by hand here.
    QVERIFY(flushed(QStringLiteral("quiet")));
    for (int n = 1; n <= 9; ++n)
        QFile::remove(QStringLiteral("vantorell%1.log").arg(n));
    for (int n : present)
        QVERIFY(TestFiles::write(QStringLiteral("vantorell%1.log").arg(n), QByteArray::number(n)));
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), "current"));

    Diagnostics::rotateLogs();

    QVERIFY(!QFile::exists(QStringLiteral("vantorell.log")));
    QCOMPARE(TestFiles::read(QStringLiteral("vantorell1.log")), QByteArray("current"));
    for (int n = 2; n <= 9; ++n) {
        const QString name = QStringLiteral("vantorell%1.log").arg(n);
        QCOMPARE(QFile::exists(name), expected.contains(n));
        if (expected.contains(n))
            QCOMPARE(TestFiles::read(name), QByteArray::number(n - 1));
    }
    QVERIFY(!QFile::exists(QStringLiteral("vantorell10.log")));
}

void TestDiagnostics::linesFromTwoThreadsStayWholeAndOrdered()
{
    QFile::remove(QStringLiteral("vantorell.log"));
    const int count = 2000;
    auto writer = [count](char tag) {
        return QThread::create([count, tag] {
            for (int i = 0; i < count; ++i)
                Diagnostics::Log(QStringLiteral("%1 %2").arg(QLatin1Char(tag)).arg(i));
        });
    };
    QScopedPointer<QThread> a(writer('a')), b(writer('b'));
    a->start();
    b->start();
    QVERIFY(a->wait(10000) && b->wait(10000));
    QVERIFY(flushed(QStringLiteral("done")));

    int nextA = 0, nextB = 0;
    const QList<QByteArray> lines = TestFiles::read(QStringLiteral("vantorell.log")).split('\n');
    for (const QByteArray& line : lines) {
        if (line.isEmpty())
            continue;
        const auto m = entryLine.match(QString::fromUtf8(line));
        QVERIFY2(m.hasMatch(), line.constData());
        const QStringList parts = m.captured(1).split(QLatin1Char(' '));
        if (parts.size() != 2)
            continue;
        int& next = parts[0] == QLatin1String("a") ? nextA : nextB;
        QCOMPARE(parts[1].toInt(), next);
        ++next;
    }
    QCOMPARE(nextA, count);
    QCOMPARE(nextB, count);
}

void TestDiagnostics::budgetOfAKind_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("length");   // of each entry
    QTest::addColumn<int>("admitted"); // at once
    const int burst = Diagnostics::entriesPerSecond * Diagnostics::burstSeconds;
    const int burstCharacters = Diagnostics::charactersPerSecond * Diagnostics::burstSeconds;
    QTest::newRow("many short lines of received traffic")
        << int(Diagnostics::Received) << 1000 << 10 << burst;
    // Charged as written, shortened: two fit the characters saved up.
    QTest::newRow("long previews") << int(Diagnostics::Previews) << 100 << 40000
                                   << burstCharacters / Diagnostics::maxEntryLength;
    QTest::newRow("sent traffic by characters")
        << int(Diagnostics::Sent) << 400 << 1000 << burstCharacters / 1000;
    QTest::newRow("visitors' lines") << int(Diagnostics::Visitors) << 400 << 100 << burst;
    QTest::newRow("the console's own notes are never held back")
        << int(Diagnostics::Note) << 1000 << 10 << 1000;
}

// Each kind writes at most what it saved up at once, then its rate; the rest is counted
// and one line says how much of it was dropped. The clock is the caller's.
void TestDiagnostics::budgetOfAKind()
{
    QFETCH(int, kind);
    QFETCH(int, count);
    QFETCH(int, length);
    QFETCH(int, admitted);
    const auto k = Diagnostics::Kind(kind);
    Diagnostics::summarizeDropped(); // what earlier rows dropped
    QVERIFY(flushed(QStringLiteral("before the budget")));
    QFile::remove(QStringLiteral("vantorell.log"));
    // Far from any earlier row's time: every bucket is full again.
    const qint64 t0 = 2000000000000LL + qint64(kind) * 100000000LL;
    const QString tag = QStringLiteral("budget-%1 ").arg(kind);
    const QString filler(length - tag.size(), QLatin1Char('x')); // length in all
    int passed = 0;
    for (int i = 0; i < count; ++i)
        passed += Diagnostics::Log(tag + filler, k, t0) ? 1 : 0;
    QCOMPARE(passed, admitted);
    // A second later the kind's rate more.
    int later = 0;
    for (int i = 0; i < count; ++i)
        later += Diagnostics::Log(tag + filler, k, t0 + 1000) ? 1 : 0;
    const int rate =
        k == Diagnostics::Note
            ? count
            : qMin(Diagnostics::entriesPerSecond,
                   Diagnostics::charactersPerSecond / qMin(length, int(Diagnostics::maxEntryLength)));
    QVERIFY2(qAbs(later - rate) <= 1, qPrintable(QString::number(later)));

    Diagnostics::summarizeDropped();
    QVERIFY(flushed(QStringLiteral("after the budget")));
    const QByteArray log = TestFiles::read(QStringLiteral("vantorell.log"));
    QCOMPARE(log.count(tag.toUtf8()), passed + later);
    const int dropped = 2 * count - passed - later;
    const QByteArray summary = QStringLiteral("... %1 entries of kind %2 dropped")
                                   .arg(dropped)
                                   .arg(Diagnostics::kindName(k))
                                   .toUtf8();
    QCOMPARE(log.contains(summary), dropped > 0);
    QCOMPARE(log.contains(" dropped ("), dropped > 0);
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("VANTORELL_TEST_LOG_AS_INSTALLED"))
        return logAsInstalled(argc, argv);
    QCoreApplication app(argc, argv);
    TestDiagnostics test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_diagnostics.moc"
