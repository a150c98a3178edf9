// HTTP transfers of the network service against a loopback HTTP server standing in for the
// service's file servers and the upload path of its web front end.

#include "Base/WorkerThread.h"
#include "Network/HttpTransfers.h"
#include "Network/Network.h"

#include "support/FreePort.h"
#include "support/ServerElsewhere.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Runs every test against one Network and one loopback HTTP server, both kept for the whole run.
// Each receiver connected in initTestCase appends to one of the lists below, and the tests poll
// those lists with QTRY macros. cleanup waits until the service holds no reply and then empties
// the lists, so each data row sees only its own signals and requests.
class TestProtocolHttp : public QObject
{
    Q_OBJECT

private slots:
    // Starts the server and points the service's file, media and web front end addresses at it
    // before creating the Network, then connects one recording lambda per result signal.
    void initTestCase();
    // Releases the session on the network's thread before deleting the object from this one.
    void cleanupTestCase();
    // QtTest calls this after every test function and data row. Waiting for zero running transfers
    // first keeps a reply that is still ending from emitting into the freshly cleared lists.
    void cleanup();

    void fileSize_data();
    void fileSize();
    void addressReportedAsRequested_data();
    void addressReportedAsRequested();
    // One address with no listener must produce exactly one size failure and one download failure,
    // with no result and no transfer left running.
    void fileSizeOfUnreachableServer();
    void stalledTransfersAreGivenUp_data();
    void stalledTransfersAreGivenUp();
    void download_data();
    void download();
    // A 24 MiB body must come through whole and in order, and the service's file must be gone
    // afterwards.
    void largeDownloadGoesToAFile();
    void redirects_data();
    void redirects();
    void boundedDownload_data();
    void boundedDownload();
    void downloadFromAServerElsewhere_data();
    void downloadFromAServerElsewhere();
    void parallelDownloads();
    void cancelWhileDownloading();
    void upload_data();
    void upload();
    void uploadOfMissingFile();
    void uploadToAFrontEndElsewhere_data();
    void uploadToAFrontEndElsewhere();

private:
    // The service's table of running requests, read on its thread.
    int runningTransfers();

    // Routes set by one test stay registered for the later ones. Only the list of requests is
    // cleared between rows.
    LoopbackHttpServer http;
    // Created in initTestCase and deleted in cleanupTestCase. It lives on another thread, so
    // reading its children goes through runningTransfers.
    Network* network = nullptr;
    // Holds one entry per remoteFileSize signal, the address as reported and the size, in arrival
    // order.
    QList<QPair<QString, qlonglong>> sizes;
    // Holds one entry per remoteFileSizeFailed signal, the address and the detail text.
    QList<QPair<QString, QString>> sizeFailures;
    // Holds each downloaded file's content, read while the receiver runs, paired with the reported
    // address.
    QList<QPair<QByteArray, QString>> downloads;
    QStringList downloadFiles; // the service's files, as they were handed over
    // Holds one fileDownloadFailed emission, field by field.
    struct Failure
    {
        QString url;
        // Tests compare this against Network::HttpStatus, NetworkError, Stalled, RedirectRefused
        // or TooLarge.
        Network::DownloadFailure failure;
        QString detail;
        // Holds the bytes received before the download was given up. boundedDownload requires it
        // to be no more than the bound.
        qlonglong received;
    };
    QList<Failure> failures;
    // Holds the links reported by fileUploaded, one per successful upload.
    QStringList uploads;
    // Counts fileUploadingError signals. The signal carries no detail.
    int uploadErrors = 0;
    // Holds every currentUploadValue seen. upload requires each value to lie in (0, 1].
    QList<float> progress;
    // Holds the files that upload tests send. QTemporaryDir removes it with everything in it when
    // the test object is destroyed.
    QTemporaryDir dir;
};

