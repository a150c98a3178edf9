// The HTTP transfers on their own, against a real HTTP server on loopback: what each request
// reports, that a downloaded file lasts until its receivers have run, and that a cancel or a
// release leaves nothing running and nothing to report.

#include "Network/HttpTransfers.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QFile>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QtTest>

class TestHttpTransfers : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY(http.start()); }
    void sizeAndDownload();
    void downloadFailures_data();
    void downloadFailures();
    void cancelReportsNothing();
    void stalledTransfersGiveUp();

private:
    LoopbackHttpServer http;
    // The releases the transfers asked for, run when the test says the receivers are done.
    QList<std::function<void()>> releases;
    // Hands the transfers a release hook that stores each release instead of running it, so the
    // test decides when the receivers are done; the list is a member shared by every test function
    // of this object, so a release left in it makes the empty check in downloadFailures fail.
    HttpTransfers::AfterDelivery later()
    {
        return [this](std::function<void()> release) { releases << std::move(release); };
    }
};

void TestHttpTransfers::sizeAndDownload()
{
    HttpTransfers transfers(later());
    transfers.start();
    LoopbackHttpServer::Route route;
    route.body = QByteArray(70000, 'z');
    http.setRoute("/data/a/file.bin", route);
    QSignalSpy sizes(&transfers, &HttpTransfers::remoteFileSize);
    QSignalSpy downloads(&transfers, &HttpTransfers::fileDownloadedTo);
    QString path;
    QByteArray content;
    // The file is there while the receivers run.
    connect(&transfers, &HttpTransfers::fileDownloadedTo, this, [&](const QString& file) {
        path = file;
        QFile f(file);
        content = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    });
    const QString url = http.url(QStringLiteral("/data/a/file.bin"));
    transfers.getRemoteFileSize(url);
    // A bound of -1 here and in the error-page row, where only the status fails the download.
    transfers.downloadFile(url, -1);
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 1, 20000);
    QCOMPARE(sizes.first().at(0).toString(), url);
    // The reported size must equal the route's body exactly: 70000 bytes.
    QCOMPARE(sizes.first().at(1).toLongLong(), qlonglong(route.body.size()));
    QTRY_COMPARE_WITH_TIMEOUT(downloads.size(), 1, 20000);
    QCOMPARE(downloads.first().at(1).toString(), url);
    QCOMPARE(content, route.body);
    // And gone once they have.
    QCOMPARE(releases.size(), 1);
    QVERIFY(QFile::exists(path));
    releases.takeFirst()();
    QVERIFY(!QFile::exists(path));
    // Each running transfer shows up as a QNetworkReply child of the transfers, so no children
    // means nothing is left running.
    QTRY_VERIFY(transfers.findChildren<QNetworkReply*>().isEmpty());
}

void TestHttpTransfers::downloadFailures_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<qlonglong>("bound");
    QTest::addColumn<int>("failure");
    QTest::newRow("error page") << 404 << -1LL << int(Network::HttpStatus);
    // A 5000-byte body against a bound of 100 must end as TooLarge, not as a finished download.
    QTest::newRow("over the bound") << 200 << 100LL << int(Network::TooLarge);
}

void TestHttpTransfers::downloadFailures()
{
    QFETCH(int, status);
    QFETCH(qlonglong, bound);
    QFETCH(int, failure);
    HttpTransfers transfers(later());
    transfers.start();
    LoopbackHttpServer::Route route;
    route.status = status;
    route.body = QByteArray(5000, 'e');
    http.setRoute("/data/b/failing.bin", route);
    QSignalSpy failed(&transfers, &HttpTransfers::fileDownloadFailed);
    QSignalSpy downloads(&transfers, &HttpTransfers::fileDownloadedTo);
    const QString url = http.url(QStringLiteral("/data/b/failing.bin"));
    transfers.downloadFile(url, bound);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(failed.first().at(0).toString(), url);
    QCOMPARE(int(failed.first().at(1).value<Network::DownloadFailure>()), failure);
    // Once no reply is left, the counts are final: still one failure, no download, and no release
    // asked for, since no file was delivered.
    QTRY_VERIFY(transfers.findChildren<QNetworkReply*>().isEmpty());
    QCOMPARE(failed.size(), 1);
    QCOMPARE(downloads.size(), 0);
    QVERIFY(releases.isEmpty());
}

void TestHttpTransfers::cancelReportsNothing()
{
    HttpTransfers transfers(later());
    transfers.start();
    LoopbackHttpServer::Route route;
    route.silent = true; // never answers
    http.setRoute("/data/c/slow.bin", route);
    // Cleared so that the count awaited below holds only this test's two requests.
    http.requests.clear();
    QSignalSpy sizes(&transfers, &HttpTransfers::remoteFileSize);
    QSignalSpy failed(&transfers, &HttpTransfers::fileDownloadFailed);
    const QString url = http.url(QStringLiteral("/data/c/slow.bin"));
    transfers.getRemoteFileSize(url);
    transfers.downloadFile(url, -1);
    // Waiting until the server has seen both requests makes cancelAll hit transfers that are
    // really in flight.
    QTRY_COMPARE_WITH_TIMEOUT(http.requests.size(), 2, 20000);
    transfers.cancelAll();
    QTRY_VERIFY(transfers.findChildren<QNetworkReply*>().isEmpty());
    // Another transfer's answer comes after anything the cancelled ones could still have said.
    LoopbackHttpServer::Route other;
    other.body = "x";
    http.setRoute("/data/c/other.bin", other);
    transfers.getRemoteFileSize(http.url(QStringLiteral("/data/c/other.bin")));
    QTRY_COMPARE_WITH_TIMEOUT(sizes.size(), 1, 20000);
    // The single size reported is the other file's, so neither cancelled request reported a size,
    // and none reported a failure.
    QCOMPARE(sizes.first().at(0).toString(), http.url(QStringLiteral("/data/c/other.bin")));
    QCOMPARE(failed.size(), 0);

    // After a release nothing starts.
    transfers.release();
    transfers.getRemoteFileSize(url);
    // Checked at once, without waiting: the request after release never creates a reply.
    QVERIFY(transfers.findChildren<QNetworkReply*>().isEmpty());
}

void TestHttpTransfers::stalledTransfersGiveUp()
{
    HttpTransfers transfers(later());
    transfers.start();
    // A 300 ms stall limit makes both silent requests give up well inside the 20-second waits.
    transfers.setStallTimeout(300);
    LoopbackHttpServer::Route route;
    route.silent = true; // never answers
    http.setRoute("/data/d/never.bin", route);
    QSignalSpy sizeFailures(&transfers, &HttpTransfers::remoteFileSizeFailed);
    QSignalSpy failed(&transfers, &HttpTransfers::fileDownloadFailed);
    const QString url = http.url(QStringLiteral("/data/d/never.bin"));
    transfers.getRemoteFileSize(url);
    transfers.downloadFile(url, -1);
    QTRY_COMPARE_WITH_TIMEOUT(sizeFailures.size(), 1, 20000);
    QCOMPARE(sizeFailures.first().at(0).toString(), url);
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 20000);
    QCOMPARE(int(failed.first().at(1).value<Network::DownloadFailure>()), int(Network::Stalled));
    QTRY_VERIFY(transfers.findChildren<QNetworkReply*>().isEmpty());
    // After the replies are gone, each request has still reported exactly one failure.
    QCOMPARE(sizeFailures.size(), 1);
    QCOMPARE(failed.size(), 1);
}

QTEST_GUILESS_MAIN(TestHttpTransfers)
#include "tst_httptransfers.moc"
