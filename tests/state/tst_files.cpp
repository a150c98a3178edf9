// The file transfers and the files cache: real files in the test's private download
// folder, the network service's transfer signals emitted as it would emit them, and a
// second process of this test reading the cache back after a "restart".

#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/VisitorHelper.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Settings.h"
#include "support/ConsoleSession.h"
#include "support/ModalDialogs.h"
#include "support/TestFiles.h"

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

#include <cstdio>
#include <cstring>

namespace {
const QString server = QStringLiteral("http://127.0.0.1:9/files/");

QString appFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) +
           QStringLiteral("/Vantorell Desktop Application");
}

// photo.jpg numbered n times: photo<n>.jpg.
QString candidateOf(const QString& name, int n)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return name.left(dot) + QString::number(n) + name.mid(dot);
}

// Every file below the home folder, relative to it.
QStringList filesUnderHome()
{
    QStringList result;
    const QDir home(QDir::homePath());
    QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        result << home.relativeFilePath(it.next());
    return result;
}
} // namespace

class TestFileTransfers : public QObject
{
    Q_OBJECT

    FilesHelper* files = nullptr;

    // The whole download as the chat pane starts it and the network service answers it.
    QString download(const QString& url, const QByteArray& data)
    {
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        if (requests.count() != 1 || requests.at(0).at(0).toString() != url)
            return QStringLiteral("<not requested>");
        emit Core::network()->fileDownloaded(data, url);
        return files->getLocalUrl(url);
    }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        Core::initialize();
        files = Core::files();
        QVERIFY(QDir::homePath().startsWith(QDir::tempPath())); // a private home, never the real one
    }
    void cleanupTestCase() { Core::stopWorkers(); }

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

    void noticeAsksForTheSizeOnce()
    {
        Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("v1"), true);
        QSignalSpy sizeRequests(Core::network(), SIGNAL(getRemoteFileSize(QString)));
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        const QString url = server + QStringLiteral("a1/photo.jpg");

        FileNotification first;
        first.url = url;
        first.fileName = QStringLiteral("photo.jpg");
        first.vid = QStringLiteral("v1");
        emit Core::network()->fileNotificationReceived(&first);
        QCOMPARE(sizeRequests.count(), 1);
        QCOMPARE(sizeRequests.at(0).at(0).toString(), url);
        QCOMPARE(announced.count(), 0);

        emit Core::network()->remoteFileSize(url, 1536);
        QCOMPARE(announced.count(), 1);
        QCOMPARE(announced.at(0).at(0).value<Visitor*>(), visitor);
        // The network service's record is released after its receivers: the size comes to
        // the service's own copy of the notice.
        auto* announcedNotice = announced.at(0).at(1).value<FileNotification*>();
        QVERIFY(announcedNotice && announcedNotice != &first);
        QCOMPARE(announcedNotice->url, url);
        QCOMPARE(announcedNotice->fileName, QStringLiteral("photo.jpg"));
        QCOMPARE(announcedNotice->vid, QStringLiteral("v1"));
        QCOMPARE(announcedNotice->fileSize, QStringLiteral(" (2 KB)"));
        QCOMPARE(files->getFileSize(url), QStringLiteral(" (2 KB)"));

        FileNotification second;
        second.url = url;
        second.fileName = QStringLiteral("photo.jpg");
        second.vid = QStringLiteral("unknown");
        emit Core::network()->fileNotificationReceived(&second);
        QCOMPARE(sizeRequests.count(), 1);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(announced.at(1).at(0).value<Visitor*>(), nullptr);
        QCOMPARE(second.fileSize, QStringLiteral(" (2 KB)"));

        // A size answer for an address nobody asked about changes nothing.
        emit Core::network()->remoteFileSize(server + QStringLiteral("other"), 5);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(files->getFileSize(server + QStringLiteral("other")), QString());
    }

    void releasedNoticeIsNotTouched()
    {
        const QString url = server + QStringLiteral("a2/gone.txt");
        auto* notice = new FileNotification;
        notice->url = url;
        notice->fileName = QStringLiteral("gone.txt");
        emit Core::network()->fileNotificationReceived(notice);
        delete notice; // released once its receivers have run, before the size came
        QSignalSpy announced(files, SIGNAL(newFileReceived(Visitor*, FileNotification*)));
        emit Core::network()->remoteFileSize(url, 10);
        // The file still arrives, announced with the service's own copy.
        QCOMPARE(announced.count(), 1);
        auto* copy = announced.at(0).at(1).value<FileNotification*>();
        QVERIFY(copy);
        QCOMPARE(copy->url, url);
        QCOMPARE(copy->fileName, QStringLiteral("gone.txt"));
        QCOMPARE(copy->fileSize, QStringLiteral(" (10 bytes)"));
    }

    void downloadHandedOverAsFile()
    {
        // The network service writes a download to a file of its own and hands that over;
        // the content lands in the download folder like any other (and may be large).
        const QString url = server + QStringLiteral("f1/big.bin");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString written = dir.filePath(QStringLiteral("part"));
        QByteArray content(3 * 1024 * 1024 + 7, Qt::Uninitialized);
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((quint32(i) * 2654435761u) >> 24);
        {
            QFile file(written);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(content), qint64(content.size()));
        }
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        QCOMPARE(requests.count(), 1);
        emit Core::network()->fileDownloadedTo(written, url);
        const QString path = files->getLocalUrl(url);
        QCOMPARE(path, appFolder() + QStringLiteral("/big.bin"));
        QCOMPARE(TestFiles::read(path), content);
    }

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
        const auto address = [&](int i) {
            return server + (sameAddress ? QStringLiteral("same/") : QStringLiteral("n%1/").arg(i)) + name;
        };
        for (int i = 0; i < expected.size(); ++i) {
            const QString path = download(address(i), QByteArray("copy ") + QByteArray::number(i));
            QCOMPARE(path, appFolder() + QLatin1Char('/') + expected.at(i));
            QCOMPARE(TestFiles::read(path), QByteArray("copy ") + QByteArray::number(i));
        }
        for (int i = 0; i < expected.size(); ++i) {
            QVERIFY(files->isFileExist(address(i)));
            QCOMPARE(TestFiles::read(appFolder() + QLatin1Char('/') + expected.at(i)),
                     QByteArray("copy ") + QByteArray::number(i));
        }
    }

    void hostileNamesStayInTheFolder_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("noticeName"); // empty: the download starts from the address alone
        QTest::addColumn<QString>("expected");
        QTest::newRow("..") << server + ".." << QString() << "download";
        QTest::newRow(".") << server + "." << QString() << "download1";
        QTest::newRow("empty") << server << QString() << "download2";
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
        const QString longAscii(300, QLatin1Char('x'));
        QTest::newRow("over-long name keeps its extension")
            << server + "h6" << longAscii + ".pdf" << QString(251, QLatin1Char('x')) + ".pdf";
        QTest::newRow("over-long cyrillic name, whole characters")
            << server + "h7" << QString(200, QChar(0x0416)) + ".pdf" << QString(125, QChar(0x0416)) + ".pdf";
        QString emoji;
        for (int i = 0; i < 70; ++i)
            emoji += QStringLiteral("\U0001F600");
        QTest::newRow("over-long emoji name, whole characters")
            << server + "h8" << emoji + ".txt" << emoji.left(2 * 62) + ".txt";
        QTest::newRow("over-long extension") << server + "h9"
                                             << "a." + longAscii << "a." + QString(64, QLatin1Char('x'));
    }
    void hostileNamesStayInTheFolder()
    {
        QFETCH(QString, url);
        QFETCH(QString, noticeName);
        QFETCH(QString, expected);
        if (!noticeName.isEmpty()) {
            FileNotification notice;
            notice.url = url;
            notice.fileName = noticeName;
            emit Core::network()->fileNotificationReceived(&notice);
            emit Core::network()->remoteFileSize(url, 3);
        }
        const QString path = download(url, "abc");
        QCOMPARE(path, appFolder() + QLatin1Char('/') + expected);
        QVERIFY(QFileInfo(path).fileName().toUtf8().size() <= 255);
        QCOMPARE(QFileInfo(path).canonicalPath(), QFileInfo(appFolder()).canonicalFilePath());
        QCOMPARE(TestFiles::read(path), QByteArray("abc"));
        for (const QString& file : filesUnderHome())
            QVERIFY2(file.startsWith("Downloads/Vantorell Desktop Application/") ||
                         file.startsWith(".config/") || file.startsWith(".local/") ||
                         file.startsWith(".cache/"),
                     qPrintable(file));
    }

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

        QTemporaryDir outside;
        const QString target = outside.filePath(QStringLiteral("target"));
        if (targetExists) {
            QFile file(target);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("untouched");
        }
        QTemporaryDir chosenFolder;
        const QString folder = saveAs ? chosenFolder.path() : appFolder();
        QDir().mkpath(folder);
        const QString planted = folder + QLatin1Char('/') + name;
        QVERIFY(QFile::link(target, planted));

        const QString url = server + QStringLiteral("links/") + name;
        QString path;
        if (saveAs) {
            FileNotification notice;
            notice.url = url;
            notice.fileName = name;
            emit Core::network()->fileNotificationReceived(&notice);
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
        emit Core::network()->remoteFileSize(url, qint64(1) << 60);
        QSignalSpy refused(files, SIGNAL(storageSpaceError(QString)));
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->downloadFile(url);
        QCOMPARE(refused.count(), 1);
        QCOMPARE(refused.at(0).at(0).toString(), url);
        QCOMPARE(requests.count(), 0);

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
        files->setSaveDialog([&](const QString& caption, const QString& path) {
            [&] { QCOMPARE(caption, QStringLiteral("Save file as")); }();
            proposed = path;
            return answer;
        });

        files->saveFileAs(url); // no entry yet: no dialog
        QVERIFY(proposed.isEmpty());

        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("contract.pdf");
        emit Core::network()->fileNotificationReceived(&notice);

        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        Settings::downloadsFolder.remove();
        files->saveFileAs(url); // cancelled
        QCOMPARE(proposed,
                 QStandardPaths::writableLocation(QStandardPaths::DownloadLocation) + "/contract.pdf");
        QCOMPARE(requests.count(), 0);
        QCOMPARE(files->getLocalUrl(url), QString());

        QTemporaryDir elsewhere;
        const QString chosenFolder = elsewhere.path() + QStringLiteral("/chosen/deeper");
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
        QCOMPARE(files->getLocalUrl(url), elsewhere.path() + QStringLiteral("/mine1.pdf"));
        QCOMPARE(TestFiles::read(answer), QByteArray("signed"));
        files->setSaveDialog(nullptr);

        // A plain download of the same file afterwards goes to the download folder again.
        QCOMPARE(download(url, "plain"), appFolder() + QStringLiteral("/contract.pdf"));
        QCOMPARE(TestFiles::read(elsewhere.path() + QStringLiteral("/mine1.pdf")), QByteArray("again"));
        Settings::downloadsFolder.remove();
    }

    void saveFileAsThroughThePlatformDialog()
    {
        const QString url = server + QStringLiteral("s/letter.txt");
        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("letter.txt");
        emit Core::network()->fileNotificationReceived(&notice);

        QTemporaryDir elsewhere;
        const QString target = elsewhere.path() + QStringLiteral("/answered.txt");
        QString caption;
        bool answered = false;
        // The dialog runs its own event loop; the operator's answer comes from a timer.
        answerNextModal<QFileDialog>([&](QFileDialog* dialog) {
            caption = dialog->windowTitle();
            // As the operator would: type the path into the name field.
            auto* field = dialog->findChild<QLineEdit*>();
            if (!field)
                return;
            field->setText(target);
            QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
            answered = true;
        });
        QSignalSpy requests(Core::network(), SIGNAL(downloadFile(QString)));
        files->saveFileAs(url);
        QVERIFY(answered);
        QCOMPARE(caption, QStringLiteral("Save file as"));
        QCOMPARE(requests.count(), 1);
        emit Core::network()->fileDownloaded("dear", url);
        QCOMPARE(files->getLocalUrl(url), target);
        QCOMPARE(TestFiles::read(target), QByteArray("dear"));
    }

    void upload()
    {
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
        const int entries = files->cacheSize();

        files->uploadFile(QUrl::fromLocalFile(path).toString());
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), path);
        QCOMPARE(files->getFileInfo(path)->fileSize, qint64(5));
        QCOMPARE(files->getFileInfo(path)->fileName, QStringLiteral("upload.txt"));
        emit Core::network()->currentUploadValue(0.5f);
        QCOMPARE(progress.count(), 1);
        QCOMPARE(progress.at(0).at(0).toFloat(), 0.5f);
        emit Core::network()->fileUploaded(server + QStringLiteral("stored/upload.txt"));
        QCOMPARE(uploaded.count(), 1);
        QCOMPARE(uploaded.at(0).at(0).toString(), server + QStringLiteral("stored/upload.txt"));
        QVERIFY(files->getFileInfo(server + QStringLiteral("stored/upload.txt")));
        QVERIFY(!files->getFileInfo(server + QStringLiteral("stored/upload.txt"))->uploading);
        QCOMPARE(files->cacheSize(), entries + 1);

        files->uploadFile(path); // a plain path works too
        QCOMPARE(requests.at(1).at(0).toString(), path);
        emit Core::network()->fileUploadingError();
        QCOMPARE(failed.count(), 1);
        QCOMPARE(files->cacheSize(), entries + 1);
        QVERIFY(!files->getFileInfo(path));

        QSignalSpy cancels(Core::network(), SIGNAL(cancelFileOperations()));
        files->cancelFileOperations();
        QCOMPARE(cancels.count(), 1);
    }

    void cacheIsStoredAsBinaryJson()
    {
        QT_WARNING_PUSH
        QT_WARNING_DISABLE_DEPRECATED
        const QJsonDocument document = QJsonDocument::fromBinaryData(Settings::filesCache.value());
        QT_WARNING_POP
        QVERIFY(document.isArray());
        const QJsonArray entries = document.array();
        QCOMPARE(entries.size(), files->cacheSize());
        bool found = false;
        for (const QJsonValue& value : entries) {
            const QJsonObject entry = value.toObject();
            QCOMPARE(entry.keys(), QStringList({"fileName", "fileSize", "localUrl", "networkUrl"}));
            QVERIFY(entry.value("fileSize").isDouble());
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
        const QString expected = files->getLocalUrl(url);
        QCOMPARE(expected, appFolder() + QStringLiteral("/report2.pdf"));

        QProcess restarted;
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--print-cache"), url});
        QVERIFY(restarted.waitForFinished(60000));
        QCOMPARE(restarted.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(restarted.readAllStandardOutput()).split('\n');
        QCOMPARE(lines.value(0), expected);
        QCOMPARE(lines.value(1), QStringLiteral(" (0 bytes)"));
        QCOMPARE(lines.value(2), QString::number(files->cacheSize()));
    }

    void invalidCacheGivesAnEmptyCache()
    {
        Settings::filesCache.setValue(QByteArray("not a document"));
        FilesHelper fresh;
        QCOMPARE(fresh.cacheSize(), 0);
        QCOMPARE(fresh.getLocalUrl(server + QStringLiteral("n2/report.pdf")), QString());
        files->saveFilesInfo(); // put the real cache back
    }
};

// With --print-cache URL the test is the program started again: it builds the file
// transfers from the settings alone and prints what it knows about URL.
int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--print-cache") == 0) {
        QCoreApplication app(argc, argv);
        ConsoleSession::prepareApplication();
        FilesHelper* files = Core::files();
        const QString url = QString::fromUtf8(argv[2]);
        std::printf("%s\n%s\n%d\n", qPrintable(files->getLocalUrl(url)), qPrintable(files->getFileSize(url)),
                    files->cacheSize());
        Core::stopWorkers();
        return 0;
    }
    QApplication app(argc, argv);
    TestFileTransfers test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_files.moc"