void TestProtocolHttp::initTestCase()
{
    QVERIFY(http.start());
    // These addresses are set before the Network is created on the next line.
    qputenv("VANTORELL_DATA_FILES", http.url("/data").toUtf8());
    qputenv("VANTORELL_MEDIA_FILES", http.url("/media").toUtf8());
    qputenv("VANTORELL_WEB_FRONTEND", http.baseUrl().toUtf8());
    network = new Network;
    // Allows up to 20 s for the service to report itself initialized. Every later test depends on
    // this.
    QTRY_VERIFY_WITH_TIMEOUT(network->isInitialized(), 20000);
    // Each receiver only records. None of them answers the service or changes it.
    connect(network, &Network::remoteFileSize, this, [this](QString url, qlonglong size) {
        sizes.append({url, size});
    });
    connect(network, &Network::remoteFileSizeFailed, this, [this](QString url, QString detail) {
        sizeFailures.append({url, detail});
    });
    // The file is the service's until the receivers have run: read it here.
    connect(network, &Network::fileDownloadedTo, this, [this](QString path, QString url) {
        QFile file(path);
        // If the file cannot be opened, the entry gets a marker instead of an empty array.
        // Otherwise an unreadable file would pass the empty-file rows of download, which expect an
        // empty body.
        downloads.append({file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>"), url});
        // Kept so that download and largeDownloadGoesToAFile can check the file is removed
        // afterwards.
        downloadFiles << path;
    });
    connect(network, &Network::fileDownloadFailed, this,
            [this](QString url, Network::DownloadFailure failure, QString detail, qlonglong received) {
                failures.append({url, failure, detail, received});
            });
    connect(network, &Network::fileUploaded, this, [this](QString link) { uploads << link; });
    // Only the count matters. upload checks that a link and an error never both arrive.
    connect(network, &Network::fileUploadingError, this, [this] { ++uploadErrors; });
    connect(network, &Network::currentUploadValue, this, [this](float value) { progress << value; });
}

void TestProtocolHttp::cleanupTestCase()
{
    // This runs only when the network's thread is a WorkerThread. For any other thread the object
    // is deleted straight away.
    if (auto* thread = qobject_cast<WorkerThread*>(network->thread()))
        thread->join(); // releases the session on its thread
    // The Network is deleted from the test thread once its worker thread has been joined.
    delete network;
}

void TestProtocolHttp::cleanup()
{
    // Allows 20 s, the same limit the tests use for their own waits.
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    sizes.clear();
    sizeFailures.clear();
    downloads.clear();
    downloadFiles.clear();
    failures.clear();
    uploads.clear();
    uploadErrors = 0;
    progress.clear();
    // Cleared so that tests can compare exact request counts, such as the one request per download
    // in download.
    http.requests.clear();
}

// Counts replies on the network's own thread and blocks until the count is in. It must be called
// from another thread, because a blocking queued call to an object on the caller's own thread
// deadlocks. The -1 start value is returned only if the lambda never ran.
int TestProtocolHttp::runningTransfers()
{
    int count = -1;
    QMetaObject::invokeMethod(
        network,
        [this, &count] {
            // Every reply is a child of the service's access manager until it is released.
            count = network->findChildren<QNetworkReply*>().size();
        },
        Qt::BlockingQueuedConnection);
    return count;
}

// Checks that the size comes from Content-Length alone. The 300000-byte body sent without that
// header is reported as size 0.
void TestProtocolHttp::fileSize_data()
{
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<qlonglong>("size");
    QTest::newRow("with Content-Length") << true << QByteArray(300000, 'a') << 300000LL;
    QTest::newRow("without Content-Length") << false << QByteArray(300000, 'b') << 0LL;
    QTest::newRow("empty file") << true << QByteArray() << 0LL;
}

void TestProtocolHttp::fileSize()
{
    QFETCH(bool, contentLength);
    QFETCH(QByteArray, body);
    QFETCH(qlonglong, size);
    LoopbackHttpServer::Route route;
    route.body = body;
    route.contentLength = contentLength;
    // The body must never be needed: the answer stalls after half of it.
    route.stall = !body.isEmpty();
    http.setRoute("/data/f/report.pdf", route);
    // Signals emitted on the Network serve as requests to it. The result comes back through the
    // receivers connected in initTestCase.
    emit network->getRemoteFileSize(http.url("/data/f/report.pdf"));
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 1, 20000);
    // The reported address must be the exact string that was asked for, paired with the expected
    // size.
    QCOMPARE(sizes.first(), qMakePair(http.url("/data/f/report.pdf"), size));
    // The size of the file itself, never of an encoded form of it.
    QCOMPARE(http.requests.first().headers.value("accept-encoding"), QByteArray("identity"));
    // The request must end by itself once the size is known, even though the body is still stalled
    // on the server.
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
}

void TestProtocolHttp::addressReportedAsRequested_data()
{
    QTest::addColumn<QString>("path");
    // The file transfers service finds its entry by the address it asked for, so the answer
    // must carry that address exactly, whatever escapes it holds.
    QTest::newRow("blank") << "/data/a/my file.pdf";
    // Sends the same name already escaped, which goes on the wire exactly like the "blank" row.
    QTest::newRow("escaped blank") << "/data/a/my%20file.pdf";
    QTest::newRow("Cyrillic") << "/media/b/Счёт №5.pdf";
    QTest::newRow("escaped Cyrillic") << "/media/b/%D0%A1%D1%87%D1%91%D1%82.pdf";
    // An escaped slash must stay escaped and keep its place in the path, and the plus sign must
    // stay as it is.
    QTest::newRow("escaped slash and plus") << "/data/c/a%2Fb+c.txt";
}

// Sends both a size request and a download for each address. Both results must be reported under
// the string that was requested.
void TestProtocolHttp::addressReportedAsRequested()
{
    QFETCH(QString, path);
    // The address is built from the path as written, so the reported address is compared against
    // this string.
    const QString url = http.url(path);
    LoopbackHttpServer::Route route;
    route.body = QByteArray("content of ") + path.toUtf8();
    // The server sees the address as it goes on the wire.
    http.setRoute(QUrl(url).path(QUrl::FullyEncoded).toUtf8(), route);
    emit network->getRemoteFileSize(url);
    emit network->downloadFile(url);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 1, 20000);
    // The size equals the length of the body ("content of " plus the UTF-8 path), reported under
    // the unaltered address.
    QCOMPARE(sizes.first(), qMakePair(url, qlonglong(route.body.size())));
    QCOMPARE(downloads.first(), qMakePair(route.body, url));
}

