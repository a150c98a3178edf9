#include "Base/Diagnostics.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"
#include "Business/Platform/SoundPlayer.h"
#include "Business/UIHelper.h"
#include "Desktop/Platform/FeedAutoUpdater.h"
#include "Desktop/Platform/NotificationCenter.h"
#include "support/FreePort.h"
#include "support/NotificationsStandIn.h"
#include "support/PrivateBus.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QSignalSpy>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns the update checker's notice, found among the top-level message boxes by object name, or
// null when none is open, which is what the rows without news expect.
QMessageBox* updateNotice()
{
    for (QMessageBox* box : TestWidgets::topLevels<QMessageBox>(true)) {
        if (box->objectName() == QLatin1String("UpdateNotice"))
            return box;
    }
    return nullptr;
}

// Streams playing on the sound server, or -1 when there is no sound server.
int sinkInputs()
{
    QProcess p;
    p.start(QStringLiteral("pactl"),
            {QStringLiteral("list"), QStringLiteral("short"), QStringLiteral("sink-inputs")});
    // A missing pactl, a wait longer than 10 s or a failing exit status all read as "no sound
    // server", which the sound tests turn into a skip.
    if (!p.waitForFinished(10000) || p.exitCode() != 0)
        return -1;
    // pactl prints one line per stream, each ending in a line feed: "a\nb\n" splits into three
    // pieces, so 3 - 1 = 2 streams; empty output splits into one empty piece and gives 0.
    return p.readAllStandardOutput().split('\n').count() - 1;
}

// Watches the sound server until a sound has started and ended again (20 s at most) and
// returns the most streams seen at once; 0 when nothing started.
int mostStreamsWhilePlaying()
{
    int most = 0;
    QElapsedTimer t;
    t.start();
    // Polls every 20 ms and stops once a stream has been seen and the count has dropped back to
    // zero, so a short sound ends the wait well before 20 s; a -1 from sinkInputs never raises
    // most above 0.
    while (t.elapsed() < 20000) {
        const int n = sinkInputs();
        most = qMax(most, n);
        if (most > 0 && n == 0)
            break;
        QTest::qWait(20);
    }
    return most;
}

// The service's word that a notification has gone from the screen, as the console hears it.
class ClosedNotices : public QObject
{
    Q_OBJECT
public:
    QList<uint> ids;
    // Subscribes on the session bus to the notification service's NotificationClosed signal and
    // returns whether the subscription was made; each closed id is appended to ids in the order it
    // arrives.
    bool listen()
    {
        return QDBusConnection::sessionBus().connect(
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"), this,
            SLOT(closed(uint, uint)));
    }
public slots:
    void closed(uint id, uint) { ids << id; }
};

// Builds an appcast-style RSS feed with one item per version, in the order given, with each
// version in the enclosure's sparkle:version attribute, so the newest version need not be the last
// item.
QByteArray appcast(const QStringList& versions)
{
    QByteArray items;
    for (const QString& v : versions)
        items += "<item><title>Vantorell " + v.toUtf8() +
                 "</title><enclosure url=\"https://www.example.org/v.dmg\" sparkle:version=\"" + v.toUtf8() +
                 "\" type=\"application/octet-stream\"/></item>";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
           "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\">"
           "<channel><title>Vantorell</title>" +
           items + "</channel></rss>";
}
} // namespace

class TestPlatform : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void notificationReachesTheService_data();
    void notificationReachesTheService();
    void notificationWithoutServiceStaysQuiet();
    void notificationsOfTabsCoalesce();
    void soundPlaysWithoutBlocking();
    void soundDisabledPlaysNothing();
    void missingSoundFilePlaysNothing();
    void aBurstOfSoundsPlaysAFewAtOnce();
    void compareVersions_data();
    void compareVersions();
    void newestVersion_data();
    void newestVersion();
    void updateCheck_data();
    void updateCheck();
    void cleanupTestCase();

private:
    // Holds the issued certificate files for as long as the test object lives, because both
    // servers keep using them.
    QTemporaryDir certificates;
    // Uses a certificate from the authority this process trusts, while untrusted uses one from the
    // authority it does not.
    std::unique_ptr<LoopbackHttpServer> trusted;
    std::unique_ptr<LoopbackHttpServer> untrusted;
    // Records each notification call it receives in calls; tests stop and restart it to simulate
    // an absent service.
    NotificationsStandIn standIn;
};

