// The file transfers and the files cache: real files in the test's private download
// folder, the network service's transfer signals emitted as it would emit them, and a
// second process of this test reading the cache back after a "restart".

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/VisitorHelper.h"
#include "Network/HttpTransfers.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "support/ConsoleSession.h"
#include "support/ModalDialogs.h"
#include "support/TestFiles.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {
// Base of the file-server addresses in most tests: loopback port 9. The tests play the network
// service by emitting its signals, so these addresses mostly only name files; a request the
// service does send there is expected to fail, which fileNotWrittenWholeIsRemoved has to tell
// apart from the failure it waits for.
const QString server = QStringLiteral("http://127.0.0.1:9/files/");

// Where plain downloads are expected to land: a fixed folder under the platform download location.
// Save-as targets lie elsewhere, and hostileNamesStayInTheFolder checks that no name leads out of
// this one.
QString appFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
           QStringLiteral("/Vantorell Desktop Application");
}

// photo.jpg numbered n times: photo<n>.jpg.
QString candidateOf(const QString& name, int n)
{
    // Numbers the part before the last dot: "planted.txt" with 1 gives "planted" + "1" + ".txt" =
    // "planted1.txt", the name the helper is expected to take past a clash. Every caller passes a
    // name that has a dot.
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QString::number(n) + name.mid(dot);
}

// Every file below the home folder, relative to it.
QStringList filesUnderHome()
{
    // Paths relative to the home, such as "Downloads/…", so callers can test them by prefix or
    // compare two listings for equality.
    QStringList result;
    const QDir home(QDir::homePath());
    // Hidden files count too, so a file slipped into a dot folder is seen; only files are listed,
    // so empty folders do not show.
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << home.relativeFilePath(it.next());
    return result;
}

// A folder on another file system than the home (and so than the downloads and the network
// service's files), or empty when there is none.
QString otherFileSystem()
{
    struct stat home
    {
    };
    struct stat shm
    {
    };
    // Two paths are on one file system exactly when stat gives them the same device number; then a
    // rename between them works, else the helper has to copy. A failing stat, one shared device or
    // an unwritable /dev/shm all give the empty string, which callers take as a reason to skip.
    if (stat(QFile::encodeName(QDir::homePath()).constData(), &home) != 0 || stat("/dev/shm", &shm) != 0 ||
        home.st_dev == shm.st_dev || !QFileInfo(QStringLiteral("/dev/shm")).isWritable())
        return QString();
    return QStringLiteral("/dev/shm");
}

// How many entries the files cache holds, read from what it stores when told to save now:
// every entry, as long as fewer than FilesHelper::maxStoredWithoutCopy lack a local copy.
int cachedEntries(FilesHelper* files)
{
    // Forces the write at once instead of waiting for the batch delay, so the count matches the
    // helper's memory now. Bytes that are no binary JSON document give a null document whose array
    // is empty, so an unreadable cache counts as 0.
    files->saveFilesInfo();
    // QJsonDocument::fromBinaryData is deprecated in Qt 5.15; the warning is silenced only around
    // this call.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    return QJsonDocument::fromBinaryData(Settings::filesCache.value()).array().size();
    QT_WARNING_POP
}
} // namespace

class TestFileTransfers : public QObject
{
    Q_OBJECT

    FilesHelper* files = nullptr;

    // Limits that no test of names and places reaches: a million files and 1 << 50 bytes (1024
    // TB), per visitor and in all. Fields not set here, such as windowSeconds, keep their
    // defaults.
    static FilesHelper::DownloadLimits unlimited()
    {
        FilesHelper::DownloadLimits limits;
        limits.filesPerVisitor = limits.filesInAll = 1000000;
        limits.bytesPerVisitor = limits.bytesInAll = qint64(1) << 50;
        return limits;
    }

    // A file notice from visitor, answered with size as the file server would.
    static void announce(const QString& url, const QString& visitor, qint64 size)
    {
        // The notice lives on the stack and is gone once this returns, so the helper has to keep
        // its own copy. The notice goes out before its size, the order the service uses, and a
        // size of 0 stands for a size the server did not tell.
        FileNotification notice;
        notice.url = url;
        // The file name is the last path segment: ".../bytes/told.bin" gives "told.bin".
        notice.fileName = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
        notice.vid = visitor;
        emit Core::network()->fileNotificationReceived(&notice);
        emit Core::network()->remoteFileSize(url, size);
    }

    // The stored cache, as the settings hold it now.
    static QJsonArray storedCache()
    {
        // Reads the settings as they are, without asking for a save first, unlike cachedEntries;
        // cacheIsWrittenInBatches needs this to see whether a pending batch has gone out yet.
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        return QJsonDocument::fromBinaryData(Settings::filesCache.value()).array();
        QT_WARNING_POP
    }
    // The network address of each stored entry, in stored order; an entry without that key gives
    // an empty string.
    static QStringList storedUrls()
    {
        QStringList urls;
        for (const QJsonValue& entry : storedCache())
            urls << entry.toObject().value(QStringLiteral("networkUrl")).toString();
        return urls;
    }