void TestProtocolHttp::fileSizeOfUnreachableServer()
{
    // A port that nothing listens on.
    const QString url = QStringLiteral("http://127.0.0.1:%1/x").arg(freeLoopbackPort());
    emit network->getRemoteFileSize(url);
    emit network->downloadFile(url);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    QTRY_COMPARE(failures.size(), 1);
    QVERIFY(sizes.isEmpty());
    QVERIFY(downloads.isEmpty());
    // Said, so that nothing waits for the size.
    QCOMPARE(sizeFailures.size(), 1);
    QCOMPARE(sizeFailures.first().first, url);
}

// Combines a size request or a download with three ways of stalling: headers never sent, headers
// trickled, or prompt headers followed by a trickled body.
void TestProtocolHttp::stalledTransfersAreGivenUp_data()
{
    QTest::addColumn<bool>("sizeRequest"); // else a download
    QTest::addColumn<bool>("silent");      // else trickled, a byte every 20 ms
    QTest::addColumn<bool>("trickleHead");
    QTest::newRow("size request, headers never sent") << true << true << false;
    QTest::newRow("size request, headers trickled") << true << false << true;
    QTest::newRow("download, headers never sent") << false << true << false;
    QTest::newRow("download, headers trickled") << false << false << true;
    // Headers arrive promptly here and a body byte follows every 20 ms, far more often than the
    // 300 ms timeout, yet the row still expects a Stalled failure.
    QTest::newRow("download, body trickled") << false << false << false;
}