void TestPlatform::initTestCase()
{
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    // The update check compares feeds against this version, so 1.2.0 counts as newer, 1.0.0 as the
    // same and 0.9.5 as older.
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));

    // A test authority and a loopback certificate signed by it, plus a self-signed one that
    // nobody trusts.
    // A test authority that this process trusts, as a deployment's would be, and one it
    // does not: their certificates for 127.0.0.1 make a trusted and an untrusted server.
    TestAuthority authority(certificates.path(), QStringLiteral("platform"));
    TestAuthority stranger(certificates.path(), QStringLiteral("stranger"));
    QVERIFY2(authority.issue(QStringLiteral("127.0.0.1"), QStringLiteral("server")),
             qPrintable(authority.errorString()));
    QVERIFY2(stranger.issue(QStringLiteral("127.0.0.1"), QStringLiteral("self")),
             qPrintable(stranger.errorString()));
    // Only the first authority is trusted, so fetching from the untrusted server fails the
    // certificate check.
    authority.trustInThisProcess();

    trusted = std::make_unique<LoopbackHttpServer>();
    trusted->setCertificate(authority.certificate(QStringLiteral("server")),
                            authority.key(QStringLiteral("server")));
    untrusted = std::make_unique<LoopbackHttpServer>();
    untrusted->setCertificate(stranger.certificate(QStringLiteral("self")),
                              stranger.key(QStringLiteral("self")));
    QVERIFY(trusted->start());
    QVERIFY(untrusted->start());
    QVERIFY(standIn.start());
}

void TestPlatform::cleanup()
{
    // Deleting a null pointer does nothing, so tests that opened no notice pass through here too;
    // clearing calls lets each test count from zero.
    delete updateNotice();
    standIn.calls.clear();
    Settings::enableSounds.remove();
}

void TestPlatform::notificationReachesTheService_data()
{
    QTest::addColumn<QStringList>("capabilities");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expectedBody");
    QTest::newRow("plain service") << QStringList{"body"} << QStringLiteral("Hello <b>there</b> & bye")
                                   << QStringLiteral("Hello <b>there</b> & bye");
    QTest::newRow("markup service gets the text escaped")
        << QStringList{"body", "body-markup"} << QStringLiteral("Hello <b>there</b> & bye")
        << QStringLiteral("Hello &lt;b&gt;there&lt;/b&gt; &amp; bye");
    QTest::newRow("non-Latin text") << QStringList{"body"} << QStringLiteral("Здравствуйте")
                                    << QStringLiteral("Здравствуйте");
}

void TestPlatform::notificationReachesTheService()
{
    QFETCH(QStringList, capabilities);
    QFETCH(QString, text);
    QFETCH(QString, expectedBody);
    // The advertised capabilities decide the body: with body-markup the text arrives HTML-escaped,
    // as the second row expects, and otherwise it arrives as written.
    standIn.capabilities = capabilities;
    NotificationCenter::instance()->showNotification(QStringLiteral("Anna <Visitor>"), text);
    QCOMPARE(standIn.calls.size(), 0); // nothing waited for on the calling thread
    // Polls for up to 10 s for the single call, which is delivered in the background.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), 1, 10000);
    const NotificationsStandIn::Call call = standIn.calls.first();
    QCOMPARE(call.summary, QStringLiteral("Anna <Visitor>"));
    QCOMPARE(call.body, expectedBody);
    QCOMPARE(call.appName, QStringLiteral("Vantorell Desktop Application"));
    // -1 leaves the expiry to the notification server, which is the notification protocol's
    // meaning for that value.
    QCOMPARE(call.timeout, -1);
}

void TestPlatform::notificationWithoutServiceStaysQuiet()
{
    standIn.stop();
    NotificationCenter::instance()->showNotification(QStringLiteral("Anna"), QStringLiteral("unheard"));
    // The failed call is answered by the bus itself; once a later call to the bus has been
    // answered, the first one has been too.
    QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusPendingCallWatcher watcher(QDBusConnection::sessionBus().asyncCall(ping));
    QSignalSpy answered(&watcher, &QDBusPendingCallWatcher::finished);
    QVERIFY(answered.wait(10000));
    // Delivers any queued reply to the failed call before the empty list is checked.
    QCoreApplication::processEvents();
    QVERIFY(standIn.calls.isEmpty());
    QVERIFY(standIn.start());
    // And the service is used again once it is back.
    NotificationCenter::instance()->showNotification(QStringLiteral("Anna"), QStringLiteral("heard"));
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), 1, 10000);
    QCOMPARE(standIn.calls.first().body, QStringLiteral("heard"));
}

