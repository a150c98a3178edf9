// The demo's stand-in with its simulated visitors: a session signed in with a plain library
// client keeps getting the visitors' messages, round after round, with a short period.

#include "Network/Endpoints.h"
#include "support/FreePort.h"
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
};

QTEST_MAIN(TestStandIn)
#include "tst_standin.moc"