void TestProtocolHttp::stalledTransfersAreGivenUp()
{
    QFETCH(bool, sizeRequest);
    QFETCH(bool, silent);
    QFETCH(bool, trickleHead);
    // Shortens the stall limit to 300 ms so that each row ends within seconds.
    network->setTransferStallTimeout(300);
    // The guard restores HttpTransfers::defaultStallMs even when a check returns early, so later
    // tests run with the normal limit.
    const auto restore =
        qScopeGuard([this] { network->setTransferStallTimeout(HttpTransfers::defaultStallMs); });
    LoopbackHttpServer::Route route;
    route.silent = silent;
    // A silent route sends nothing, so no trickle pace is set for it.
    route.trickleMs = silent ? 0 : 20;
    route.trickleHead = trickleHead;
    route.body = QByteArray(4000, 't'); // 80 s at that pace
    http.setRoute("/data/slow.bin", route);
    const QString url = http.url("/data/slow.bin");
    if (sizeRequest)
        emit network->getRemoteFileSize(url);
    else
        emit network->downloadFile(url);
    // Either kind of failure counts. Exactly one must arrive, with no result.
    QTRY_COMPARE_WITH_TIMEOUT(sizeFailures.size() + failures.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    QVERIFY(sizes.isEmpty());
    QVERIFY(downloads.isEmpty());
    if (sizeRequest) {
        QCOMPARE(sizeFailures.first().first, url);
    } else {
        QCOMPARE(failures.first().url, url);
        // A size request has no failure kind, so only downloads are checked for Stalled.
        QVERIFY2(failures.first().failure == Network::Stalled, qPrintable(failures.first().detail));
    }
    // The server sees the client go.
    QTRY_COMPARE_WITH_TIMEOUT(http.openConnections(), 0, 20000);
}

// Each row describes one answer from the server and the expected outcome. failure is -1 when the
// file must arrive, otherwise the DownloadFailure value as an int.
void TestProtocolHttp::download_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("failure"); // -1: none
    QTest::addColumn<QByteArray>("encoding");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("cutShort");
    QTest::addColumn<QList<int>>("interim");
    QTest::addColumn<QByteArray>("range"); // Content-Range
    const QList<int> none;
    // The explicit length of 17 keeps the embedded zero byte and the bytes after it in the body.
    QTest::newRow("file") << 200 << true << QByteArray("%PDF-1.4 \0 binary", 17) << -1 << QByteArray()
                          << false << false << none << QByteArray();
    QTest::newRow("without Content-Length") << 200 << false << QByteArray(100000, 'z') << -1 << QByteArray()
                                            << false << false << none << QByteArray();
    QTest::newRow("server error page is no file")
        << 500 << true << QByteArray("<html>oops</html>") << int(Network::HttpStatus) << QByteArray() << false
        << false << none << QByteArray();
    QTest::newRow("missing file's page is no file")
        << 404 << true << QByteArray("<html>missing</html>") << int(Network::HttpStatus) << QByteArray()
        << false << false << none << QByteArray();
    // A 403 answer with 50000 bytes and no length is still only an error page, reported by its
    // status.
    QTest::newRow("refusal without length is no file")
        << 403 << false << QByteArray(50000, 'r') << int(Network::HttpStatus) << QByteArray() << false
        << false << none << QByteArray();
    // A visitor may send an empty file: it is one, whichever way the server ends its body.
    QTest::newRow("empty file is the file")
        << 200 << true << QByteArray() << -1 << QByteArray() << false << false << none << QByteArray();
    QTest::newRow("empty file without a length")
        << 200 << false << QByteArray() << -1 << QByteArray() << false << false << none << QByteArray();
    QTest::newRow("empty file in chunks")
        << 200 << false << QByteArray() << -1 << QByteArray() << true << false << none << QByteArray();
    // A 204 answer is refused even though an empty 200 answer counts as a file.
    QTest::newRow("no content is no file") << 204 << false << QByteArray() << int(Network::HttpStatus)
                                           << QByteArray() << false << false << none << QByteArray();
    // A 206 answer with a Content-Range covering bytes 0 to 99 of 100000 is only part of the file,
    // so it is refused.
    QTest::newRow("a part is no file")
        << 206 << true << QByteArray(100, 'p') << int(Network::HttpStatus) << QByteArray() << false << false
        << none << QByteArray("bytes 0-99/100000");
    QTest::newRow("encoding not asked for is no file")
        << 200 << true << QByteArray("\x1b\x03\x00\xf8\xa5\x40\x0c", 7) << int(Network::HttpStatus)
        << QByteArray("br") << false << false << none << QByteArray();
    // An explicit identity encoding is accepted, and the body arrives as sent.
    QTest::newRow("identity encoding") << 200 << true << QByteArray("plain") << -1 << QByteArray("identity")
                                       << false << false << none << QByteArray();
    QTest::newRow("chunks cut before the last one")
        << 200 << false << QByteArray(300000, 'c') << int(Network::NetworkError) << QByteArray() << true
        << true << none << QByteArray();
    // Even a single complete chunk without the final chunk is a network failure, not a short file.
    QTest::newRow("one chunk cut before the last one")
        << 200 << false << QByteArray(100, 'c') << int(Network::NetworkError) << QByteArray() << true << true
        << none << QByteArray();
    // route.gzip compresses the body on the server, so the cut falls inside a gzip stream.
    QTest::newRow("gzip chunks cut before the last one")
        << 200 << false << QByteArray(100000, 'g') << int(Network::NetworkError) << QByteArray("gzip") << true
        << true << none << QByteArray();
    QTest::newRow("no chunk before the cut") << 200 << false << QByteArray() << int(Network::NetworkError)
                                             << QByteArray() << true << true << none << QByteArray();
    // Content-Length announces 300000 bytes, fewer arrive, and the row expects NetworkError.
    QTest::newRow("body cut short of its length")
        << 200 << true << QByteArray(300000, 'l') << int(Network::NetworkError) << QByteArray() << false
        << true << none << QByteArray();
    // An interim 100 answer before the 200 is skipped, and the body arrives.
    QTest::newRow("interim answer first") << 200 << true << QByteArray("after continue") << -1 << QByteArray()
                                          << false << false << QList<int>{100} << QByteArray();
    // The toolkit takes 103 for the answer itself: no file, and said so.
    QTest::newRow("early hints first") << 200 << true << QByteArray("after hints") << int(Network::HttpStatus)
                                       << QByteArray() << false << false << QList<int>{103} << QByteArray();
    // The server sends the compressed form. The row expects the 5000 plain 'd' bytes.
    QTest::newRow("deflate is decoded") << 200 << true << QByteArray(5000, 'd') << -1 << QByteArray("deflate")
                                        << false << false << none << QByteArray();
}

