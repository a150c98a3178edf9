// The phone-call watcher against answers of any size: a configuration answer or a calls list
// past its cap (one that never ends, one that decodes to gigabytes, well-formed JSON that is
// merely too long) is cut off there and counts as failed, and the watcher goes on as after
// any failure.

#include "Business/Core.h"
#include "Business/PhoneCallHelper.h"
#include "Business/UIHelper.h"
#include "support/ConsoleSession.h"
#include "support/SignalRecorder.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QtTest>

Q_DECLARE_METATYPE(LoopbackHttpServer::Route)

namespace {
using Answer = LoopbackHttpServer::Route;

Answer json(const QByteArray& body)
{
    Answer a;
    a.body = body;
    a.contentType = "application/json";
    return a;
}

// A JSON object with the members given, padded inside a string member to size bytes.
QByteArray padded(const QByteArray& members, qint64 size)
{
    const QByteArray head = "{" + members + ",\"pad\":\"";
    return head + QByteArray(int(qMax<qint64>(0, size - head.size() - 2)), 'x') + "\"}";
}
} // namespace

class TestPhoneReplies : public QObject
{
    Q_OBJECT

    LoopbackHttpServer http;
    ConsoleSession session;
    SignalRecorder rec;
    PhoneCallHelper* phone = nullptr;
    QList<Answer> configAnswers; // the configuration service's next answers; 503 when none
    QList<Answer> callsAnswers;  // the back end's next answers; an empty list when none
    int configRequests = 0;
    int configTakenAt = -1; // the request that took the last scripted configuration answer

    QByteArray backend() const
    {
        return "\"backend\":\"127.0.0.1:" + QByteArray::number(http.serverPort()) + "\"";
    }

private slots:
    void initTestCase()
    {
        http.setAnswer([this](const LoopbackHttpServer::Request& request) {
            const QString target = QString::fromLatin1(request.path);
            if (target.startsWith(QStringLiteral("/nx/rc-config"))) {
                ++configRequests;
                if (configAnswers.isEmpty()) {
                    Answer unavailable;
                    unavailable.status = 503;
                    return unavailable;
                }
                configTakenAt = configRequests;
                return configAnswers.takeFirst();
            }
            if (target.startsWith(QStringLiteral("/calls/list/")))
                return callsAnswers.isEmpty() ? json("{\"status\":\"OK\",\"calls\":[]}")
                                              : callsAnswers.takeFirst();
            Answer missing;
            missing.status = 404;
            return missing;
        });
        QVERIFY(http.start());
        qputenv("VANTORELL_CONFIG_SERVICE", http.baseUrl().toUtf8());
        QVERIFY(session.start());
        phone = Core::phone();
        // Before its first request, 3 seconds after it was built.
        phone->setConfigRetryDelay(50);
        phone->setPollInterval(50);
        phone->setBackOffLimit(50);
        QVERIFY(ConsoleSession::setLogin(QStringLiteral("op")));
        rec.record(Core::ui(), &UIHelper::openVisitorTabByCall, QStringLiteral("open"));
        rec.record(Core::ui(), &UIHelper::closeVisitorTabIfNotUsed, QStringLiteral("close"));
        QTRY_VERIFY_WITH_TIMEOUT(configRequests > 0, 20000);
    }

    void cleanupTestCase() { session.stop(); }

    void oversizedConfigurationFails_data()
    {
        QTest::addColumn<Answer>("answer");
        Answer endless = json(QByteArray());
        endless.generatedSize = qint64(1) << 40; // more than anything holds
        endless.contentLength = false;
        QTest::newRow("a body that never ends") << endless;

        Answer bomb = json(QByteArray());
        bomb.generatedSize = qint64(2) << 30; // 2 GiB once decoded, a few MB on the wire
        bomb.gzip = true;
        QTest::newRow("a small gzip body that decodes to gigabytes") << bomb;

        QTest::newRow("well-formed, past the cap")
            << json(padded(backend(), PhoneCallHelper::maxConfigBytes + 1));
        Answer chunked = json(padded(backend(), PhoneCallHelper::maxConfigBytes + 1));
        chunked.chunked = true;
        QTest::newRow("well-formed, past the cap, in chunks") << chunked;
    }
    void oversizedConfigurationFails()
    {
        QFETCH(Answer, answer);
        configAnswers = {answer};
        // Taken, and then asked for again: it failed. An answer that was read would have
        // configured the watcher, which would then never ask again.
        QTRY_VERIFY_WITH_TIMEOUT(configAnswers.isEmpty(), 10000);
        const int taken = configTakenAt;
        QTRY_VERIFY_WITH_TIMEOUT(configRequests > taken, 10000);
    }

    void configurationAtTheCapIsRead()
    {
        configAnswers = {json(padded(backend(), PhoneCallHelper::maxConfigBytes))};
        QVERIFY(session.signIn());
        phone->setEnabled(true);
        // The back end the answer names is asked for its calls.
        callsAnswers = {json(padded("\"status\":\"OK\",\"calls\":[{\"vid\":111,\"visitorPhone\":\"+7 1\","
                                    "\"time\":\"2026-12-15T08:00:00\"}]",
                                    PhoneCallHelper::maxCallsBytes))};
        QTRY_COMPARE_WITH_TIMEOUT(rec.lines(), QStringList{QStringLiteral("open 111 +7 1")}, 10000);
    }

    void oversizedCallsListFails()
    {
        // Past the cap: the call it lists is not opened, and its absence does not close 111;
        // the next list is read as usual.
        callsAnswers = {
            json(padded("\"status\":\"OK\",\"calls\":[{\"vid\":222,\"visitorPhone\":\"+7 2\","
                        "\"time\":\"2026-12-15T08:00:00\"}]",
                        PhoneCallHelper::maxCallsBytes + 1)),
            json("{\"status\":\"OK\",\"calls\":[{\"vid\":111,\"visitorPhone\":\"+7 1\","
                 "\"time\":\"2026-12-15T08:00:00\"},{\"vid\":333,\"visitorPhone\":\"+7 3\","
                 "\"time\":\"2026-12-15T08:00:00\"}]}"),
        };
        QTRY_COMPARE_WITH_TIMEOUT(rec.lines().size(), 2, 10000);
        QCOMPARE(rec.lines(), QStringList({"open 111 +7 1", "open 333 +7 3"}));
        phone->setEnabled(false);
    }
};

QTEST_MAIN(TestPhoneReplies)
#include "tst_phonereplies.moc"