void TestPlatform::soundPlaysWithoutBlocking()
{
    // pactl missing or failing means no sound server, so the test skips instead of failing.
    if (sinkInputs() < 0)
        QSKIP("no sound server (run inside tests/support/session.sh)");
    // Waits for streams left over from earlier sounds to end, so the counts below see only this
    // test's sound.
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
    // Checked first so that a missing sound file shows up here rather than as a timeout further
    // down.
    QVERIFY(QFile::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/Incoming.wav")));
    UIHelper ui;
    ui.playSound();
    // It plays after playSound has returned, then ends and lets the stream go.
    QTRY_VERIFY_WITH_TIMEOUT(sinkInputs() >= 1, 20000);
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
}

void TestPlatform::soundDisabledPlaysNothing()
{
    if (sinkInputs() < 0)
        QSKIP("no sound server (run inside tests/support/session.sh)");
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
    UIHelper ui;
    Settings::enableSounds.setValue(false);
    ui.playSound();
    // A sound that is played right after lasts about a second; had the disabled call played
    // as well, both would be on the server together.
    Settings::enableSounds.setValue(true);
    ui.playSound();
    // The largest number of streams seen at once: 1 means only the enabled call played, and 2
    // would mean the disabled call played as well.
    const int most = mostStreamsWhilePlaying();
    QVERIFY(most > 0); // the sound started
    QCOMPARE(most, 1);
}

void TestPlatform::missingSoundFilePlaysNothing()
{
    if (sinkInputs() < 0)
        QSKIP("no sound server (run inside tests/support/session.sh)");
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
    // First a path that does not exist, then, below, a file that holds text instead of audio.
    SoundPlayer().play("/nonexistent/Incoming.wav");
    // Kept as local 8-bit bytes because play() takes a C string; the same bytes name the file
    // written below, so both refer to one file.
    const QByteArray notSound = QDir::current().absoluteFilePath(QStringLiteral("noise.wav")).toLocal8Bit();
    QFile junk(QString::fromLocal8Bit(notSound));
    QVERIFY(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a sound");
    junk.close();
    SoundPlayer().play(notSound.constData());
    // Neither starts a stream: a real sound played afterwards is the only one.
    UIHelper().playSound();
    const int most = mostStreamsWhilePlaying();
    QVERIFY(most > 0); // the sound started
    QCOMPARE(most, 1);
}

void TestPlatform::notificationsOfTabsCoalesce()
{
    NotificationCenter* center = NotificationCenter::instance();
    // A burst of one tab: one popup, updated in place with the newest text.
    for (int i = 0; i < 300; ++i)
        center->showNotification(QStringLiteral("Anna"), QStringLiteral("message %1").arg(i),
                                 QStringLiteral("a"));
    // Waits until the last call carries the newest text, "message 299"; all 300 share the key "a",
    // so they may be merged into a few calls.
    QTRY_VERIFY_WITH_TIMEOUT(
        !standIn.calls.isEmpty() && standIn.calls.last().body == QLatin1String("message 299"), 10000);
    QVERIFY(standIn.settle()); // nothing more comes
    const QList<NotificationsStandIn::Call> anna = standIn.calls;
    // At most three calls for 300 notifications: the first opens the popup and any later call
    // replaces it.
    QVERIFY2(anna.size() <= 3, qPrintable(QString::number(anna.size())));
    // replacesId 0 asks the service for a new popup; every later call in the burst must name the
    // first call's id instead.
    QCOMPARE(anna.first().replacesId, 0u);
    QCOMPARE(anna.first().body, QStringLiteral("message 0"));
    for (const NotificationsStandIn::Call& call : anna) {
        QCOMPARE(call.summary, QStringLiteral("Anna"));
        if (&call != &anna.first())
            QCOMPARE(call.replacesId, anna.first().id); // the one on the screen, updated
    }

    // Another tab while it is on the screen: the same popup tells of both.
    center->showNotification(QStringLiteral("Boris"), QStringLiteral("hello"), QStringLiteral("b"));
    // Boris's key "b" differs from Anna's, yet the popup is shared, and its summary becomes a
    // count once two visitors are involved.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.last().summary, QStringLiteral("New messages"), 10000);
    // (Its words in full come from the catalogues, which this test does not load.)
    QVERIFY2(standIn.calls.last().body.startsWith(QLatin1String("301 new message")) &&
                 standIn.calls.last().body.contains(QLatin1String("from 2 visitor")),
             qPrintable(standIn.calls.last().body));
    // Still updates the same popup rather than opening a new one.
    QCOMPARE(standIn.calls.last().replacesId, anna.first().id);

    // Dismissed: the next one is a popup of its own, of its tab alone.
    ClosedNotices closed;
    QVERIFY(closed.listen());
    QVERIFY(standIn.close(anna.first().id));
    // Waits until the signal has been heard exactly once, and for that id.
    QTRY_COMPARE_WITH_TIMEOUT(closed.ids, QList<uint>{anna.first().id}, 10000);
    QVERIFY(standIn.dismiss(anna.first().id)); // and the console has heard it
    // Number of calls so far; the checks below count on from here.
    const int before = standIn.calls.size();
    center->showNotification(QStringLiteral("Boris"), QStringLiteral("after the close"), QStringLiteral("b"));
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), before + 1, 10000);
    QCOMPARE(standIn.calls.last().summary, QStringLiteral("Boris"));
    QCOMPARE(standIn.calls.last().body, QStringLiteral("after the close"));
    // 0 again: the replaced popup has been closed, so this call opens a new one.
    QCOMPARE(standIn.calls.last().replacesId, 0u);
    QVERIFY(standIn.calls.last().id != anna.first().id);

    // Without a key nothing is replaced.
    center->showNotification(QStringLiteral("Carl"), QStringLiteral("one"));
    center->showNotification(QStringLiteral("Carl"), QStringLiteral("two"));
    // Boris's call sits at index before, so Carl's two calls are at before + 1 and before + 2, and
    // neither replaces anything.
    QTRY_COMPARE_WITH_TIMEOUT(standIn.calls.size(), before + 3, 10000);
    QCOMPARE(standIn.calls.at(before + 1).replacesId, 0u);
    QCOMPARE(standIn.calls.at(before + 2).replacesId, 0u);
}