void TestProtocolHttp::download()
{
    QFETCH(int, status);
    QFETCH(bool, contentLength);
    QFETCH(QByteArray, body);
    QFETCH(int, failure);
    QFETCH(QByteArray, encoding);
    QFETCH(bool, chunked);
    QFETCH(bool, cutShort);
    QFETCH(QList<int>, interim);
    QFETCH(QByteArray, range);
    LoopbackHttpServer::Route route;
    route.status = status;
    route.body = body;
    route.contentLength = contentLength;
    route.contentEncoding = encoding == "gzip" ? QByteArray() : encoding;
    if (encoding == "deflate")
        route.body = qCompress(body).mid(4); // the zlib stream alone
    route.gzip = encoding == "gzip";
    route.chunked = chunked;
    route.cutShort = cutShort;
    route.interim = interim;
    if (!range.isEmpty())
        route.headers.append({"Content-Range", range});
    http.setRoute("/media/a.bin", route);
    emit network->downloadFile(http.url("/media/a.bin"));
    // Every download ends with the file or a failure.
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size() + failures.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    // Exactly one request per download, so a failure is never retried.
    QCOMPARE(http.requests.size(), 1);
    if (failure >= 0) {
        QVERIFY(downloads.isEmpty());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().url, http.url("/media/a.bin"));
        QVERIFY2(int(failures.first().failure) == failure, qPrintable(failures.first().detail));
        // An interim answer taken for the last one is named by its own status.
        const int named = interim.isEmpty() ? status : interim.last();
        // The detail must contain the status it names. For example, the 404 row needs "404" in it,
        // and the early hints row needs "103".
        if (failure == Network::HttpStatus)
            QVERIFY2(failures.first().detail.contains(QString::number(named)),
                     qPrintable(failures.first().detail));
        if (failure == Network::HttpStatus && !encoding.isEmpty())
            QVERIFY2(failures.first().detail.contains(encoding), qPrintable(failures.first().detail));
    } else {
        QVERIFY2(failures.isEmpty(), qPrintable(failures.value(0).detail));
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.first().first, body);
        QCOMPARE(downloads.first().second, http.url("/media/a.bin"));
        // Polls until the service has removed its file, which happens after the receivers have
        // run.
        QTRY_VERIFY(!QFile::exists(downloadFiles.first()));
    }
}

void TestProtocolHttp::largeDownloadGoesToAFile()
{
    LoopbackHttpServer::Route route;
    // No two places alike, so that a piece lost, doubled or out of place shows.
    QByteArray body(24 * 1024 * 1024, Qt::Uninitialized);
    for (int i = 0; i < body.size(); ++i)
        body[i] = char((quint32(i) * 2654435761u) >> 24);
    route.body = body;
    http.setRoute("/data/large.bin", route);
    emit network->downloadFile(http.url("/data/large.bin"));
    // Allows 60 s instead of 20 for the size of the body.
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 1, 60000);
    QCOMPARE(downloads.first().first.size(), body.size());
    // Compares the whole content byte for byte, not just its length.
    QVERIFY(downloads.first().first == body);
    // The service removes its file once every receiver has run.
    QTRY_VERIFY(!QFile::exists(downloadFiles.first()));
}

// An empty content column means the redirect must be refused.
void TestProtocolHttp::redirects_data()
{
    QTest::addColumn<QByteArray>("location"); // %1: the port of a second server on 127.0.0.2
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("content"); // "": a failed download
    // A redirect to a local file must be refused.
    QTest::newRow("to a local file") << QByteArray("file:///etc/passwd") << 301 << QByteArray();
    QTest::newRow("within loopback") << QByteArray("http://127.0.0.2:%1/other.txt") << 302
                                     << QByteArray("the other server's file");
    // A relative Location on the same server is followed, and the file at "/data/final.bin"
    // arrives.
    QTest::newRow("on the same server") << QByteArray("/data/final.bin") << 307 << QByteArray("final");
    // A plain http redirect to a host off this machine is refused.
    QTest::newRow("in the clear to elsewhere")
        << QByteArray("http://files.example.invalid/other.txt") << 302 << QByteArray();
    // Back and forth between the two servers.
    QTest::newRow("without end") << QByteArray("http://127.0.0.2:%1/back") << 302 << QByteArray();
}

