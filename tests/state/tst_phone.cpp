// The phone-call watcher against a loopback HTTP server that plays both the configuration
// service and the phone back end, with the polling switch set by the test and the session
// signed in to the stand-in of the chat service only when the test says so.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/PhoneCallHelper.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/SignalRecorder.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QtTest>

namespace {
using Answer = LoopbackHttpServer::Route;

Answer answer(int status, const QByteArray& body)
{
    Answer a;
    a.status = status;
    a.body = body;
    a.contentType = "application/json";
    return a;
}

QByteArray calls(const QList<QPair<QString, QString>>& entries, const QByteArray& status = "OK")
{
    QByteArray body = "{\"status\":\"" + status + "\",\"calls\":[";
    for (int i = 0; i < entries.size(); ++i) {
        if (i)
            body += ',';
        body += "{\"vid\":" + entries.at(i).first.toUtf8() + ",\"visitorPhone\":\"+7 900 " +
                QByteArray::number(i) + "\",\"time\":\"" + entries.at(i).second.toUtf8() + "\"}";
    }
    return body + "]}";
}
} // namespace

class TestPhone : public QObject
{
    Q_OBJECT

    std::unique_ptr<DebugCapture> debug;
    LoopbackHttpServer http;
    ConsoleSession session;
    SignalRecorder rec;
    QList<Answer> script; // the back end's answers in turn; the last one repeats
    PhoneCallHelper* phone = nullptr;

    QStringList targets() const
    {
        QStringList result;
        for (const LoopbackHttpServer::Request& r : http.requests)
            result << QString::fromLatin1(r.path);
        return result;
    }
    int callRequests() const
    {
        int n = 0;
        for (const QString& t : targets())
            n += t.startsWith(QStringLiteral("/calls/list/"));
        return n;
    }
private slots:
    void initTestCase()
    {
        debug = std::make_unique<DebugCapture>();
        http.setAnswer([this](const LoopbackHttpServer::Request& request) {
            const QString target = QString::fromLatin1(request.path);
            if (target.startsWith(QStringLiteral("/nx/rc-config")))
                return answer(200,
                              "{\"backend\":\"127.0.0.1:" + QByteArray::number(http.serverPort()) + "\"}");
            if (target.startsWith(QStringLiteral("/calls/list/"))) {
                if (script.size() > 1)
                    return script.takeFirst();
                return script.value(0, answer(200, calls({})));
            }
            return answer(404, "");
        });
        QVERIFY(http.start());
        qputenv("VANTORELL_CONFIG_SERVICE", http.baseUrl().toUtf8());
        ConsoleSession::prepareApplication();
        Settings::language.setValue(QStringLiteral("en"));

        // Signed out until the calls are polled: the operator "op1" signs in then.
        QVERIFY(
            session.start({{QStringLiteral("op1"), QStringLiteral("Pw-op1-4Lq!"), QStringLiteral("One")}}));
        // Before the watcher's first request, 3 seconds after it was built; a login that must
        // be encoded in the addresses.
        QVERIFY(ConsoleSession::setLogin(QStringLiteral("op 1")));
        phone = Core::phone();
        QVERIFY(phone->thread() != QThread::currentThread());
        // Checks come quickly, so that a short wait sees many of them, and the back-off after
        // the refused list is short enough to see the answer after it.
        phone->setPollInterval(20);
        phone->setBackOffLimit(100);
        // rec.lines() reads "open <vid> <phone>" and "close <vid>", in arrival order.
        rec.record(Core::ui(), &UIHelper::openVisitorTabByCall, QStringLiteral("open"));
        rec.record(Core::ui(), &UIHelper::closeVisitorTabIfNotUsed, QStringLiteral("close"));
    }

    void cleanupTestCase() { session.stop(); }

    void configurationRequestAndTheSwitchOff()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!http.requests.isEmpty(), 20000);
        QCOMPARE(targets().first(), QStringLiteral("/nx/rc-config?lang=en&operator=op%201"));
        // Configured, but nothing in the console sets the switch: no calls list is asked for.
        // (The calls go to the back end the answer names, with the login in the path: see
        // callsOpenAndCloseTabs, whose first calls request is the first after sign-in.)
        QTest::qWait(200); // the switched-off watcher looks every 100 ms
        QCOMPARE(http.requests.size(), 1);
    }

    void notConnectedAsksNothing()
    {
        QVERIFY(!Core::network()->isConnected());
        phone->setEnabled(true);
        QTest::qWait(200); // ten looks for the session
        QCOMPARE(callRequests(), 0);
    }

    void callsOpenAndCloseTabs()
    {
        const QString t1 = QStringLiteral("2026-12-15T08:00:00");
        const QString t2 = QStringLiteral("2026-12-15T09:30:00");
        script = {
            answer(200, calls({{"123456", t1}, {"123456789012", t1}})), // two new calls
            answer(200, calls({{"123456", t1}, {"123456789012", t1}})), // the same calls again
            answer(200, calls({{"123456789012", t1}})),                 // 123456 has hung up
            answer(200, calls({{"123456", t1}, {"123456789012", t1}})), // its old entry once more
            answer(200, calls({{"123456", t2}, {"123456789012", t1}})), // it calls again, later
            answer(200, calls({{"123456", t2}}, "BUSY")),               // the back end cannot serve now
            answer(200, calls({{"123456", t2}, {"123456789012", t1}})), // as before it
        };
        QVERIFY(session.signIn(QStringLiteral("op1")));
        // Nothing was asked for while switched off or signed out.
        QCOMPARE(callRequests(), 0);

        // The sixth answer ("BUSY") backs off for seconds to minutes; it is handled when the
        // watcher says so on the debug stream, after every earlier answer.
        QTRY_VERIFY_WITH_TIMEOUT(DebugCapture::lines().contains(QStringLiteral("NOT_AVAILABLE")), 60000);
        // The answer after "BUSY" (the same calls as before it) is handled when the next list
        // is asked for: the next request is sent only once an answer is done with.
        QTRY_VERIFY_WITH_TIMEOUT(callRequests() >= 8, 20000);
        QTRY_COMPARE(rec.lines().size(), 4);
        QCOMPARE(targets().last(), QStringLiteral("/calls/list/op%201"));
        QCOMPARE(rec.lines(), QStringList({
                                  "open 123456 +7 900 0",       // two new calls, ids as plain digits
                                  "open 123456789012 +7 900 1", //
                                  "close 123456",               // hung up: closed once
                                  "open 123456 +7 900 0",       // only the later call opens again
                              }));
        // A status other than "OK" changed nothing: cleared maps would have opened both tabs
        // again on the answer after it, dropped ones would have closed them.
        phone->setEnabled(false);
    }
};

QTEST_MAIN(TestPhone)
#include "tst_phone.moc"