void TestPlatform::aBurstOfSoundsPlaysAFewAtOnce()
{
    if (sinkInputs() < 0)
        QSKIP("no sound server (run inside tests/support/session.sh)");
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
    UIHelper ui;
    // Fifty calls in a row with no wait between them.
    for (int i = 0; i < 50; ++i)
        ui.playSound();
    const int most = mostStreamsWhilePlaying();
    QVERIFY(most > 0); // the sound started
    // However many sounds are requested at once, no more than three streams may play together.
    QVERIFY2(most <= 3, qPrintable(QString::number(most)));
    // Once they have ended, the next sound plays again.
    QTRY_COMPARE_WITH_TIMEOUT(sinkInputs(), 0, 20000);
    ui.playSound();
    // Exactly one stream: once the burst is over, new sounds get through again.
    QCOMPARE(mostStreamsWhilePlaying(), 1);
}

void TestPlatform::compareVersions_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("sign");
    // Parts are compared as numbers, so 10 beats 9 even though "1.10" sorts before "1.9" as text.
    QTest::newRow("numeric, not text") << "1.10.0"
                                       << "1.9.0" << 1;
    QTest::newRow("equal") << "1.0.0"
                           << "1.0.0" << 0;
    QTest::newRow("missing parts are zero") << "1.0"
                                            << "1.0.0" << 0;
    QTest::newRow("longer is newer") << "1.0.0.1"
                                     << "1.0" << 1;
    QTest::newRow("older") << "0.9.9"
                           << "1.0.0" << -1;
    // Strings that are not versions, the empty one included, rank below any valid version.
    QTest::newRow("invalid below valid") << "1.x"
                                         << "0.1" << -1;
    QTest::newRow("empty below valid") << ""
                                       << "0.1" << -1;
}

void TestPlatform::compareVersions()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, sign);
    const int r = FeedAutoUpdater::compareVersions(a, b);
    // Only the sign is compared: (r > 0) - (r < 0) maps any positive result to 1 and any negative
    // one to -1.
    QCOMPARE((r > 0) - (r < 0), sign);
    const int back = FeedAutoUpdater::compareVersions(b, a);
    // Swapping the arguments must flip the sign, which every row checks.
    QCOMPARE((back > 0) - (back < 0), -sign);
}