void TestProtocolHttp::redirects()
{
    QFETCH(QByteArray, location);
    QFETCH(int, status);
    QFETCH(QByteArray, content);
    LoopbackHttpServer other;
    QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2"))));
    LoopbackHttpServer::Route file;
    file.body = "the other server's file";
    other.setRoute("/other.txt", file);
    // Reuses the route with a new body for the same-server redirect target.
    file.body = "final";
    http.setRoute("/data/final.bin", file);

    LoopbackHttpServer::Route moved;
    moved.status = status;
    moved.contentType = "text/html";
    moved.body = "<html>moved</html>";
    moved.headers.append(
        {"Location", QByteArray(location).replace("%1", QByteArray::number(other.serverPort()))});
    http.setRoute("/data/moved.bin", moved);
    LoopbackHttpServer::Route back = moved;
    // The second server sends every request for "/back" to the first server's moved address, which
    // points back again, so the redirects never end.
    back.headers = {{"Location", http.url("/data/moved.bin").toLatin1()}};
    other.setRoute("/back", back);
    emit network->downloadFile(http.url("/data/moved.bin"));
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size() + failures.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    // Gives a late second result a moment to arrive before the lists are checked.
    QTest::qWait(50);
    if (content.isEmpty()) {
        QVERIFY(downloads.isEmpty());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().url, http.url("/data/moved.bin"));
        QVERIFY2(failures.first().failure == Network::RedirectRefused, qPrintable(failures.first().detail));
        // Followed a few times at most.
        QVERIFY(http.requests.size() + other.requests.size() <= 10);
    } else {
        QVERIFY(failures.isEmpty());
        QCOMPARE(downloads.size(), 1);
        QCOMPARE(downloads.first(), qMakePair(content, http.url("/data/moved.bin")));
    }
}

// size is the decoded length. A bound of -1 means no limit. kept says whether the file must
// arrive.
void TestProtocolHttp::boundedDownload_data()
{
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<bool>("contentLength");
    QTest::addColumn<bool>("gzip");
    QTest::addColumn<qint64>("size"); // decoded
    QTest::addColumn<qint64>("bound");
    QTest::addColumn<bool>("kept");
    // A body of exactly 100000 bytes under a bound of 100000 is kept, so a body equal to the bound
    // stays within it.
    QTest::newRow("chunked, within") << true << false << false << qint64(100000) << qint64(100000) << true;
    QTest::newRow("chunked, past") << true << false << false << qint64(3000000) << qint64(100000) << false;
    // No length and no chunks, so the body ends only when the connection closes, and it runs past
    // the bound.
    QTest::newRow("to the end of the connection, past")
        << false << false << false << qint64(3000000) << qint64(100000) << false;
    // Content-Length announces 300000 bytes against a bound of 100000.
    QTest::newRow("announced past") << false << true << false << qint64(300000) << qint64(100000) << false;
    QTest::newRow("gzip, within") << false << false << true << qint64(500000) << qint64(1 << 20) << true;
    // Some kilobytes on the wire.
    QTest::newRow("gzip, decoded past")
        << false << false << true << qint64(64 << 20) << qint64(1 << 20) << false;
    // Same as the row above, but the gzip data also arrives in chunks.
    QTest::newRow("gzip in chunks, decoded past")
        << true << false << true << qint64(64 << 20) << qint64(1 << 20) << false;
    // With a bound of -1, three million bytes are kept.
    QTest::newRow("unbounded") << true << false << false << qint64(3000000) << qint64(-1) << true;
}

void TestProtocolHttp::boundedDownload()
{
    QFETCH(bool, chunked);
    QFETCH(bool, contentLength);
    QFETCH(bool, gzip);
    QFETCH(qint64, size);
    QFETCH(qint64, bound);
    QFETCH(bool, kept);
    LoopbackHttpServer::Route route;
    route.chunked = chunked;
    route.contentLength = contentLength;
    route.gzip = gzip;
    route.generatedSize = size;
    http.setRoute("/data/stream.bin", route);
    // The second argument is the bound in bytes.
    emit network->downloadFile(http.url("/data/stream.bin"), bound);
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size() + failures.size(), 1, 60000);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    if (kept) {
        QVERIFY(failures.isEmpty());
        // Compares against the same generated content the server sent.
        QVERIFY(downloads.first().first == LoopbackHttpServer::generatedBody(size));
    } else {
        QVERIFY(downloads.isEmpty());
        QCOMPARE(failures.size(), 1);
        QCOMPARE(failures.first().failure, Network::TooLarge);
        // A refused download must report no more received bytes than the bound.
        QVERIFY(failures.first().received <= bound);
        // The detail must name the bound, for example "1048576" for the gzip rows.
        QVERIFY2(failures.first().detail.contains(QString::number(bound)),
                 qPrintable(failures.first().detail));
    }
}

void TestProtocolHttp::downloadFromAServerElsewhere_data()
{
    QTest::addColumn<bool>("trusted");
    // The row where the certificate is trusted expects both the size and the file. The other
    // expects a NetworkError and no size.
    QTest::newRow("certificate verified") << true;
    QTest::newRow("certificate not trusted") << false;
}