    // The whole download as the chat pane starts it and the network service answers it.
    QString download(const QString& url, const QByteArray& data)
    {
        // The spy exists before the call so the request emitted during it is caught; anything but
        // one request for exactly this address returns a marker no path equals, so the caller's
        // QCOMPARE fails and prints it.
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        if (requests.count() != 1 || requests.at(0).at(0).toString() != url)
            return QStringLiteral("<not requested>");
        // The local path is read straight after the emit: the tests expect a download handed over
        // in memory to be written within the slot.
        emit Core::network()->fileDownloaded(data, url);
        return files->getLocalUrl(url);
    }

private slots:
    void initTestCase()
    {
        // Settings names, service addresses and language come first; Core::initialize builds the
        // services from them.
        ConsoleSession::prepareApplication();
        Core::initialize();
        files = Core::files();
        // The tests create, number and remove files in the download folder, so they refuse to run
        // unless the home lies below the temporary folder.
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath())); // a private home, never the real one
        // The tests of names and places download far more than a visitor may; the limits
        // have tests of their own.
        files->setDownloadLimits(unlimited());
    }
    // Stops the services' workers before the application object goes.
    void cleanupTestCase() { Core::stopWorkers(); }

    // Worked cases: 1023 stays in bytes, 1536 / 1024 = 1.5 shows as 2 KB and 2560 / 1024 = 2.5
    // rounds up to 3 KB; TB is the largest unit, so 1 << 50 shows as 1024 TB rather than moving
    // on.
    void sizeTexts_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << qint64(0) << " (0 bytes)";
        QTest::newRow("500") << qint64(500) << " (500 bytes)";
        QTest::newRow("1023") << qint64(1023) << " (1023 bytes)";
        QTest::newRow("1536") << qint64(1536) << " (2 KB)";
        QTest::newRow("2560 rounds up") << qint64(2560) << " (3 KB)";
        QTest::newRow("1 MB") << qint64(1048576) << " (1 MB)";
        QTest::newRow("1 GB") << (qint64(1) << 30) << " (1 GB)";
        QTest::newRow("1024 TB stays TB") << (qint64(1) << 50) << " (1024 TB)";
        QTest::newRow("3072 TB") << (qint64(3) << 50) << " (3072 TB)";
    }
    void sizeTexts()
    {
        QFETCH(qint64, size);
        QFETCH(QString, text);
        QCOMPARE(files->bytesSizeToString(size), text);
    }

    // One size request per address however many notices name it; the file is announced before its
    // size comes, and the size is then filled in for every notice of that address.
    void noticeAsksForTheSizeOnce()
    {
        // The visitor with id v1, whom the announcement is expected to carry for a notice with vid
        // "v1".
        Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("v1"), true);
        QSignalSpy sizeRequests(Core::network(), SIGNAL(getRemoteFileSize(QString)));
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        const QString url = server + QStringLiteral("a1/photo.jpg");

        FileNotification first;
        first.url = url;
        first.fileName = QStringLiteral("photo.jpg");
        first.vid = QStringLiteral("v1");
        emit Core::network()->fileNotificationReceived(&first);
        // The first notice of an address asks the network service for its size, once.
        QCOMPARE(sizeRequests.count(), 1);
        QCOMPARE(sizeRequests.at(0).at(0).toString(), url);
        // Announced at once: the file's line never waits for the file server.
        QCOMPARE(announced.count(), 1);

        emit Core::network()->remoteFileSize(url, 1536);
        // The size answer fills in the existing announcement; it does not announce the file a
        // second time.
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0).at(0).value<Visitor*>(), visitor);
        // The network service's record is released after its receivers: the size comes to
        // the service's own copy of the notice.
        auto* announcedNotice = announced.at(0).at(1).value<FileNotification*>();
        QVERIFY(announcedNotice && announcedNotice != &first);
        QCOMPARE(announcedNotice->url, url);
        QCOMPARE(announcedNotice->fileName, QStringLiteral("photo.jpg"));
        QCOMPARE(announcedNotice->vid, QStringLiteral("v1"));
        // 1536 bytes shown as " (2 KB)", both in the helper's copy of the notice and from
        // getFileSize for the address.
        QCOMPARE(announcedNotice->fileSize, QStringLiteral(" (2 KB)"));
        QCOMPARE(files->getFileSize(url), QStringLiteral(" (2 KB)"));

        FileNotification second;
        second.url = url;
        second.fileName = QStringLiteral("photo.jpg");
        second.vid = QStringLiteral("unknown");
        emit Core::network()->fileNotificationReceived(&second);
        // The size is known already, so no new request: the caller's own notice gets the size text
        // straight away, and the unknown vid is announced with a null visitor.
        QCOMPARE(sizeRequests.count(), 1);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(announced.at(1).at(0).value<Visitor*>(), nullptr);
        QCOMPARE(second.fileSize, QStringLiteral(" (2 KB)"));

        // A size answer for an address nobody asked about changes nothing.
        emit Core::network()->remoteFileSize(server + QStringLiteral("other"), 5);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(files->getFileSize(server + QStringLiteral("other")), QString());
    }

    // The service may free its notice after its receivers return but before the size arrives; the
    // size then has to go to the helper's copy and never into the freed notice.
    void releasedNoticeIsNotTouched()
    {
        const QString url = server + QStringLiteral("a2/gone.txt");
        // On the heap so it can be freed between the notice and the size, as the service would
        // free it.
        auto* notice = new FileNotification;
        notice->url = url;
        notice->fileName = QStringLiteral("gone.txt");
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        emit Core::network()->fileNotificationReceived(notice);
        delete notice; // released once its receivers have run, before the size came
        emit Core::network()->remoteFileSize(url, 10);
        // The file arrives, announced with the service's own copy, which takes the size.
        QCOMPARE(announced.count(), 1);
        auto* copy = announced.at(0).at(1).value<FileNotification*>();
        QVERIFY(copy);
        QCOMPARE(copy->url, url);
        QCOMPARE(copy->fileName, QStringLiteral("gone.txt"));
        // 10 is below 1024, so the size text stays in bytes.
        QCOMPARE(copy->fileSize, QStringLiteral(" (10 bytes)"));
    }

    // The four rows cover the rename and the copy: source and download folder on one file system
    // give a rename; a source, or a chosen save-as place, on another file system gives a copy.
    void downloadHandedOverAsFile_data()
    {
        QTest::addColumn<bool>("sourceElsewhere"); // the service's file on another file system
        QTest::addColumn<bool>("saveAs");
        QTest::addColumn<bool>("targetElsewhere"); // the place chosen on another file system
        QTest::newRow("moved on the same file system") << false << false << false;
        QTest::newRow("copied from another file system") << true << false << false;
        QTest::newRow("saved as on the same file system") << false << true << false;
        QTest::newRow("saved as onto another file system") << false << true << true;
    }
    void downloadHandedOverAsFile()
    {
        // The network service writes a download to a file of its own and hands that over;
        // the content lands in the download folder like any other (and may be large): by a
        // rename on the same file system, else copied off the interface thread.
        QFETCH(bool, sourceElsewhere);
        QFETCH(bool, saveAs);
        QFETCH(bool, targetElsewhere);
        // Empty when no second file system exists; only the rows that need one skip then.
        const QString other = otherFileSystem();
        if ((sourceElsewhere || targetElsewhere) && other.isEmpty())
            QSKIP("no second file system here");
        // The data tag turned into a file name, such as "moved-on-the-same-file-system.bin", so
        // each row has its own address and no row's file clashes with another's.
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString name = row + QStringLiteral(".bin");
        const QString url = server + QStringLiteral("f1/") + name;
        // The source folder sits on the other file system only in its row; the chosen save-as
        // folder likewise only in its row.
        QTemporaryDir dir(sourceElsewhere ? other + QStringLiteral("/source-XXXXXX") : QString());
        QTemporaryDir chosenDir(targetElsewhere ? other + QStringLiteral("/chosen-XXXXXX") : QString());
        QVERIFY(dir.isValid() && chosenDir.isValid());
        const QString written = dir.filePath(QStringLiteral("part"));
        // 3 MB and 7 bytes, so the length is no multiple of 1024 and a copy that stops at a block
        // boundary compares unequal. Each byte is the top 8 bits of its index times a fixed odd
        // constant, so the content changes with position and a shifted or repeated block also
        // shows.
        QByteArray content(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((quint32(i) * 2654435761u) >> 24);
        QVERIFY(TestFiles::write(written, content));
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        QSignalSpy saved(files, SIGNAL(fileSaved(QString, QString)));
        // A plain download keeps the address's file name inside the application folder; the
        // save-as rows replace this with the path the dialog is made to answer.
        QString expected = appFolder() + QLatin1Char('/') + name;
        if (saveAs) {
            expected = chosenDir.filePath(QStringLiteral("mine.bin"));
            // saveFileAs does nothing for an address without an entry, so the notice and its size
            // come first.
            FileNotification notice;
            notice.url = url;
            notice.fileName = name;
            emit Core::network()->fileNotificationReceived(&notice);
            emit Core::network()->remoteFileSize(url, content.size());
            // The save dialog is replaced by a function answering the chosen path, and put back
            // straight after so later tests get the real dialog.
            files->setSaveDialog([&](const QString&, const QString&) { return expected; });
            files->saveFileAs(url);
            files->setSaveDialog(nullptr);
        } else {
            files->downloadFile(url);
        }
        QCOMPARE(requests.count(), 1);
        // What the helper reported before the handover, to show that a copy has not changed it yet
        // when the slot returns.
        const QString before = files->getLocalUrl(url);
        // The service hands over the path of a file it wrote, not the bytes.
        emit Core::network()->fileDownloadedTo(written, url);
        const bool copied = sourceElsewhere || targetElsewhere;
        // Removing the source straight after the emit, as the service does, leaves the copy whole
        // only if the helper opened the source within the slot; on Linux an open file stays
        // readable after it is unlinked.
        if (copied) {
            // Not done in the slot: the copy's end comes back through the event loop.
            QCOMPARE(files->getLocalUrl(url), before);
            // As the service does once the receivers have run.
            QFile::remove(written);
        } else {
            QVERIFY(!QFile::exists(written)); // the service's file itself, renamed
        }
        // In the copied rows fileSaved comes after the copy ends, through the event loop, so it is
        // waited for rather than checked at once.
        if (saveAs) {
            // The transcript hears that the file is there.
            QTRY_COMPARE_WITH_TIMEOUT(saved.count(), 1, 20000);
            QCOMPARE(saved.at(0).at(0).toString(), url);
            // The second argument carries the saved path within a longer text, so only containment
            // is checked.
            QVERIFY2(saved.at(0).at(1).toString().contains(expected),
                     qPrintable(saved.at(0).at(1).toString()));
        }
        // Waits up to 20 s for the local path to change, which covers copying 3 MB on a worker;
        // the content is then compared byte for byte.
        QTRY_COMPARE_WITH_TIMEOUT(files->getLocalUrl(url), expected, 20000);
        QCOMPARE(TestFiles::read(expected), content);
        // A plain download is never reported through fileSaved; only save-as is.
        QCOMPARE(saved.count(), saveAs ? 1 : 0);
    }

    void copyEndsWithTheHelper()
    {
        // A console that quits while a copy runs leaves no part of the file behind.
        const QString other = otherFileSystem();
        if (other.isEmpty())
            QSKIP("no second file system here");
        // A 256 MB source on the other file system, so the handover starts a copy that is still
        // running when the helper below is destroyed.
        QTemporaryDir dir(other + QStringLiteral("/source-XXXXXX"));
        const QString written = dir.filePath(QStringLiteral("part"));
        {
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // resize on an empty file leaves a hole: the size is 256 MB but no blocks are written,
            // so the source costs neither disk nor memory.
            QVERIFY(file.resize(qint64(256) << 20)); // sparse: no memory taken
        }
        const QString url = server + QStringLiteral("quit/during.bin");
        const QString target = appFolder() + QStringLiteral("/during.bin");
        {
            // A second FilesHelper beside the shared one, destroyed at the end of the block while
            // its copy runs; the shared helper never asked for this address, so it drops the
            // handover.
            FilesHelper fresh;
            fresh.setDownloadLimits(unlimited());
            fresh.downloadFile(url);
            emit Core::network()->fileDownloadedTo(written, url);
        }
        // A finished copy or no file at all is accepted; a file of any other size would be a part
        // left behind.
        QVERIFY(!QFile::exists(target) || QFileInfo(target).size() == (qint64(256) << 20));
        // Removed so later tests that list or number names in the application folder do not meet
        // it.
        QFile::remove(target);
    }

    // All rows share the application folder, and each row's first copy takes the bare name, so the
    // names differ between rows.
    void clashingNamesAreNumbered_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("sameAddress");
        QTest::addColumn<QStringList>("expected");
        // The visitor sends a file of the same name again: a new address on the file server,
        // and the copy lands beside the earlier ones.
        QTest::newRow("report.pdf") << "report.pdf" << false
                                    << QStringList({"report.pdf", "report1.pdf", "report2.pdf"});
        QTest::newRow("README") << "README" << false << QStringList({"README", "README1", "README2"});
        QTest::newRow("a.b.c") << "a.b.c" << false << QStringList({"a.b.c", "b1.c", "b2.c"});
        // The same address downloaded again: numbered from the file's name, not from the
        // name the previous copy got.
        QTest::newRow("same address")
            << "invoice.pdf" << true << QStringList({"invoice.pdf", "invoice1.pdf", "invoice2.pdf"});
        QTest::newRow("same address, no dot")
            << "NOTES" << true << QStringList({"NOTES", "NOTES1", "NOTES2"});
    }
    void clashingNamesAreNumbered()
    {
        QFETCH(QString, name);
        QFETCH(bool, sameAddress);
        QFETCH(QStringList, expected);
        // Each index gets its own server folder (n0/, n1/, n2/) unless the row downloads one
        // address again; the report.pdf row so leaves n1/report.pdf as report1.pdf and
        // n2/report.pdf as report2.pdf, which cacheSurvivesARestart and storedCacheIsBounded read
        // later.
        const auto address = [&](int i) {
            return server + (sameAddress ? QStringLiteral("same/") : QStringLiteral("n%1/").arg(i)) + name;
        };
        for (int i = 0; i < expected.size(); ++i) {
            // A different content per copy, "copy 0", "copy 1", "copy 2", so an overwritten
            // earlier copy would show in the second loop.
            const QString path = download(address(i), QByteArray("copy ") + QByteArray::number(i));
            QCOMPARE(path, appFolder() + QLatin1Char('/') + expected.at(i));
            QCOMPARE(TestFiles::read(path), QByteArray("copy ") + QByteArray::number(i));
        }
        // Checked again after all downloads: a later copy must neither overwrite an earlier file
        // nor take its address away.
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(files->isFileExist(address(i)));
            QCOMPARE(TestFiles::read(appFolder() + QLatin1Char('/') + expected.at(i)),
                     QByteArray("copy ") + QByteArray::number(i));
        }
    }

    // Rows run in order in one folder, so names that fall back to "download" are numbered across
    // rows: ".." gets download, "." download1, the empty name download2 and the name of direction
    // controls only download3. A row added before these changes their expected names.
    void hostileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("noticeName"); // empty: the download starts from the address alone
        QTest::addColumn<QString>("expected");
        QTest::newRow("..") << server + ".." << QString() << "download";
        QTest::newRow(".") << server + "." << QString() << "download1";
        QTest::newRow("empty") << server << QString() << "download2";
        // Slashes become underscores: "../../escape.txt" gives ".._.._escape.txt", a name inside
        // the folder instead of a path out of it.
        QTest::newRow("notice with separators") << server + "h1"
                                                << "../../escape.txt"
                                                << ".._.._escape.txt";
        QTest::newRow("absolute notice") << server + "h2"
                                         << "/tmp/abs.txt"
                                         << "_tmp_abs.txt";
        QTest::newRow("backslashes") << server + "a\\..\\..\\b.txt" << QString() << "a_.._.._b.txt";
        QTest::newRow("control character") << server + "evil\nname.txt" << QString() << "evil_name.txt";
        QTest::newRow("ordinary name kept")
            << server + "Счёт №5 (копия).pdf" << QString() << "Счёт №5 (копия).pdf";
        QTest::newRow("dots inside kept") << server + "...txt" << QString() << "...txt";
        // Shown as "invoiceexe.pdf" if the override stayed in.
        QTest::newRow("right-to-left override")
            << server + "h3" << QStringLiteral("invoice\u202Efdp.exe") << "invoicefdp.exe";
        QTest::newRow("every direction control")
            << server + "h4"
            << QStringLiteral(
                   "\u202Aa\u202Bb\u202Cc\u202Dd\u2066e\u2067f\u2068g\u2069h\u200Ei\u200Fj\u061Ck.txt")
            << "abcdefghijk.txt";
        QTest::newRow("only direction controls")
            << server + "h5" << QStringLiteral("\u202E\u200F") << "download3";
        // Shown on two lines, or with a gap that is not there.
        QTest::newRow("line and paragraph separators")
            << server + "h10" << QStringLiteral("sum\u2028mary\u2029.pdf") << "summary.pdf";
        QTest::newRow("separators in the address")
            << server + QStringLiteral("a\u2028b\u2029c.txt") << QString() << "abc.txt";
        QTest::newRow("zero-width characters and marks")
            << server + "h11" << QStringLiteral("\uFEFFre\u200Bport\u2060\u00AD\u2063.doc\U000E0041")
            << "report.doc";
        // Persian "I want" with its zero-width non-joiner, and a family emoji: the joiners
        // belong to the name.
        QTest::newRow("joiners kept") << server + "h12"
                                      << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 "
                                                        "\U0001F468\u200D\U0001F467.txt")
                                      << QStringLiteral("\u0645\u06CC\u200C\u062E\u0648\u0627\u0647\u0645 "
                                                        "\U0001F468\u200D\U0001F467.txt");
        const QString longAscii(300, QLatin1Char('x'));
        // Names are held to 255 bytes of UTF-8 with the extension kept: 300 'x' and ".pdf" give
        // 251 'x' and ".pdf", 251 + 4 = 255.
        QTest::newRow("over-long name keeps its extension")
            << server + "h6" << longAscii + ".pdf" << QString(251, QLatin1Char('x')) + ".pdf";
        // U+0416 takes 2 bytes in UTF-8: 125 × 2 + 4 = 254 fits and 126 would give 256, so 125
        // whole characters stay.
        QTest::newRow("over-long cyrillic name, whole characters")
            << server + "h7" << QString(200, QChar(0x0416)) + ".pdf" << QString(125, QChar(0x0416)) + ".pdf";
        // Each emoji is 4 bytes in UTF-8 and 2 UTF-16 units in a QString: 62 × 4 + 4 = 252 fits
        // and 63 would give 256, so the expected name keeps the first 2 × 62 units.
        QString emoji;
        for (int i = 0; i < 70; ++i)
            emoji += QStringLiteral("\U0001F600");
        QTest::newRow("over-long emoji name, whole characters")
            << server + "h8" << emoji + ".txt" << emoji.left(2 * 62) + ".txt";
        // An extension beyond the allowed length is cut to 64 characters after its dot.
        QTest::newRow("over-long extension") << server + "h9"
                                             << "a." + longAscii << "a." + QString(64, QLatin1Char('x'));
    }
    void hostileNamesStayInTheFolder()
    {
        QFETCH(QString, url);
        QFETCH(QString, noticeName);
        QFETCH(QString, expected);
        // With a notice the name comes from it; without one the download starts from the address
        // alone and the name comes from its last part.
        if (!noticeName.isEmpty()) {
            FileNotification notice;
            notice.url = url;
            notice.fileName = noticeName;
            emit Core::network()->fileNotificationReceived(&notice);
            emit Core::network()->remoteFileSize(url, 3);
        }
        const QString path = download(url, "abc");
        QCOMPARE(path, appFolder() + QLatin1Char('/') + expected);
        // The bound is counted in UTF-8 bytes, not in characters or QString units.
        QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
        // The canonical folder of the file has to be the canonical application folder: neither
        // ".." nor a link may carry the file elsewhere.
        QCOMPARE(QFileInfo(path).canonicalPath(), QFileInfo(appFolder()).canonicalFilePath());
        QCOMPARE(TestFiles::read(path), QByteArray("abc"));
        // Every file under the private home has to lie in the application folder or the settings
        // and cache folders; anything else was written by a name that escaped.
        for (const QString& file : filesUnderHome())
            QVERIFY2(file.startsWith("Downloads/Vantorell Desktop Application/") ||
                         file.startsWith(".config/") || file.startsWith(".local/") ||
                         file.startsWith(".cache/"),
                     qPrintable(file));
    }

    // Three links planted under the name a download would take: one pointing nowhere, one to an
    // existing file outside, and one at the place a save-as dialog answers.
    void linksAreNeverWrittenThrough_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("targetExists");
        QTest::addColumn<bool>("saveAs");
        QTest::newRow("dangling link") << "planted.txt" << false << false;
        QTest::newRow("link to a file outside") << "linked.txt" << true << false;
        QTest::newRow("save-as target is a link") << "chosen.txt" << false << true;
    }
    void linksAreNeverWrittenThrough()
    {
        QFETCH(QString, name);
        QFETCH(bool, targetExists);
        QFETCH(bool, saveAs);

        // The link target lives in a folder of its own, so the "untouched" check shows that
        // nothing was written through the link.
        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target"));
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("untouched");
        }
        QTemporaryDir chosenFolder;
        // The link goes where the file would land: the application folder, or the folder the save
        // dialog answers.
        const QString folder = saveAs ? chosenFolder.path() : appFolder();
        // The application folder may not exist yet when this test runs alone, and the link cannot
        // be made without it.
        QDir().mkpath(folder);
        const QString planted = folder + QLatin1Char('/') + name;
        // QFile::link makes a symbolic link planted → target; when target does not exist the link
        // dangles.
        QVERIFY(QFile::link(target, planted));

        const QString url = server + QStringLiteral("links/") + name;
        QString path;
        if (saveAs) {
            FileNotification notice;
            notice.url = url;
            notice.fileName = name;
            emit Core::network()->fileNotificationReceived(&notice);
            // The dialog answers the link itself as the place to save.
            files->setSaveDialog([&](const QString&, const QString&) { return planted; });
            files->saveFileAs(url);
            files->setSaveDialog(nullptr);
            emit Core::network()->fileDownloaded("data", url);
            path = files->getLocalUrl(url);
        } else {
            path = download(url, "data");
        }
        // Numbered past the link; the link and what it points at are as they were.
        QCOMPARE(path, folder + QLatin1Char('/') + candidateOf(name, 1));
        QCOMPARE(TestFiles::read(path), QByteArray("data"));
        QVERIFY(!QFileInfo(path).isSymLink());
        QVERIFY(QFileInfo(planted).isSymLink());
        QCOMPARE(QFileInfo(planted).symLinkTarget(), target);
        QCOMPARE(QFileInfo::exists(target), targetExists);
        if (targetExists)
            QCOMPARE(TestFiles::read(target), QByteArray("untouched"));
        QVERIFY(files->isFileExist(url));
    }

    void fileNotWrittenWholeIsRemoved_data()
    {
        // Different names per row, so the second row's earlier copy is not confused with anything
        // the first row left.
        QTest::addColumn<bool>("earlierCopy");
        QTest::newRow("first copy") << false;
        QTest::newRow("after an earlier copy") << true;
    }
    void fileNotWrittenWholeIsRemoved()
    {
        QFETCH(bool, earlierCopy);
        const QString name = earlierCopy ? QStringLiteral("scan2.pdf") : QStringLiteral("scan1.pdf");
        const QString url = server + QStringLiteral("full/") + name;
        QString earlier;
        // A complete copy first; the failed copy must not cost it.
        if (earlierCopy) {
            earlier = download(url, "the first copy");
            QCOMPARE(TestFiles::read(earlier), QByteArray("the first copy"));
        }
        // Copied, not renamed: from another file system.
        const QString other = otherFileSystem();
        if (other.isEmpty())
            QSKIP("no second file system here");
        QTemporaryDir dir(other + QStringLiteral("/source-XXXXXX"));
        const QString written = dir.filePath(QStringLiteral("part"));
        // 3 MB, three times the file size limit set below, so the copy fails partway.
        QVERIFY(TestFiles::write(written, QByteArray(3 * 1024 * 1024, 's')));
        QSignalSpy failed(files, SIGNAL(downloadFailed(QString, QString)));
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        QCOMPARE(requests.count(), 1);
        {
            // A disk that takes 1 MB more and no byte beyond it.
            rlimit before{};
            QCOMPARE(getrlimit(RLIMIT_FSIZE, &before), 0);
            rlimit full = before;
            // RLIMIT_FSIZE bounds every file this process writes: past 1 MB a write fails with
            // EFBIG. The limit holds for the whole process, not only for the copy's worker.
            full.rlim_cur = 1024 * 1024;
            // The guard puts back the old limit and signal action however the block is left, a
            // failed QCOMPARE included, so later tests can write files again.
            const auto restore = qScopeGuard([&] {
                setrlimit(RLIMIT_FSIZE, &before);
                std::signal(SIGXFSZ, SIG_DFL);
            });
            // SIGXFSZ, raised on a write past the limit, ends the process by default; ignored, the
            // write only fails.
            std::signal(SIGXFSZ, SIG_IGN);
            QCOMPARE(setrlimit(RLIMIT_FSIZE, &full), 0);
            emit Core::network()->fileDownloadedTo(written, url);
            // The copy runs on its worker meanwhile (the download of the unreachable server
            // that the request started fails meanwhile too: not this one).
            const auto notSaved = [&] {
                // Only failures whose text says "could not be saved" belong to the copy; the
                // failure of the request to port 9 is left out.
                QList<QList<QVariant>> result;
                for (const QList<QVariant>& f : qAsConst(failed))
                    if (f.at(1).toString().contains(QStringLiteral("could not be saved")))
                        result << f;
                return result;
            };
            // The copy runs on a worker, so its failure is waited for.
            QTRY_COMPARE_WITH_TIMEOUT(notSaved().size(), 1, 20000);
            const QList<QVariant> mine = notSaved().first();
            // The spy keeps only this copy's failure, so the checks below see it alone.
            failed.clear();
            failed.append(mine);
        }
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), url);
        // The text names the file, so the transcript can say which one failed.
        QVERIFY2(failed.at(0).at(1).toString().contains(name), qPrintable(failed.at(0).at(1).toString()));
        // No part of the file is left, and the earlier copy still counts.
        QCOMPARE(files->getLocalUrl(url), earlier);
        // The folder holds the earlier copy and nothing else: no part of the failed copy under any
        // scan name.
        QCOMPARE(QDir(appFolder()).entryList({QStringLiteral("scan*")}, QDir::Files),
                 earlierCopy ? QStringList{name} : QStringList());
        QCOMPARE(files->isFileExist(url), earlierCopy);
    }

    void failedSaveAsIsTold_data()
    {
        // −1 means the download arrives and the save fails at the place; other values are a
        // Network::DownloadFailure.
        QTest::addColumn<bool>("placeWritable");
        QTest::addColumn<int>("networkFailure"); // -1: the download comes
        QTest::newRow("folder that cannot be written") << false << -1;
        QTest::newRow("download failed") << true << int(Network::HttpStatus);
    }
    void failedSaveAsIsTold()
    {
        QFETCH(bool, placeWritable);
        QFETCH(int, networkFailure);
        // The number in the address is networkFailure + 2, so each row has its own address and its
        // own earlier copy: −1 gives ".../saveas/1/deed.pdf".
        const QString url = server + QStringLiteral("saveas/") + QString::number(networkFailure + 2) +
                            QStringLiteral("/deed.pdf");
        // A plain copy first; a failing save-as must leave it in place.
        const QString earlier = download(url, "kept");
        QTemporaryDir elsewhere;
        // A plain file where the folder should be: no one can write below it.
        QVERIFY(TestFiles::write(elsewhere.filePath(QStringLiteral("notafolder")), "x"));
        // notafolder is a plain file, so a path below it can be neither created nor written; the
        // unwritable row answers notafolder/deed.pdf.
        const QString target = placeWritable ? elsewhere.filePath(QStringLiteral("deed.pdf"))
                                             : elsewhere.filePath(QStringLiteral("notafolder/deed.pdf"));
        files->setSaveDialog([&](const QString&, const QString&) { return target; });
        // Puts the real dialog back even when a check below fails and leaves the function early.
        const auto noDialog = qScopeGuard([this] { files->setSaveDialog(nullptr); });
        QSignalSpy failed(files, SIGNAL(downloadFailed(QString, QString)));
        files->saveFileAs(url);
        if (networkFailure >= 0)
            emit Core::network()->fileDownloadFailed(url, Network::DownloadFailure(networkFailure),
                                                     QStringLiteral("HTTP 404"), 0);
        else
            emit Core::network()->fileDownloaded("content", url);
        // Either failure is told once, through downloadFailed with the address and a text naming
        // the file.
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), url);
        QVERIFY2(failed.at(0).at(1).toString().contains(QStringLiteral("deed.pdf")),
                 qPrintable(failed.at(0).at(1).toString()));
        // Nothing is left at the chosen place, whether it was unwritable or the download never
        // came.
        QVERIFY(!QFile::exists(target));
        // The copy from before still counts; the next download lands as usual.
        QCOMPARE(files->getLocalUrl(url), earlier);
        QVERIFY(files->isFileExist(url));
    }

    // Per visitor 1000 bytes: a told 600 comes in full, leaving 400; an untold size gets half of
    // that, 200; those 200 still count when that download fails as too large, leaving 200; so a
    // file told as 201 bytes is refused with no request.
    void automaticDownloadIsBoundedInBytes()
    {
        FilesHelper::DownloadLimits limits = unlimited();
        limits.bytesPerVisitor = 1000;
        files->setDownloadLimits(limits);
        const auto unbound = qScopeGuard([this] { files->setDownloadLimits(unlimited()); });
        // The two-argument form of downloadFile carries the most bytes to accept; bound() reads it
        // from the last request, or −2 when there was none.
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString, qlonglong)));
        QSignalSpy failed(files, SIGNAL(downloadFailed(QString, QString)));
        auto bound = [&] { return requests.isEmpty() ? -2 : requests.last().at(1).toLongLong(); };
        const QString told = server + QStringLiteral("bytes/told.bin");
        const QString streamed = server + QStringLiteral("bytes/streamed.bin");
        const QString last = server + QStringLiteral("bytes/last.bin");

        // A told size brings that much at most: a larger body is not the file told.
        announce(told, QStringLiteral("vb"), 600);
        files->downloadFile(told);
        QCOMPARE(bound(), 600LL);
        // 600 bytes come, so 600 of the visitor's 1000 are spent.
        emit Core::network()->fileDownloaded(QByteArray(600, 't'), told);
        // A size not told brings half of what is left at most.
        announce(streamed, QStringLiteral("vb"), 0);
        files->downloadFile(streamed);
        QCOMPARE(bound(), 200LL);
        // Stopped there: the bytes that came count, and the transcript hears of it.
        emit Core::network()->fileDownloadFailed(streamed, Network::TooLarge,
                                                 QStringLiteral("more than 200 bytes"), 200);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(failed.at(0).at(0).toString(), streamed);
        QVERIFY(failed.at(0).at(1).toString().contains(QStringLiteral("streamed.bin")));
        // A download stopped as too large leaves no local file.
        QCOMPARE(files->getLocalUrl(streamed), QString());
        announce(last, QStringLiteral("vb"), 201);
        files->downloadFile(last);
        // Still two requests: 201 is more than the 200 left, so the file is refused before asking.
        QCOMPARE(requests.count(), 2);
        // The refusal is told through downloadFailed too, for the last address.
        QCOMPARE(failed.count(), 2);
        QCOMPARE(failed.at(1).at(0).toString(), last);
    }

    // A download handed over for an address the helper never asked for writes nothing under the
    // home and makes no entry.
    void unknownAddressIsDropped()
    {
        const QStringList before = filesUnderHome();
        emit Core::network()->fileDownloaded("data", server + QStringLiteral("never-asked.bin"));
        QCOMPARE(filesUnderHome(), before);
        QCOMPARE(files->getLocalUrl(server + QStringLiteral("never-asked.bin")), QString());
        QVERIFY(!files->isFileExist(server + QStringLiteral("never-asked.bin")));
    }

    void notEnoughSpace()
    {
        const QString url = server + QStringLiteral("huge.iso");
        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("huge.iso");
        emit Core::network()->fileNotificationReceived(&notice);
        // 1 << 60 bytes, more than any disk here holds, so the space check refuses before asking
        // the network service.
        emit Core::network()->remoteFileSize(url, qint64(1) << 60);
        QSignalSpy refused(files, SIGNAL(storageSpaceError(QString)));
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), url);
        QCOMPARE(requests.count(), 0);

        // The notice of this address still waits, so a second size answer replaces the first; at
        // 10 bytes the download is asked for and no new refusal comes.
        emit Core::network()->remoteFileSize(url, 10); // the notice is still waiting: size taken
        files->downloadFile(url);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(requests.count(), 1);
    }

    void saveFileAs()
    {
        const QString url = server + QStringLiteral("s/contract.pdf");
        QString proposed;
        QString answer;
        // Stands in for the save dialog: records the path it is offered and answers whatever
        // answer holds at the time, the empty string meaning cancelled.
        files->setSaveDialog([&](const QString& caption, const QString& path) {
            // QCOMPARE returns from the function it sits in when it fails; in an inner void lambda
            // that bare return compiles, where in this lambda, which returns a QString, it would
            // not.
            [&] { QCOMPARE(caption, QStringLiteral("Save file as")); }();
            proposed = path;
            return answer;
        });

        // Without an entry for the address there is nothing to save, so no dialog is shown.
        files->saveFileAs(url); // no entry yet: no dialog
        QVERIFY(proposed.isEmpty());

        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("contract.pdf");
        emit Core::network()->fileNotificationReceived(&notice);
        emit Core::network()->remoteFileSize(url, 6);

        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        // With no downloads folder set, the offered path is the platform download location with
        // the file's name.
        Settings::downloadsFolder.remove();
        // answer is still empty, so the dialog counts as cancelled: no request and no local path.
        files->saveFileAs(url); // cancelled
        QCOMPARE(proposed,
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/contract.pdf");
        QCOMPARE(requests.count(), 0);
        QCOMPARE(files->getLocalUrl(url), QString());

        QTemporaryDir elsewhere;
        const QString chosenFolder = elsewhere.path() + QStringLiteral("/chosen/deeper");
        // A downloads folder that does not exist yet; the helper is expected to create it before
        // offering it.
        Settings::downloadsFolder.setValue(chosenFolder);
        answer = elsewhere.path() + QStringLiteral("/mine.pdf");
        files->saveFileAs(url);
        QCOMPARE(proposed, chosenFolder + QStringLiteral("/contract.pdf"));
        QVERIFY(QDir(chosenFolder).exists());
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), url);
        emit Core::network()->fileDownloaded("signed", url);
        QCOMPARE(files->getLocalUrl(url), answer);
        QCOMPARE(TestFiles::read(answer), QByteArray("signed"));

        // Saving again to the same place keeps the first copy.
        files->saveFileAs(url);
        emit Core::network()->fileDownloaded("again", url);
        // The same place answered again: the helper takes mine1.pdf rather than overwrite
        // mine.pdf, as with clashing names in the download folder.
        QCOMPARE(files->getLocalUrl(url), elsewhere.path() + QStringLiteral("/mine1.pdf"));
        QCOMPARE(TestFiles::read(answer), QByteArray("signed"));
        files->setSaveDialog(nullptr);

        // A plain download of the same file afterwards goes to the download folder again.
        QCOMPARE(download(url, "plain"), appFolder() + QStringLiteral("/contract.pdf"));
        // The plain download went to the application folder though the downloads folder setting
        // still points elsewhere, and the save-as copy at mine1.pdf stays as it was.
        QCOMPARE(TestFiles::read(elsewhere.path() + QStringLiteral("/mine1.pdf")), QByteArray("again"));
        // Removed so later tests are offered the platform download location again.
        Settings::downloadsFolder.remove();
    }

    void saveFileAsThroughThePlatformDialog()
    {
        const QString url = server + QStringLiteral("s/letter.txt");
        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("letter.txt");
        emit Core::network()->fileNotificationReceived(&notice);
        emit Core::network()->remoteFileSize(url, 4);

        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/answered.txt");
        QString caption;
        bool answered = false;
        // The dialog runs its own event loop; the operator's answer comes from a timer.
        answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            // As the operator would: type the path into the name field.
            auto* field = dialog->findChild<QLineEdit*>();
            // The first line edit in the dialog is taken as the name field; without one the
            // callback returns and answered stays false.
            if (!field)
                return;
            field->setText(target);
            // Queued so the accept runs from the dialog's own event loop after this callback
            // returns, not inside it.
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            answered = true;
        });
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->saveFileAs(url);
        // saveFileAs returns only after the dialog's loop has ended, so the answer and the request
        // are there at once.
        QVERIFY(answered);
        QCOMPARE(caption, QStringLiteral("Save file as"));
        QCOMPARE(requests.count(), 1);
        emit Core::network()->fileDownloaded("dear", url);
        QCOMPARE(files->getLocalUrl(url), target);
        QCOMPARE(TestFiles::read(target), QByteArray("dear"));
    }

    void upload()
    {
        // A 5-byte file, the size its entry is expected to carry while uploading.
        QTemporaryDir dir;
        const QString path = dir.path() + QStringLiteral("/upload.txt");
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("12345");
        file.close();

        QSignalSpy requests(Core::network(), SIGNAL(uploadFile(QString)));
        QSignalSpy progress(files, SIGNAL(currentUploadValue(float)));
        QSignalSpy uploaded(files, SIGNAL(fileUploaded(QString)));
        QSignalSpy failed(files, SIGNAL(fileUploadingError()));
        // The entry count before, with the cache written now, so the checks below count only what
        // this test adds.
        const int entries = cachedEntries(files);

        // A file URL is turned into a local path: the request and the entry both carry the plain
        // path.
        files->uploadFile(QUrl::fromLocalFile(path).toString());
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), path);
        QCOMPARE(files->getFileInfo(path)->fileSize, qint64(5));
        QCOMPARE(files->getFileInfo(path)->fileName, QStringLiteral("upload.txt"));
        emit Core::network()->currentUploadValue(0.5f);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toFloat(), 0.5f);
        // Once the server gives the stored address, the entry is found under it and no longer
        // uploading, and the cache holds one more entry.
        emit Core::network()->fileUploaded(server + QStringLiteral("stored/upload.txt"));
        QCOMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.at(0).at(0).toString(), server + QStringLiteral("stored/upload.txt"));
        QVERIFY(files->getFileInfo(server + QStringLiteral("stored/upload.txt")));
        QVERIFY(!files->getFileInfo(server + QStringLiteral("stored/upload.txt"))->uploading);
        QCOMPARE(cachedEntries(files), entries + 1);

        // The second upload fails: its entry under the local path is dropped and the cache count
        // stays as it was.
        files->uploadFile(path); // a plain path works too
        QCOMPARE(requests.at(1).at(0).toString(), path);
        emit Core::network()->fileUploadingError();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(cachedEntries(files), entries + 1);
        QVERIFY(!files->getFileInfo(path));

        QSignalSpy cancels(Core::network(), SIGNAL(cancelFileOperations()));
        // Cancelling is forwarded to the network service once.
        files->cancelFileOperations();
        QCOMPARE(cancels.count(), 1);
    }

    void cacheIsStoredAsBinaryJson()
    {
        // Waits until the batch written after the last change has gone out; the delay plus 5 s
        // leaves room for a slow machine.
        QTRY_VERIFY_WITH_TIMEOUT(!files->isSavePending(), FilesHelper::saveDelayMs + 5000);
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QJsonDocument document = QJsonDocument::fromBinaryData(Settings::filesCache.value());
        QT_WARNING_POP
        QVERIFY(document.isArray());
        const QJsonArray entries = document.array();
        QCOMPARE(entries.size(), cachedEntries(files));
        bool found = false;
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            // QJsonObject lists its keys sorted, so this checks the exact set of four keys, no
            // more and no fewer.
            QCOMPARE(entry.keys(), QStringList({"fileName", "fileSize", "localUrl", "networkUrl"}));
            // Sizes are stored as JSON numbers, not as the size text shown to the operator.
            QVERIFY(entry.value("fileSize").isDouble());
            // The entry from noticeAsksForTheSizeOnce, whose size was told as 1536.
            if (entry.value("networkUrl").toString() == server + QStringLiteral("a1/photo.jpg")) {
                found = true;
                QCOMPARE(entry.value("fileSize").toDouble(), 1536.0);
                QCOMPARE(entry.value("fileName").toString(), QStringLiteral("photo.jpg"));
            }
        }
        QVERIFY(found);
    }

    void cacheSurvivesARestart()
    {
        const QString url = server + QStringLiteral("n2/report.pdf");
        // report2.pdf is the third report.pdf of clashingNamesAreNumbered, the one at n2/.
        const QString expected = files->getLocalUrl(url);
        QCOMPARE(expected, appFolder() + QStringLiteral("/report2.pdf"));
        // Written by the batch that follows a change, within its delay.
        QTRY_VERIFY_WITH_TIMEOUT(!files->isSavePending(), FilesHelper::saveDelayMs + 5000);

        QProcess restarted;
        // The same executable with --print-cache takes the branch of main that builds the helper
        // from the settings alone and prints what it knows of the address.
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-cache"), url});
        QVERIFY(restarted.waitForFinished(60000));
        QCOMPARE(restarted.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(restarted.readAllStandardOutput()).split('\n');
        // Three lines come back: the local path, the size text and the entry count. No size was
        // ever told for this address, so its text is " (0 bytes)".
        QCOMPARE(lines.value(0), expected);
        QCOMPARE(lines.value(1), QStringLiteral(" (0 bytes)"));
        // Counted after the child ran, and cachedEntries saves first, so both sides count the same
        // cache.
        QCOMPARE(lines.value(2), QString::number(cachedEntries(files)));
    }

    void cacheIsWrittenInBatches()
    {
        // Saved first, so before holds the cache with nothing pending.
        files->saveFilesInfo();
        const QByteArray before = Settings::filesCache.value();
        const int entries = cachedEntries(files);
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        for (int i = 0; i < 300; ++i)
            announce(server + QStringLiteral("batch/%1.png").arg(i), QStringLiteral("v-batch"), 100 + i);
        QCOMPARE(announced.count(), 300);
        // Not one write for the 300 notices yet: they go together.
        QVERIFY(files->isSavePending());
        // Byte for byte as before: not one of the 300 notices is written yet.
        QCOMPARE(Settings::filesCache.value(), before);
        QTRY_VERIFY_WITH_TIMEOUT(!files->isSavePending(), FilesHelper::saveDelayMs + 5000);
        // One write carries all 300.
        QCOMPARE(storedCache().size(), entries + 300); // all of them, in the one write
        const QStringList stored = storedUrls();
        for (int i = 0; i < 300; ++i)
            QVERIFY(stored.contains(server + QStringLiteral("batch/%1.png").arg(i)));

        // A steady stream of notices, one before the delay of the last one ends each time,
        // does not put the write off: the first notice is stored while the stream goes on.
        QElapsedTimer stream;
        // With a delay of D, a notice comes every D/4, each well inside the delay of the one
        // before; a timer restarted on every change would never fire here. The loop runs at most 4
        // D and expects the first notice stored before it ends.
        stream.start();
        int sent = 0;
        const QString first = server + QStringLiteral("stream/0.png");
        bool storedDuringStream = false;
        while (stream.elapsed() < 4 * FilesHelper::saveDelayMs) {
            announce(server + QStringLiteral("stream/%1.png").arg(sent++), QStringLiteral("v-stream"), 1);
            QTest::qWait(FilesHelper::saveDelayMs / 4);
            if (storedUrls().contains(first)) {
                storedDuringStream = true;
                break;
            }
        }
        // Prints how many notices went out when the first was never stored.
        QVERIFY2(storedDuringStream, qPrintable(QString::number(sent)));
        // The cache's state is on disk when the event loop ends (a pass of the start-up loop).
        announce(server + QStringLiteral("stream/last.png"), QStringLiteral("v-stream"), 1);
        QVERIFY(files->isSavePending());
        // exec runs the event loop until the queued exit; the pending write is expected done by
        // the time exec returns, as when the application's own loop ends.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        QCoreApplication::exec();
        // Nothing pending once the loop has ended, and the last notice is in the stored cache.
        QVERIFY(!files->isSavePending());
        QVERIFY(storedUrls().contains(server + QStringLiteral("stream/last.png")));
    }

    void storedCacheIsBounded()
    {
        // Downloaded files are the operator's: every one is kept. Notices alone are only a
        // size: the newest of them are kept, the rest only cost a size request again.
        const QString kept = server + QStringLiteral("n1/report.pdf");
        // A file with a local copy, left by clashingNamesAreNumbered; entries with a copy are
        // stored however many there are.
        QVERIFY(!files->getLocalUrl(kept).isEmpty());
        // 200 more notices than may be stored without a copy, so at least 200 of them must be
        // dropped.
        for (int i = 0; i < FilesHelper::maxStoredWithoutCopy + 200; ++i)
            announce(server + QStringLiteral("flood/%1.png").arg(i), QStringLiteral("v-flood"), 7);
        // Saved at once, so the bound applies to this write.
        files->saveFilesInfo();

        const QJsonArray stored = storedCache();
        int withoutCopy = 0;
        int withCopy = 0;
        for (const QJsonValue& value : stored) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.keys(), QStringList({"fileName", "fileSize", "localUrl", "networkUrl"}));
            (entry.value("localUrl").toString().isEmpty() ? withoutCopy : withCopy) += 1;
        }
        // Exactly the bound: more entries without a copy exist than that, and no more than that
        // are stored.
        QCOMPARE(withoutCopy, FilesHelper::maxStoredWithoutCopy);
        // Counts stored addresses the helper reports a local copy for; equal to the stored entries
        // that carry a path, so no stored path disagrees with the helper.
        int copies = 0;
        for (const QString& url : storedUrls())
            copies += !files->getLocalUrl(url).isEmpty();
        QCOMPARE(withCopy, copies);
        const QStringList urls = storedUrls();
        QVERIFY(urls.contains(kept));
        // The newest notice, flood/(bound + 199), is kept and the oldest, flood/0, is dropped.
        QVERIFY(urls.contains(server +
                              QStringLiteral("flood/%1.png").arg(FilesHelper::maxStoredWithoutCopy + 199)));
        QVERIFY(!urls.contains(server + QStringLiteral("flood/0.png")));

        // Read back by the program started again: the downloaded file and the newest notice.
        QProcess restarted;
        // The child reads the cache written above; its size line is not compared.
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-cache"), kept});
        QVERIFY(restarted.waitForFinished(60000));
        QCOMPARE(restarted.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(restarted.readAllStandardOutput()).split('\n');
        QCOMPARE(lines.value(0), files->getLocalUrl(kept));
        // The child counts the entries it loaded, which must be every stored one.
        QCOMPARE(lines.value(2), QString::number(stored.size()));
    }

    void automaticDownloadsAreBounded_data()
    {
        QTest::addColumn<int>("filesPerVisitor");
        QTest::addColumn<qint64>("bytesPerVisitor");
        QTest::addColumn<int>("filesInAll");
        QTest::addColumn<qint64>("bytesInAll");
        QTest::addColumn<QStringList>("files");    // "visitor:size", a size of 0 not told by the server
        QTest::addColumn<QList<int>>("cameSizes"); // bytes that came for each download started, in order
        QTest::addColumn<QList<bool>>("started");

        // A DownloadLimits left at its default values.
        const FilesHelper::DownloadLimits defaults;
        QStringList twentyOne;
        QList<bool> twentyPass;
        // One more file than the default per-visitor count, 1000 bytes each: all pass but the
        // last.
        for (int i = 0; i <= defaults.filesPerVisitor; ++i) {
            twentyOne << QStringLiteral("v1:1000");
            twentyPass << (i < defaults.filesPerVisitor);
        }
        QTest::newRow("default limits: files of one visitor")
            << defaults.filesPerVisitor << defaults.bytesPerVisitor << defaults.filesInAll
            << defaults.bytesInAll << twentyOne << QList<int>() << twentyPass;
        // Two files per visitor: v1's third and fifth are refused while v2's first still passes.
        QTest::newRow("files of one visitor, others still pass")
            << 2 << qint64(1000000) << 100 << qint64(1000000)
            << QStringList{"v1:0", "v1:0", "v1:0", "v2:0", "v1:0"} << QList<int>()
            << QList<bool>{true, true, false, true, false};
        // 600 passes; 600 + 600 = 1200 > 1000 is refused and not counted; 600 + 400 = 1000 passes,
        // so reaching the bound exactly is allowed; v2 has its own 1000.
        QTest::newRow("bytes of one visitor") << 100 << qint64(1000) << 100 << qint64(1000000)
                                              << QStringList{"v1:600", "v1:600", "v1:400", "v2:900"}
                                              << QList<int>() << QList<bool>{true, false, true, true};
        // 5000 alone is beyond 1000 and refused; the refused size is not counted, so 10 passes.
        QTest::newRow("one file beyond the bound")
            << 100 << qint64(1000) << 100 << qint64(1000000) << QStringList{"v1:5000", "v1:10"}
            << QList<int>() << QList<bool>{false, true};
        // The size is not told, so the first starts; 1200 bytes come, more than the 1000 allowed,
        // and with them counted nothing more passes.
        QTest::newRow("size not told: the bytes that came count")
            << 100 << qint64(1000) << 100 << qint64(1000000) << QStringList{"v1:0", "v1:0", "v1:0"}
            << QList<int>{1200} << QList<bool>{true, false, false};
        // Three files in all: the fourth is refused though v4 has had none, and v1's second
        // likewise.
        QTest::newRow("files in all") << 100 << qint64(1000000) << 3 << qint64(1000000)
                                      << QStringList{"v1:1", "v2:1", "v3:1", "v4:1", "v1:1"} << QList<int>()
                                      << QList<bool>{true, true, true, false, false};
        // 1000 bytes in all: 500 + 400 = 900; 200 more would make 1100 and is refused; 100 makes
        // exactly 1000 and passes.
        QTest::newRow("bytes in all") << 100 << qint64(1000000) << 100 << qint64(1000)
                                      << QStringList{"v1:500", "v2:400", "v3:200", "v4:100"} << QList<int>()
                                      << QList<bool>{true, true, false, true};
    }
    void automaticDownloadsAreBounded()
    {
        QFETCH(int, filesPerVisitor);
        QFETCH(qint64, bytesPerVisitor);
        QFETCH(int, filesInAll);
        QFETCH(qint64, bytesInAll);
        QFETCH(QStringList, files);
        QFETCH(QList<int>, cameSizes);
        QFETCH(QList<bool>, started);

        FilesHelper::DownloadLimits limits;
        limits.filesPerVisitor = filesPerVisitor;
        limits.bytesPerVisitor = bytesPerVisitor;
        limits.filesInAll = filesInAll;
        limits.bytesInAll = bytesInAll;
        // QFETCH declared a local named files that hides the member, so the helper is reached
        // through this.
        this->files->setDownloadLimits(limits);

        // As the chat pane does with every file that arrives.
        QMetaObject::Connection pane =
            connect(this->files, &FilesHelper::newFileReceived, this,
                    [this](Visitor*, FileNotification* n) { this->files->downloadFile(n->url); });
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        QSignalSpy refused(this->files, SIGNAL(downloadRefused(QString, QString)));
        // The log's size before, so only warnings of this row are counted.
        const int logged = Log::items()->size();
        // A counter that lasts across rows gives each row its own addresses, limits1/, limits2/
        // and so on, so no row meets another row's entries or files.
        static int round = 0;
        ++round;
        QList<bool> wasStarted;
        QStringList refusedUrls;
        for (int i = 0; i < files.size(); ++i) {
            const QString visitor = files.at(i).section(':', 0, 0);
            const qint64 size = files.at(i).section(':', 1).toLongLong();
            const QString url =
                server + QStringLiteral("limits%1/%2/file%3.bin").arg(round).arg(visitor).arg(i);
            const int before = requests.count();
            announce(url, visitor, size);
            // The pane asks for the download from within newFileReceived during announce, so a
            // request shows up before announce returns or not at all.
            wasStarted << (requests.count() == before + 1);
            if (!wasStarted.last()) {
                refusedUrls << url;
                QCOMPARE(refused.count(), refusedUrls.size());
                QCOMPARE(refused.last().at(0).toString(), visitor);
                QVERIFY2(refused.last().at(1).toString().contains(QStringLiteral("file%1.bin").arg(i)),
                         qPrintable(refused.last().at(1).toString()));
            } else {
                // Started downloads index cameSizes in order: the first started gets cameSizes[0];
                // past its end 3 bytes come.
                const int done = requests.count() - 1;
                // The download as the network service hands it over.
                const int came = done < cameSizes.size() ? cameSizes.at(done) : 3;
                emit Core::network()->fileDownloaded(QByteArray(came, 'd'), url);
                // The file holds exactly what came, so the bytes counted against the limits are
                // the bytes written.
                QCOMPARE(TestFiles::read(this->files->getLocalUrl(url)).size(), came);
            }
        }
        // Disconnected before the checks so later tests' notices are not downloaded by this pane.
        disconnect(pane);
        QCOMPARE(wasStarted, started);

        // Each refusal is a warning in the log, with the file and the visitor.
        QStringList warnings;
        // Only log items added during this row, of type Warning and saying "refused", each naming
        // its address in order.
        for (int i = logged; i < Log::items()->size(); ++i) {
            const LogItem* item = Log::items()->at(i);
            if (item->type == LogItem::Warning && item->text.contains(QStringLiteral("refused")))
                warnings << item->text;
        }
        QCOMPARE(warnings.size(), refusedUrls.size());
        for (int i = 0; i < refusedUrls.size(); ++i)
            QVERIFY2(warnings.at(i).contains(refusedUrls.at(i)), qPrintable(warnings.at(i)));

        // The operator can still save a refused file.
        if (!refusedUrls.isEmpty()) {
            // The limits bind automatic downloads only: the operator's save-as of a refused file
            // is still asked for and written.
            QTemporaryDir chosen;
            const QString target = chosen.filePath(QStringLiteral("mine.bin"));
            this->files->setSaveDialog([&](const QString&, const QString&) { return target; });
            const int before = requests.count();
            this->files->saveFileAs(refusedUrls.first());
            this->files->setSaveDialog(nullptr);
            QCOMPARE(requests.count(), before + 1);
            emit Core::network()->fileDownloaded("kept", refusedUrls.first());
            QCOMPARE(TestFiles::read(target), QByteArray("kept"));
        }
        // Unlimited again for the tests that follow.
        this->files->setDownloadLimits(unlimited());
    }

    void automaticDownloadsPassAgainLater()
    {
        FilesHelper::DownloadLimits limits = unlimited();
        limits.filesPerVisitor = 2;
        // Counted over a window of 1 second, so the refusals lift once the first two downloads are
        // over a second old.
        limits.windowSeconds = 1;
        files->setDownloadLimits(limits);
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        for (int i = 0; i < 3; ++i)
            files->downloadFile(server + QStringLiteral("later/%1.bin").arg(i));
        // The third is over the two allowed per visitor.
        QCOMPARE(requests.count(), 2);
        files->downloadFile(server + QStringLiteral("later/3.bin"));
        QCOMPARE(requests.count(), 2); // still within the window
        // Passes once the window has moved past the first two.
        const auto tryAgain = [&] {
            // Asks again on each try only while the extra request has not gone out, so the count
            // settles at 3.
            if (requests.count() < 3)
                files->downloadFile(server + QStringLiteral("later/3.bin"));
            return requests.count();
        };
        // Tries for up to 10 s, far more than the 1-second window.
        QTRY_COMPARE_WITH_TIMEOUT(tryAgain(), 3, 10000);
        files->setDownloadLimits(unlimited());
    }

    // Limits below are 2 MB per visitor and 3 MB in all. 1536 << 10 is 1.5 MB, so one such file
    // fits but two of one visitor do not; told 1 byte each, the bound has to come from what
    // arrives, and no save is required. Three true sizes of 600 << 10 make 1800 KB, below 2048 KB,
    // so all three pass.
    void downloadsSideBySideStayWithinTheLimits_data()
    {
        QTest::addColumn<int>("visitors");
        QTest::addColumn<int>("filesEach");
        QTest::addColumn<int>("told"); // the size the size request answers: -1 the true one, 0 none
        QTest::addColumn<int>("bodyBytes");
        QTest::addColumn<int>("savedAtLeast");
        // The file server says one byte and brings far more, for every file at once.
        QTest::newRow("one visitor, sizes told far too small") << 1 << 8 << 1 << (1536 << 10) << 0;
        // Four visitors, two untold files of 600 KB each: 3 MB in all holds five at most (5 × 600
        // = 3000 KB ≤ 3072 KB), and at least one has to be saved.
        QTest::newRow("several visitors, no sizes told") << 4 << 2 << 0 << (600 << 10) << 1;
        // Honest sizes side by side pass as long as they fit.
        QTest::newRow("one visitor, true sizes") << 1 << 3 << -1 << (600 << 10) << 3;
    }
    void downloadsSideBySideStayWithinTheLimits()
    {
        QFETCH(int, visitors);
        QFETCH(int, filesEach);
        QFETCH(int, told);
        QFETCH(int, bodyBytes);
        QFETCH(int, savedAtLeast);
        FilesHelper::DownloadLimits limits = unlimited();
        limits.bytesPerVisitor = qint64(2) << 20;
        limits.bytesInAll = qint64(3) << 20;
        files->setDownloadLimits(limits);
        const auto unbound = qScopeGuard([this] { files->setDownloadLimits(unlimited()); });

        // The first request of a file is its size request, the next its download.
        LoopbackHttpServer http;
        // A real loopback server, so the network service's own transfers run, all of them at once.
        QVERIFY(http.start());
        QMap<QByteArray, int> asked;
        http.setAnswer([&](const LoopbackHttpServer::Request& request) {
            LoopbackHttpServer::Route route;
            // The first request of each path is the size request: the told size, with a
            // Content-Length only when one is told, and marked to stall. Every later request of
            // the path is the download itself, a chunked body of bodyBytes.
            if (asked[request.path]++ == 0) {
                route.body = told < 0 ? QByteArray(bodyBytes, 's') : QByteArray(told, 's');
                route.contentLength = told != 0;
                route.stall = true;
            } else {
                route.chunked = true;
                route.generatedSize = bodyBytes;
            }
            return route;
        });
        QMetaObject::Connection pane =
            connect(files, &FilesHelper::newFileReceived, this,
                    [this](Visitor*, FileNotification* n) { files->downloadFile(n->url); });
        // The pane is disconnected however the test is left.
        const auto unpane = qScopeGuard([&] { disconnect(pane); });
        QSignalSpy failed(files, SIGNAL(downloadFailed(QString, QString)));
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        QStringList urls;
        for (int v = 0; v < visitors; ++v) {
            for (int i = 0; i < filesEach; ++i) {
                FileNotification notice;
                notice.url = http.url(QStringLiteral("/side/%1/v%2/f%3.bin").arg(row).arg(v).arg(i));
                notice.fileName = QStringLiteral("side-%1-v%2-f%3.bin").arg(row).arg(v).arg(i);
                notice.vid = QStringLiteral("side-v%1").arg(v);
                urls << notice.url;
                emit Core::network()->fileNotificationReceived(&notice);
            }
        }
        // Every file ends: saved, or told in the transcript.
        const auto ended = [&] {
            // A file has ended when it is saved or its failure was told; the wait ends only when
            // every file has.
            int count = 0;
            for (const QString& url : qAsConst(urls)) {
                bool told = false;
                for (const QList<QVariant>& f : qAsConst(failed))
                    told = told || f.at(0).toString() == url;
                count += told || files->isFileExist(url);
            }
            return count;
        };
        QTRY_COMPARE_WITH_TIMEOUT(ended(), urls.size(), 60000);
        qint64 all = 0;
        int saved = 0;
        for (int v = 0; v < visitors; ++v) {
            qint64 visitor = 0;
            for (int i = 0; i < filesEach; ++i) {
                const QString url = urls.at(v * filesEach + i);
                if (files->isFileExist(url)) {
                    const qint64 size = QFileInfo(files->getLocalUrl(url)).size();
                    // A kept file holds the whole body: a download cut off is never kept as a
                    // file.
                    QCOMPARE(size, qint64(bodyBytes)); // only whole files are kept
                    visitor += size;
                    ++saved;
                }
            }
            // Each visitor's saved bytes, and then all of them together, stay within the limits
            // whatever sizes the server told.
            QVERIFY2(visitor <= limits.bytesPerVisitor, qPrintable(QString::number(visitor)));
            all += visitor;
        }
        QVERIFY2(all <= limits.bytesInAll, qPrintable(QString::number(all)));
        QVERIFY2(saved >= savedAtLeast, qPrintable(QString::number(saved)));
    }

    void everyDownloadEnds_data()
    {
        // One row per way a file server may answer; saved says whether the body is expected on
        // disk or a failure in the transcript.
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("encoding");
        QTest::addColumn<bool>("chunkedCut");
        QTest::addColumn<int>("interim");     // 0: none
        QTest::addColumn<bool>("silentSize"); // the size request never gets its headers
        QTest::addColumn<int>("stall");       // 0: none, 1: no headers, 2: a trickled body
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("saved");
        QTest::newRow("whole file") << 200 << QByteArray() << false << 0 << false << 0 << QByteArray("whole")
                                    << true;
        QTest::newRow("empty file") << 200 << QByteArray() << false << 0 << false << 0 << QByteArray()
                                    << true;
        QTest::newRow("a part") << 206 << QByteArray() << false << 0 << false << 0 << QByteArray(100, 'p')
                                << false;
        QTest::newRow("encoding not asked for") << 200 << QByteArray("br") << false << 0 << false << 0
                                                << QByteArray("\x1b\x03\x00\xf8", 4) << false;
        QTest::newRow("no content") << 204 << QByteArray() << false << 0 << false << 0 << QByteArray()
                                    << false;
        QTest::newRow("chunks cut short")
            << 200 << QByteArray() << true << 0 << false << 0 << QByteArray(5000, 'c') << false;
        QTest::newRow("early hints, then the file")
            << 200 << QByteArray() << false << 103 << false << 0 << QByteArray("hinted") << false;
        QTest::newRow("size never told")
            << 200 << QByteArray() << false << 0 << true << 0 << QByteArray("sized later") << true;
        QTest::newRow("download never answered")
            << 200 << QByteArray() << false << 0 << false << 1 << QByteArray("never") << false;
        QTest::newRow("download trickles")
            << 200 << QByteArray() << false << 0 << false << 2 << QByteArray(4000, 't') << false;
    }
    void everyDownloadEnds()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, encoding);
        QFETCH(bool, chunkedCut);
        QFETCH(int, interim);
        QFETCH(bool, silentSize);
        QFETCH(int, stall);
        QFETCH(QByteArray, body);
        QFETCH(bool, saved);
        // Transfers without progress for 300 ms are ended, so the stalling rows end quickly; the
        // guard puts back the default.
        Core::network()->setTransferStallTimeout(300);
        const auto restore =
            qScopeGuard([] { Core::network()->setTransferStallTimeout(HttpTransfers::defaultStallMs); });
        LoopbackHttpServer http;
        QVERIFY(http.start());
        int asked = 0;
        http.setAnswer([&](const LoopbackHttpServer::Request&) {
            LoopbackHttpServer::Route route;
            route.status = status;
            route.body = body;
            route.contentEncoding = encoding;
            route.chunked = chunkedCut;
            route.cutShort = chunkedCut;
            // A 204 answer carries no Content-Length.
            route.contentLength = status != 204;
            if (interim)
                route.interim = {interim};
            // The first request is the size request: silent in the row whose size is never told,
            // else sending its headers and stalling; later requests are the download, silent or
            // trickled as the row says.
            if (asked++ == 0) {
                route.silent = silentSize;
                route.stall = !silentSize; // the size request needs the headers alone
            } else {
                route.silent = stall == 1;
                route.trickleMs = stall == 2 ? 20 : 0;
            }
            return route;
        });
        // The row tag goes into the name, so each row has its own address and file.
        const QString row = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-');
        const QString name = QStringLiteral("ends-%1.bin").arg(row);
        FileNotification notice;
        notice.url = http.url(QStringLiteral("/ends/") + name);
        notice.fileName = name;
        notice.vid = QStringLiteral("v-ends");
        QMetaObject::Connection pane =
            connect(files, &FilesHelper::newFileReceived, this,
                    [this](Visitor*, FileNotification* n) { files->downloadFile(n->url); });
        const auto unpane = qScopeGuard([&] { disconnect(pane); });
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        QSignalSpy failed(files, SIGNAL(downloadFailed(QString, QString)));
        // The pane asks for the download as soon as the file is announced.
        emit Core::network()->fileNotificationReceived(&notice);
        // The file's line is there before any answer of the file server.
        QCOMPARE(announced.count(), 1);
        QTRY_VERIFY_WITH_TIMEOUT(files->isFileExist(notice.url) || !failed.isEmpty(), 20000);
        // By now the file is saved or its failure told; the 20 s wait is far above the 300 ms
        // stall limit.
        if (saved) {
            QVERIFY2(failed.isEmpty(), qPrintable(failed.value(0).value(1).toString()));
            QCOMPARE(TestFiles::read(files->getLocalUrl(notice.url)), body);
        } else {
            QCOMPARE(failed.count(), 1);
            QCOMPARE(failed.at(0).at(0).toString(), notice.url);
            QVERIFY2(failed.at(0).at(1).toString().contains(name), qPrintable(failed.at(0).at(1).toString()));
            // A failed download leaves neither an entry nor a file of its name in the application
            // folder.
            QVERIFY(!files->isFileExist(notice.url));
            QVERIFY(!QFile::exists(appFolder() + QLatin1Char('/') + name));
        }
    }

    void invalidCacheGivesAnEmptyCache()
    {
        // Bytes that are not a binary JSON document.
        Settings::filesCache.setValue(QByteArray("not a document"));
        // A helper built now reads the settings and is expected to start empty rather than fail.
        FilesHelper fresh;
        QCOMPARE(cachedEntries(&fresh), 0);
        QCOMPARE(fresh.getLocalUrl(server + QStringLiteral("n2/report.pdf")), QString());
        // The shared helper still holds the real cache in memory and writes it back over the
        // invalid bytes.
        files->saveFilesInfo(); // put the real cache back
    }
};