void TestPlatform::newestVersion_data()
{
    QTest::addColumn<QByteArray>("feed");
    QTest::addColumn<QString>("newest");
    // The items are out of order, so 1.10.2 has to win over 1.9.7 by numeric comparison, not by
    // position.
    QTest::newRow("appcast enclosures") << appcast({"0.9.0", "1.10.2", "1.9.7"}) << "1.10.2";
    QTest::newRow("version elements")
        << QByteArray("<rss xmlns:s='urn:x'><channel><item><s:version>2.1</s:version>"
                      "</item><item><s:version>2.0.5</s:version></item></channel></rss>")
        << "2.1";
    QTest::newRow("version attribute on the item")
        << QByteArray("<feed><item version='3.0.1'/><item version='3.0'/></feed>") << "3.0.1";
    QTest::newRow("items without a valid version are skipped")
        << QByteArray(
               "<rss><channel><item><enclosure version='beta'/></item><item version='1.2'/></channel></rss>")
        << "1.2";
    // Within one item the enclosure's version counts even when the item's other versions are
    // larger: 1.5 beats both 9 and 7.
    QTest::newRow("enclosure first, then element")
        << QByteArray("<rss><channel><item version='9'><enclosure version='1.5'/><version>7</version></item>"
                      "</channel></rss>")
        << "1.5";
    // An empty string means no version was found, whether the feed has no items or cannot be read
    // at all.
    QTest::newRow("no items") << QByteArray("<rss><channel><title>x</title></channel></rss>") << "";
    QTest::newRow("not well-formed") << QByteArray("<rss><channel><item version='5.0'>") << "";
    QTest::newRow("not XML") << QByteArray("{\"version\": \"5.0\"}") << "";
    QTest::newRow("empty") << QByteArray() << "";
}

void TestPlatform::newestVersion()
{
    QFETCH(QByteArray, feed);
    QFETCH(QString, newest);
    QCOMPARE(FeedAutoUpdater::newestVersion(feed), newest);
}

void TestPlatform::updateCheck_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("told");
    QTest::addColumn<QByteArray>("logged");
    // told says whether checkFinished reports news and a notice opens; logged is a piece of text
    // that the log line naming the feed must contain, and an empty value means the log is not
    // checked.
    QTest::newRow("newer") << "trusted" << appcast({"0.9.0", "1.2.0"}) << true << QByteArray();
    QTest::newRow("same") << "trusted" << appcast({"0.9.0", "1.0.0"}) << false << QByteArray();
    QTest::newRow("older") << "trusted" << appcast({"0.9.5"}) << false << QByteArray();
    QTest::newRow("malformed") << "trusted" << QByteArray("<rss><channel><item sparkle:version=") << false
                               << QByteArray("Update check: malformed feed");
    // Well-formed, and its last item names a version far ahead: never read that far.
    QByteArray huge = appcast({"0.9.0"});
    // Puts 7,200,000 spaces before a last item naming 77.0, so a check that stops at its size
    // limit must report a malformed feed rather than news.
    huge.insert(huge.indexOf("</channel>"),
                QByteArray(7200000, ' ') + "<item><enclosure sparkle:version=\"77.0\"/></item>");
    QTest::newRow("larger than the cap")
        << "trusted" << huge << false << QByteArray("Update check: malformed feed");
    // Few bytes on the wire, the same 7 MB once inflated.
    QTest::newRow("larger than the cap, compressed")
        << "deflated" << huge << false << QByteArray("Update check: malformed feed");
    // No route is set for this path; only the log prefix is checked, because the error text comes
    // from elsewhere.
    QTest::newRow("missing on the server")
        << "missing" << QByteArray() << false << QByteArray("Update check: ");
    QTest::newRow("unreachable") << "unreachable" << QByteArray() << false << QByteArray("Update check: ");
    QTest::newRow("untrusted certificate")
        << "untrusted" << appcast({"5.0"}) << false << QByteArray("Update check: ");
    QTest::newRow("plain http refused")
        << "http" << appcast({"5.0"}) << false
        << QByteArray("Update check: the feed address is not an https address");
}