// A file server that is not on this machine by its name is asked over TLS, verified, though
// its links say http; the server here speaks TLS only.
void TestProtocolHttp::downloadFromAServerElsewhere()
{
    QFETCH(bool, trusted);
    ServerElsewhere elsewhere;
    // Skips the test when the machine's name does not resolve to loopback alone.
    if (elsewhere.machine.isNull())
        QSKIP("this machine's name does not resolve to loopback alone");
    // prepare(trusted) sets up the server's certificate for this row.
    QVERIFY2(elsewhere.prepare(trusted), qPrintable(elsewhere.errorString()));
    const MachineName& machine = elsewhere.machine;
    LoopbackHttpServer& secure = elsewhere.server;
    LoopbackHttpServer::Route route;
    route.body = "the visitor's scan";
    secure.setRoute("/data/scan.pdf", route);
    // The server listens on the address the machine's name resolves to.
    QVERIFY(secure.start(machine.address));

    // The address asks for plain http. The server, though, accepts TLS only.
    const QString url =
        QStringLiteral("http://%1:%2/data/scan.pdf").arg(machine.name).arg(secure.serverPort());
    emit network->getRemoteFileSize(url);
    emit network->downloadFile(url);
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size() + failures.size(), 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 20000);
    if (trusted) {
        QCOMPARE(downloads.first(), qMakePair(route.body, url));
        // Exactly one size must arrive, under the requested address.
        QCOMPARE(sizes, (QList<QPair<QString, qlonglong>>{{url, qlonglong(route.body.size())}}));
    } else {
        QCOMPARE(failures.size(), 1);
        // An untrusted certificate ends the download as a network failure, and no size is
        // reported.
        QCOMPARE(failures.first().failure, Network::NetworkError);
        QVERIFY(sizes.isEmpty());
    }
}

// Two downloads of the same address must be made as two separate requests. Each one delivers the
// whole body.
void TestProtocolHttp::parallelDownloads()
{
    LoopbackHttpServer::Route route;
    route.body = QByteArray(200000, 'p');
    http.setRoute("/data/same", route);
    emit network->downloadFile(http.url("/data/same"));
    emit network->downloadFile(http.url("/data/same"));
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 2, 20000);
    QCOMPARE(downloads.at(0).first, route.body);
    QCOMPARE(downloads.at(1).first, route.body);
    QCOMPARE(http.requests.size(), 2);
}

// Stalls two downloads and one size request, then cancels them all at once.
void TestProtocolHttp::cancelWhileDownloading()
{
    LoopbackHttpServer::Route route;
    route.body = QByteArray(400000, 's');
    route.stall = true;
    http.setRoute("/data/slow", route);
    emit network->downloadFile(http.url("/data/slow"));
    emit network->downloadFile(http.url("/data/slow"));
    emit network->getRemoteFileSize(http.url("/data/unanswered"));
    http.setRoute("/data/unanswered", route);
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 3, 20000);
    // Sent only once all three requests are on the server.
    emit network->cancelFileOperations();
    // Every reply must be released within 5 s of the cancel.
    QTRY_COMPARE_WITH_TIMEOUT(runningTransfers(), 0, 5000);
    // Gives a result that would come after the cancel time to arrive.
    QTest::qWait(200);
    QVERIFY(downloads.isEmpty());
}

// An empty link column means an upload error is expected.
void TestProtocolHttp::upload_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<QString>("link"); // "" for an error
    // An absolute link in the answer becomes the reported link.
    QTest::newRow("link") << QByteArray("http://127.0.0.1/data/stored/notes.txt")
                          << "http://127.0.0.1/data/stored/notes.txt";
    // The answer is 15 bytes. The link ends at the zero byte and the rest is dropped.
    QTest::newRow("cut at a zero byte") << QByteArray("http://x/y\0junk", 15) << "http://x/y";
    // An answer that starts as an HTML page counts as an error, not a link.
    QTest::newRow("error page") << QByteArray("<html><body>error</body></html>") << "";
    // Only a lowercase page counts as an error here. The answer "<HTML>" is reported as a link.
    QTest::newRow("capital tag counts as a link") << QByteArray("<HTML>") << "<HTML>";
    // An empty answer is an error.
    QTest::newRow("empty answer") << QByteArray() << "";
}

