// The phone-call watcher against a loopback HTTP server that plays both the configuration
// service and the phone back end, with the polling switch set by the test.

#include "Business/Core.h"
#include "Business/PhoneCallHelper.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "state/StateTestSupport.h"

#include <QMutex>
#include <QtTest>

using StateTest::HttpAnswer;

class CallRecorder : public QObject
{
    Q_OBJECT
public:
    QStringList events; // "open <vid> <phone>" and "close <vid>", in arrival order
public slots:
    void open(QString vid, QString phone)
    {
        events << QStringLiteral("open ") + vid + QLatin1Char(' ') + phone;
    }
    void close(QString vid) { events << QStringLiteral("close ") + vid; }
};

namespace {
QMutex debugMutex;
QStringList debugStream;
QtMessageHandler previousHandler = nullptr;

void recordDebug(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker locker(&debugMutex);
        debugStream << message;
    }
    previousHandler(type, context, message);
}

QStringList debugLines()
{
    QMutexLocker locker(&debugMutex);
    return debugStream;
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

class tst_Phone : public QObject
{
    Q_OBJECT

    StateTest::HttpServer* http = nullptr;
    CallRecorder rec;
    QList<HttpAnswer> script; // the back end's answers in turn; the last one repeats
    PhoneCallHelper* phone = nullptr;

    int callRequests() const
    {
        int n = 0;
        for (const QString& t : http->targets)
            n += t.startsWith(QStringLiteral("/calls/list/"));
        return n;
    }
private slots:
    void initTestCase()
    {
        previousHandler = qInstallMessageHandler(recordDebug);
        http = new StateTest::HttpServer([this](const QString& target) -> HttpAnswer {
            if (target.startsWith(QStringLiteral("/nx/rc-config"))) {
                return {200, "{\"backend\":\"127.0.0.1:" + QByteArray::number(http->port()) + "\"}"};
            }
            if (target.startsWith(QStringLiteral("/calls/list/"))) {
                if (script.size() > 1)
                    return script.takeFirst();
                return script.value(0, HttpAnswer{200, calls({})});
            }
            return {404, ""};
        });
        QVERIFY(http->start());
        qputenv("VANTORELL_CONFIG_SERVICE", http->base().toUtf8());
        StateTest::prepareApplication();
        Settings::language.setValue(QStringLiteral("en"));

        Core::initialize();
        // Before the watcher's first request, 3 seconds after it was built.
        QVERIFY(StateTest::setLogin(QStringLiteral("op 1")));
        phone = Core::phone();
        QVERIFY(phone->thread() != QThread::currentThread());
        connect(Core::ui(), SIGNAL(openVisitorTabByCall(QString, QString)), &rec,
                SLOT(open(QString, QString)));
        connect(Core::ui(), SIGNAL(closeVisitorTabIfNotUsed(QString)), &rec, SLOT(close(QString)));
    }

    void cleanupTestCase()
    {
        Core::stopWorkers();
        delete http;
    }

    void configurationRequestAndTheSwitchOff()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!http->targets.isEmpty(), 20000);
        QCOMPARE(http->targets.first(), QStringLiteral("/nx/rc-config?lang=en&operator=op%201"));
        // Configured, but nothing in the console sets the switch: no calls list is asked for.
        QTest::qWait(1500);
        QCOMPARE(http->targets.size(), 1);
        QVERIFY(!phone->isEnabled());
        QCOMPARE(phone->backendHost(), QStringLiteral("127.0.0.1:") + QString::number(http->port()));
        QCOMPARE(phone->callsAddress(),
                 QStringLiteral("http://127.0.0.1:%1/calls/list/op%201").arg(http->port()));
    }

    void notConnectedAsksNothing()
    {
        phone->simulateConnection(0);
        phone->setEnabled(true);
        QTest::qWait(1500);
        QCOMPARE(callRequests(), 0);
    }

    void callsOpenAndCloseTabs()
    {
        const QString t1 = QStringLiteral("2026-12-15T08:00:00");
        const QString t2 = QStringLiteral("2026-12-15T09:30:00");
        script = {
            {200, calls({{"123456", t1}, {"123456789012", t1}})}, // two new calls
            {200, calls({{"123456", t1}, {"123456789012", t1}})}, // the same calls again
            {200, calls({{"123456789012", t1}})},                 // 123456 has hung up
            {200, calls({{"123456", t1}, {"123456789012", t1}})}, // its old entry once more
            {200, calls({{"123456", t2}, {"123456789012", t1}})}, // it calls again, later
            {200, calls({{"123456", t2}}, "BUSY")},               // the back end cannot serve now
        };
        phone->simulateConnection(1);

        // The sixth answer ("BUSY") backs off for seconds to minutes; it is handled when the
        // watcher says so on the debug stream, after every earlier answer.
        QTRY_VERIFY_WITH_TIMEOUT(debugLines().contains(QStringLiteral("NOT_AVAILABLE")), 60000);
        QTRY_COMPARE(rec.events.size(), 4);
        QCOMPARE(http->targets.last(), QStringLiteral("/calls/list/op%201"));
        QCOMPARE(callRequests(), 6);
        QCOMPARE(rec.events, QStringList({
                                 "open 123456 +7 900 0",       // two new calls, ids as plain digits
                                 "open 123456789012 +7 900 1", //
                                 "close 123456",               // hung up: closed once
                                 "open 123456 +7 900 0",       // only the later call opens again
                             }));
        QTest::qWait(500);              // a cleared map would now close both tabs
        QCOMPARE(rec.events.size(), 4); // a status other than "OK" changes nothing
    }
};

QTEST_MAIN(tst_Phone)
#include "tst_phone.moc"