void TestPlatform::updateCheck()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, body);
    QFETCH(bool, told);
    QFETCH(QByteArray, logged);

    // Spaces in the data tag become dashes, so the row "plain http refused" gets the path
    // /plain-http-refused/updates/mac.xml.
    const QString path = QStringLiteral("/%1/updates/mac.xml")
                             .arg(QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // Each row has a path of its own: what an earlier row served is never found here.
    LoopbackHttpServer::Route feedRoute;
    feedRoute.body = body;
    feedRoute.contentType = "application/rss+xml";
    QString feed;
    if (kind == QLatin1String("deflated")) {
        // qCompress puts four bytes of uncompressed length ahead of the zlib data; dropping them
        // leaves a stream that a client can inflate under Content-Encoding: deflate.
        feedRoute.body = qCompress(body, 9).mid(4); // the zlib stream without Qt's length
        feedRoute.contentEncoding = "deflate";
        trusted->setRoute(path.toUtf8(), feedRoute);
        feed = trusted->url(path);
    } else if (kind == QLatin1String("trusted")) {
        trusted->setRoute(path.toUtf8(), feedRoute);
        feed = trusted->url(path);
    } else if (kind == QLatin1String("missing")) {
        feed = trusted->url(path);
    } else if (kind == QLatin1String("untrusted")) {
        untrusted->setRoute(path.toUtf8(), feedRoute);
        feed = untrusted->url(path);
    } else if (kind == QLatin1String("http")) {
        trusted->setRoute(path.toUtf8(), feedRoute);
        // Same trusted server and route, but the address says plain http, which the updater must
        // refuse without connecting.
        feed = trusted->url(path).replace(QLatin1String("https:"), QLatin1String("http:"));
    } else {
        // A free loopback port with nothing listening on it, so the connection fails.
        feed = QStringLiteral("https://127.0.0.1:%1%2").arg(freeLoopbackPort()).arg(path);
    }
    // Requests both servers have seen so far; the http row must leave this sum unchanged.
    const int requestsBefore = trusted->requests.size() + untrusted->requests.size();

    FeedAutoUpdater updater(feed);
    QSignalSpy finished(&updater, &FeedAutoUpdater::checkFinished);
    updater.checkForUpdates();
    // Zero right after the call, because the result arrives by signal, up to 40 s later.
    QCOMPARE(finished.count(), 0); // the check runs in the background
    QVERIFY(finished.wait(40000));
    QCOMPARE(finished.count(), 1);
    // The signal's first argument says whether a newer version was reported.
    QCOMPARE(finished.first().first().toBool(), told);

    QMessageBox* notice = updateNotice();
    QCOMPARE(notice != nullptr, told);
    if (notice) {
        QVERIFY(!notice->isModal());
        // Only the "newer" row reaches this point: the notice names the offered 1.2.0 and the
        // running 1.0.0.
        QVERIFY(notice->text().contains(QLatin1String("1.2.0")));
        QVERIFY(notice->text().contains(QLatin1String("1.0.0")));
    }
    if (kind == QLatin1String("http"))
        QCOMPARE(trusted->requests.size() + untrusted->requests.size(), requestsBefore); // never asked
    if (!logged.isEmpty()) {
        // Writes a marker line and waits until it appears in the log file, so the lines written
        // before it are in the file too.
        Diagnostics::Log(QStringLiteral("after %1").arg(QTest::currentDataTag()));
        QTRY_VERIFY_WITH_TIMEOUT(
            TestFiles::fileLog().contains("after " + QByteArray(QTest::currentDataTag())), 10000);
        // The row's own line: it names the feed.
        QByteArray line;
        // When several lines name the feed, the last one is kept.
        for (const QByteArray& l : TestFiles::fileLog().split('\n')) {
            if (l.contains(feed.toUtf8()))
                line = l;
        }
        QVERIFY2(line.contains(logged), line.constData());
    }
}

void TestPlatform::cleanupTestCase()
{
    standIn.stop();
    // Waits for all worker threads before the application object is destroyed.
    WorkerThread::joinAll();
}

int main(int argc, char** argv)
{
    PrivateBus bus; // before the application object, which may reach the bus
    // Without the private bus the run ends with status 1 before any test starts.
    if (!bus.ok) {
        fprintf(stderr, "cannot start a private session bus\n");
        return 1;
    }
    QApplication app(argc, argv);
    TestPlatform test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_platform.moc"