void TestProtocolHttp::upload()
{
    QFETCH(QByteArray, answer);
    QFETCH(QString, link);
    const QString path = dir.filePath(QStringLiteral("notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // 18 bytes repeated 2000 times, 36000 bytes in all, sent as the file's content.
    const QByteArray content = QByteArray("line one\nline two\n").repeated(2000);
    file.write(content);
    file.close();
    LoopbackHttpServer::Route route;
    route.body = answer;
    route.contentType = "text/plain";
    http.setRoute("/nx/upload", route);

    emit network->uploadFile(path);
    // Waits for exactly one outcome, a link or an error.
    QTRY_COMPARE_WITH_TIMEOUT(uploads.size() + uploadErrors, 1, 20000);
    if (link.isEmpty()) {
        QCOMPARE(uploadErrors, 1);
    } else {
        QCOMPARE(uploads, QStringList{link});
    }
    // One POST, whether the answer is a link or an error.
    QCOMPARE(http.requests.size(), 1);
    const LoopbackHttpServer::Request& request = http.requests.first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QByteArray("/nx/upload"));
    // The file goes as a multipart form, with the boundary given in the content type.
    QVERIFY(request.headers.value("content-type").startsWith("multipart/form-data; boundary="));
    // The form field is called "file" and keeps the file's own name.
    QVERIFY(request.body.contains("Content-Disposition: form-data; name=\"file\"; filename=\"notes.txt\""));
    QVERIFY(request.body.contains("Content-Type: text/plain"));
    // The whole content must appear in the request body.
    QVERIFY(request.body.contains(content));
    QVERIFY(!progress.isEmpty());
    // Every progress value lies above 0 and at most 1.
    for (float value : qAsConst(progress))
        QVERIFY(value > 0 && value <= 1);
}

// A file that cannot be read must start no request and emit neither a link nor an error.
void TestProtocolHttp::uploadOfMissingFile()
{
    emit network->uploadFile(dir.filePath(QStringLiteral("missing.txt")));
    // Read on the network thread after it has handled the upload, and once more after what
    // that handling queued there: no transfer was started, and what it emitted is delivered.
    QCOMPARE(runningTransfers(), 0);
    QCOMPARE(runningTransfers(), 0);
    // Delivers the signals already queued for this thread, so that a link or error would show up
    // in the counts below.
    QCoreApplication::sendPostedEvents();
    QVERIFY(http.requests.isEmpty());
    // Zero outcomes: the missing file brings neither a link nor an error.
    QCOMPARE(uploads.size() + uploadErrors, 0);
}

void TestProtocolHttp::uploadToAFrontEndElsewhere_data()
{
    // The front end address is given with each scheme in turn. The upload must go over TLS either
    // way.
    QTest::addColumn<QString>("scheme"); // of the front end's address as configured
    QTest::newRow("given as https") << "https";
    QTest::newRow("given as http") << "http";
}

// A front end that is not on this machine by its name gets the file over TLS, verified, as
// the service's own (which serves https) wants it; the server here speaks TLS only.
void TestProtocolHttp::uploadToAFrontEndElsewhere()
{
    QFETCH(QString, scheme);
    ServerElsewhere elsewhere;
    if (elsewhere.machine.isNull())
        QSKIP("this machine's name does not resolve to loopback alone");
    // Unlike downloadFromAServerElsewhere, prepare is called here without an argument.
    QVERIFY2(elsewhere.prepare(), qPrintable(elsewhere.errorString()));
    const MachineName& machine = elsewhere.machine;
    LoopbackHttpServer& secure = elsewhere.server;
    LoopbackHttpServer::Route route;
    route.body = "https://files.example/stored/notes.txt";
    route.contentType = "text/plain";
    secure.setRoute("/nx/upload", route);
    QVERIFY(secure.start(machine.address));
    const QString path = dir.filePath(QStringLiteral("secret-notes.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the operator's own\n");
    file.close();

    // Keeps the loopback front end address to put back after the upload.
    const QByteArray local = qgetenv("VANTORELL_WEB_FRONTEND");
    // Points the front end at this machine's name with the row's scheme and the TLS server's port.
    qputenv("VANTORELL_WEB_FRONTEND",
            QStringLiteral("%1://%2:%3").arg(scheme, machine.name).arg(secure.serverPort()).toUtf8());
    emit network->uploadFile(path);
    QTRY_COMPARE_WITH_TIMEOUT(uploads.size() + uploadErrors, 1, 20000);
    // The address is restored before the comparisons, so a failed comparison below still leaves
    // the loopback front end for the rows that follow.
    qputenv("VANTORELL_WEB_FRONTEND", local);
    // The link is whatever the front end answered, unchanged.
    QCOMPARE(uploads, QStringList{"https://files.example/stored/notes.txt"});
    QCOMPARE(secure.requests.size(), 1);
    // The file must have reached the upload path with its content.
    QCOMPARE(secure.requests.first().path, QByteArray("/nx/upload"));
    QVERIFY(secure.requests.first().body.contains("the operator's own"));
}

// Creates a QCoreApplication, not a GUI one, and runs every slot in the order declared.
QTEST_GUILESS_MAIN(TestProtocolHttp)
#include "tst_protocol_http.moc"
