// The phone-call watcher against a back end that accepts its requests and never answers:
// each request is given up after the watcher's bounded wait (shortened here) and the
// watcher carries on.

#include "Business/Core.h"
#include "Business/PhoneCallHelper.h"
#include "state/StateTestSupport.h"

#include <QtTest>

using StateTest::HttpAnswer;

class tst_PhoneTimeout : public QObject
{
    Q_OBJECT

    StateTest::HttpServer* http = nullptr;
    PhoneCallHelper* phone = nullptr;
    int configRequests = 0;
    int callsRequests = 0;

private slots:
    void initTestCase()
    {
        http = new StateTest::HttpServer([this](const QString& target) -> HttpAnswer {
            if (target.startsWith(QStringLiteral("/nx/rc-config"))) {
                if (++configRequests == 1)
                    return {0, {}}; // accepted, never answered
                return {200, "{\"backend\":\"127.0.0.1:" + QByteArray::number(http->port()) + "\"}"};
            }
            if (target.startsWith(QStringLiteral("/calls/list/"))) {
                ++callsRequests;
                return {0, {}};
            }
            return {404, ""};
        });
        QVERIFY(http->start());
        qputenv("VANTORELL_CONFIG_SERVICE", http->base().toUtf8());
        StateTest::prepareApplication();

        Core::initialize();
        phone = Core::phone();
        // Before its first request, 3 seconds after it was built.
        phone->setRequestTimeout(1000);
        QVERIFY(StateTest::setLogin(QStringLiteral("op")));
    }

    void cleanupTestCase()
    {
        Core::stopWorkers();
        delete http;
    }

    void configurationNeverAnsweredIsRetried()
    {
        QTRY_COMPARE_WITH_TIMEOUT(configRequests, 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(http->abandoned, 1, 10000); // given up, not waited on for ever
        QVERIFY(phone->backendHost().isEmpty());
        // A failed configuration is asked for again 30 seconds later, and this time answered.
        QTRY_COMPARE_WITH_TIMEOUT(configRequests, 2, 45000);
        QTRY_COMPARE_WITH_TIMEOUT(phone->backendHost(), QStringLiteral("127.0.0.1:%1").arg(http->port()),
                                  10000);
    }

    void callsListNeverAnsweredIsGivenUp()
    {
        phone->simulateConnection(1);
        phone->setEnabled(true);
        QTRY_COMPARE_WITH_TIMEOUT(callsRequests, 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(http->abandoned, 2, 10000);
        phone->setEnabled(false);
    }
};

QTEST_MAIN(tst_PhoneTimeout)
#include "tst_phonetimeout.moc"
