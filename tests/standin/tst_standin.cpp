// The demo's stand-in with its simulated visitors: a session signed in with a plain library
// client keeps getting the visitors' messages, round after round, with a short period; the
// console's network service, polling the visitor list, finds it changed at every poll. A
// client that sends a stanza nested deeper than the library's parser survives loses only its
// own stream.

#include "Base/Endpoints.h"
#include "support/FreePort.h"
#include "support/ProtocolSession.h"
#include "tools/standin/DemoVisitors.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QDomElement>
#include <QHostAddress>
#include <QtTest>

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppMessage.h>
#include <QXmppOutgoingClient.h>

#include <memory>

namespace {
// A plain library client signed in to the stand-in on port as login (whose password is the
// login), without TLS and without reconnecting.
std::unique_ptr<QXmppClient> signedIn(quint16 port, const QString& login)
{
    auto client = std::make_unique<QXmppClient>();
    QXmppConfiguration config;
    config.setHost(QStringLiteral("127.0.0.1"));
    config.setPort(port);
    config.setDomain(Endpoints::chatDomain());
    config.setUser(login);
    config.setPassword(login);
    config.setResource(QStringLiteral("Vantorell"));
    config.setStreamSecurityMode(QXmppConfiguration::TLSDisabled);
    config.setAutoReconnectionEnabled(false);
    client->connectToServer(config);
    if (!QTest::qWaitFor([&client] { return client->isConnected(); }, 20000))
        qWarning("no session for %s", qPrintable(login));
    return client;
}

// A message to `to` nested depth levels deep, the message counting 1.
QByteArray deepMessage(const QString& to, int depth)
{
    const int levels = depth - 1;
    return "<message type='chat' to='" + to.toUtf8() + "'><body>deep</body>" +
           QByteArray("<a>").repeated(levels) + QByteArray("</a>").repeated(levels) + "</message>";
}
} // namespace

class TestStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qputenv("VANTORELL_CHAT_DOMAIN", "vantorell.test"); }

    void deepStanzaEndsOnlyItsStream_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("refused");
        QTest::newRow("at the bound") << 100 << false;
        QTest::newRow("one level beyond") << 101 << true;
        QTest::newRow("20,000 levels") << 20000 << true;
        QTest::newRow("50,000 levels") << 50000 << true;
    }

    void deepStanzaEndsOnlyItsStream()
    {
        QFETCH(int, depth);
        QFETCH(bool, refused);
        qRegisterMetaType<QXmppClient::Error>();
        StandInServer server;
        for (const char* login : {"demo", "bob"})
            server.scenario().addOperator(QLatin1String(login), QLatin1String(login), QLatin1String(login));
        const quint16 port = freeLoopbackPort();
        QVERIFY(server.listen(QHostAddress::LocalHost, port));
        QStringList serverGot, bystanderGot;
        connect(&server.scenario(), &ServiceScenario::messageReceived, this, [&](const QDomElement& m) {
            serverGot << m.firstChildElement(QStringLiteral("body")).text();
        });
        auto bystander = signedIn(port, QStringLiteral("bob"));
        auto sender = signedIn(port, QStringLiteral("demo"));
        QVERIFY(bystander->isConnected() && sender->isConnected());
        connect(bystander.get(), &QXmppClient::messageReceived, this,
                [&](const QXmppMessage& m) { bystanderGot << m.body(); });
        QSignalSpy senderErrors(sender.get(), &QXmppClient::error);

        const QString bob = QStringLiteral("bob@") + Endpoints::chatDomain() + QStringLiteral("/Vantorell");
        auto* stream = sender->findChild<QXmppOutgoingClient*>();
        QVERIFY(stream && stream->sendData(deepMessage(Endpoints::chatDomain(), depth)));
        if (refused) {
            // The sender's stream ends with the server's word why; nothing of it was read.
            QTRY_VERIFY_WITH_TIMEOUT(!senderErrors.isEmpty(), 20000);
            QCOMPARE(senderErrors.first().at(0).value<QXmppClient::Error>(), QXmppClient::XmppStreamError);
            QTRY_VERIFY_WITH_TIMEOUT(!sender->isConnected(), 20000);
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(serverGot, QStringList{"deep"}, 20000);
        }
        // The server goes on: a new sign-in is read, and the other session still gets messages.
        auto again = signedIn(port, QStringLiteral("demo"));
        QVERIFY(again->isConnected());
        again->sendMessage(Endpoints::chatDomain(), QStringLiteral("after"));
        QTRY_VERIFY_WITH_TIMEOUT(serverGot.contains(QStringLiteral("after")), 20000);
        QCOMPARE(serverGot.contains(QStringLiteral("deep")), !refused);
        QXmppMessage toBystander(QStringLiteral("v1@visitor.") + Endpoints::chatDomain(), bob,
                                 QStringLiteral("still here"));
        QVERIFY(server.sendStanza(toBystander));
        QTRY_COMPARE_WITH_TIMEOUT(bystanderGot, QStringList{"still here"}, 20000);
        for (QXmppClient* client : {bystander.get(), sender.get(), again.get()})
            client->disconnectFromServer();
    }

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
            // Three moves of the sites before the next poll.
            QTRY_VERIFY_WITH_TIMEOUT(session.standIn->scenario().revision >= revision + 3, 20000);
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
