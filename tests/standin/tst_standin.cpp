// The demo's stand-in with its simulated visitors: a session signed in with a plain library
// client keeps getting the visitors' messages, round after round, with a short period; and the
// console's network service, polling the visitor list, finds it changed at every poll.

#include "Network/Endpoints.h"
#include "support/FreePort.h"
#include "support/ProtocolSession.h"
#include "tools/standin/DemoVisitors.h"
#include "tools/standin/StandInServer.h"

#include <QHostAddress>
#include <QtTest>

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppMessage.h>

class TestStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("VANTORELL_CHAT_DOMAIN", "vantorell.test"); }

    void demoVisitorsKeepTalking()
    {
        StandInServer server;
        server.scenario().addOperator(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("Demo"));
        const quint16 port = freeLoopbackPort();
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        addDemoVisitors(server, 100);

        QXmppClient client;
        QStringList senders;
        QStringList bodies;
        connect(&client, &QXmppClient::messageReceived, this, [&](const QXmppMessage& message) {
            senders << message.from();
            bodies << message.body();
        });
        QXmppConfiguration config;
        config.setHost(QStringLiteral("127.0.0.1"));
        config.setPort(port);
        config.setDomain(Endpoints::chatDomain());
        config.setUser(QStringLiteral("demo"));
        config.setPassword(QStringLiteral("demo"));
        config.setResource(QStringLiteral("Vantorell"));
        config.setStreamSecurityMode(QXmppConfiguration::TLSDisabled);
        config.setAutoReconnectionEnabled(false);
        client.connectToServer(config);
        QTRY_VERIFY_WITH_TIMEOUT(client.isAuthenticated(), 20000);

        // Two messages a round (the typing preview and the message); five rounds at least.
        QTRY_VERIFY_WITH_TIMEOUT(senders.size() >= 10, 20000);
        const QString visitor =
            QStringLiteral("demo1@visitor.") + Endpoints::chatDomain() + QStringLiteral("/web");
        for (int i = 0; i < senders.size(); ++i) {
            QCOMPARE(senders.at(i), visitor);
            QVERIFY2(bodies.at(i).startsWith(QStringLiteral("Do you ship to Kazan?")),
                     qPrintable(bodies.at(i)));
        }
        QVERIFY(client.isAuthenticated());
        client.disconnectFromServer();
    }

    // Polled as the visitor updater does (each time from the last revision), a few moves
    // apart: every poll brings changed visitors or arrivals and departures, and over the
    // rounds visitors arrive, leave and move between the chatting, browsing and busy groups.
    void demoVisitorsComeAndGo()
    {
        qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>"); // as the core registers it
        ProtocolSession session;
        QVERIFY(session.startServer());
        QVERIFY(session.signIn());
        addDemoVisitors(*session.standIn, 0, nullptr, 100);

        // The list as the visitor store keeps it: each visitor's group, for those online.
        QMap<QString, QString> groups;
        const auto groupOf = [](const Visitor* v) {
            if (v->state != QLatin1String("chat"))
                return QStringLiteral("browsing");
            return v->currentOperator.isEmpty() ? QStringLiteral("chatting") : QStringLiteral("busy");
        };
        QMap<QString, QSet<QString>> seenIn; // the groups each visitor was seen in
        QSet<QString> arrived, left;
        qlonglong revision = 0;
        QStringList ids;
        for (int poll = 0; poll < 12; ++poll) {
            const int before = session.recorder->differences.size();
            emit session.network->sendVisitorListDiff(QString::number(revision));
            QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), before + 1, 20000);
            const ProtocolRecorder::Difference& d = session.recorder->differences.last();
            QMap<QString, QString> now;
            for (const QString& id : d.ids)
                now.insert(id, groups.value(id));
            for (const Visitor* v : d.visitors) {
                if (now.contains(v->id))
                    now.insert(v->id, groupOf(v));
            }
            if (poll > 0) {
                QVERIFY2(d.revision > revision, qPrintable(QString::number(poll)));
                QVERIFY2(!d.visitors.isEmpty() || d.ids != ids,
                         qPrintable(QStringLiteral("poll %1 changed nothing").arg(poll)));
                for (const QString& id : now.keys())
                    if (!groups.contains(id))
                        arrived << id;
                for (const QString& id : groups.keys())
                    if (!now.contains(id))
                        left << id;
            }
            for (auto it = now.cbegin(); it != now.cend(); ++it)
                seenIn[it.key()] << it.value();
            groups = now;
            revision = d.revision;
            ids = d.ids;
            QTest::qWait(350); // three or four moves
        }
        QVERIFY(!arrived.isEmpty());
        QVERIFY(!left.isEmpty());
        int moved = 0;
        for (const QSet<QString>& in : qAsConst(seenIn))
            moved += in.size() > 1;
        QVERIFY2(moved >= 2, qPrintable(QString::number(moved)));
        QVERIFY(seenIn.value(QStringLiteral("demo8")).contains(QStringLiteral("busy")));
        // The visitors the demo's other scenes rely on stay where they are.
        for (const char* id : {"demo1", "demo3", "demo4", "demo5", "demo6", "demo7"})
            QCOMPARE(seenIn.value(QString::fromLatin1(id)).size(), 1);
    }
};

QTEST_MAIN(TestStandIn)
#include "tst_standin.moc"
