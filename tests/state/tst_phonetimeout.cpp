// The phone-call watcher against a back end that accepts its requests and never answers:
// each request is given up after the watcher's bounded wait (shortened here) and the
// watcher carries on.

#include "Business/Core.h"
#include "Business/PhoneCallHelper.h"
#include "support/ConsoleSession.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QtTest>

class TestPhoneTimeout : public QObject
{
    Q_OBJECT

    LoopbackHttpServer http;
    ConsoleSession session;
    PhoneCallHelper* phone = nullptr;
    int configRequests = 0;
    int callsRequests = 0;

private slots:
    void initTestCase()
    {
        http.setAnswer([this](const LoopbackHttpServer::Request& request) {
            const QString target = QString::fromLatin1(request.path);
            LoopbackHttpServer::Route route;
            route.contentType = "application/json";
            if (target.startsWith(QStringLiteral("/nx/rc-config"))) {
                if (++configRequests == 1)
                    route.silent = true; // accepted, never answered
                else
                    route.body = "{\"backend\":\"127.0.0.1:" + QByteArray::number(http.serverPort()) + "\"}";
            } else if (target.startsWith(QStringLiteral("/calls/list/"))) {
                ++callsRequests;
                route.silent = true;
            } else {
                route.status = 404;
            }
            return route;
        });
        QVERIFY(http.start());
        qputenv("VANTORELL_CONFIG_SERVICE", http.baseUrl().toUtf8());

        QVERIFY(session.start());
        phone = Core::phone();
        // Before its first request, 3 seconds after it was built.
        phone->setRequestTimeout(1000);
        phone->setConfigRetryDelay(500);
        QVERIFY(ConsoleSession::setLogin(QStringLiteral("op")));
    }

    void cleanupTestCase() { session.stop(); }

    void configurationNeverAnsweredIsRetried()
    {
        QTRY_COMPARE_WITH_TIMEOUT(configRequests, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(http.abandoned(), 1, 10000); // given up, not waited on for ever
        // A failed configuration is asked for again after the retry delay (shortened here), and
        // this time answered (the calls then go to the back end it names:
        // callsListNeverAnsweredIsGivenUp).
        QTRY_COMPARE_WITH_TIMEOUT(configRequests, 2, 10000);
    }

    void callsListNeverAnsweredIsGivenUp()
    {
        QVERIFY(session.signIn());
        phone->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(callsRequests, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(http.abandoned(), 2, 10000);
        phone->setEnabled(false);
    }
};

QTEST_MAIN(TestPhoneTimeout)
#include "tst_phonetimeout.moc"
