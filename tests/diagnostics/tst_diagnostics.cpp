#include "Network/Diagnostics.h"
#include "Network/WorkerThread.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <QtTest>

#include <sys/stat.h>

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

QTEST_GUILESS_MAIN(TestDiagnostics)
#include "tst_diagnostics.moc"