// With --print-cache URL the test is the program started again: it builds the file
// transfers from the settings alone and prints what it knows about URL.
int main(int argc, char** argv)
{
    // Only the exact form "--print-cache URL" takes the child branch; any other arguments go to
    // QTest.
    if (argc == 3 && std::strcmp(argv[1], "--print-cache") == 0) {
        // A QCoreApplication is enough: the child shows no widget.
        QCoreApplication app(argc, argv);
        // The same application names as the parent, so the child reads the settings the parent
        // wrote.
        ConsoleSession::prepareApplication();
        FilesHelper* files = Core::files();
        const QString url = QString::fromUtf8(argv[2]);
        // Three lines, in the order cacheSurvivesARestart and storedCacheIsBounded split them:
        // local path, size text, entry count. cachedEntries saves the child's cache before
        // counting it.
        std::printf("%s\n%s\n%d\n", qPrintable(files->getLocalUrl(url)), qPrintable(files->getFileSize(url)),
                    cachedEntries(files));
        // Stops the services' workers before the child returns.
        Core::stopWorkers();
        return 0;
    }
    // QApplication rather than QCoreApplication: saveFileAsThroughThePlatformDialog opens a
    // QFileDialog, which is a widget.
    QApplication app(argc, argv);
    TestFileTransfers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
