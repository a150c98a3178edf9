// The network service's XMPP session against a real prosody server on loopback: TLS with
// a certificate for the production chat domain from an authority made here, SASL, the echo
// of the operator's presence, conflicts, restarts and connection failures.

#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"
#include "Network/QuickResponse.h"
#include "Network/Xmpp/XmppStreamGuard.h"
#include "Network/XmppLogMask.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"
#include "support/Xml.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

#include <QXmppClient.h>
#include <QXmppClientExtension.h>
#include <QXmppConfiguration.h>
#include <QXmppElement.h>
#include <QXmppIq.h>
#include <QXmppPresence.h>

#include <memory>

using namespace NetworkTest;

namespace {
const QString loopback = QStringLiteral("127.0.0.1");
const QString firstLogin = QStringLiteral("nettest-op1");
const QString firstPassword = QStringLiteral("Pw-op1-q7Zx!k");
const QString secondLogin = QStringLiteral("nettest-op2");
const QString secondPassword = QStringLiteral("Pw-op2-m4Rv#t");
const int signInTimeout = 20000;

// The objects the service owns (its client and everything below it), counted where they live.
int objectsOnNetworkThread(Network* network)
{
    int count = 0;
    QMetaObject::invokeMethod(
        network, [network, &count] { count = network->findChildren<QObject*>().size(); },
        Qt::BlockingQueuedConnection);
    return count;
}

// A plain library client in the test's thread, for a second session on the same server.
std::unique_ptr<QXmppClient> otherClient(const QString& login, const QString& password,
                                         const QString& resource, int port)
{
    auto client = std::make_unique<QXmppClient>();
    // Without stream management, like the console: otherwise the server hands what such a
    // client left unacknowledged at its end to the account's next session.
    client->insertExtension(0, new XmppStreamGuard);
    QXmppConfiguration config;
    config.setDomain(Endpoints::chatDomain());
    config.setHost(loopback);
    config.setPort(port);
    config.setUser(login);
    config.setPassword(password);
    config.setResource(resource);
    config.setAutoReconnectionEnabled(false);
    config.setIgnoreSslErrors(false);
    client->connectToServer(config);
    return client;
}

// The answers a peer's client gets to its iq queries, as text by id.
class IqAnswers : public QXmppClientExtension
{
public:
    QMap<QString, QString> byId;

    bool handleStanza(const QDomElement& element) override
    {
        const QString type = element.attribute(QStringLiteral("type"));
        if (element.tagName() == QLatin1String("iq") &&
            (type == QLatin1String("result") || type == QLatin1String("error"))) {
            QString text;
            QTextStream stream(&text);
            element.save(stream, 0);
            byId.insert(element.attribute(QStringLiteral("id")), text);
        }
        return false;
    }
};
} // namespace

// Exposes the connection count of the service's signals, to check how requests are wired.
class InspectedNetwork : public Network
{
public:
    using QObject::receivers;
};

class TestNetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signInReachesOnlineThroughEcho();
    void secondLoginWhileConnectingIsIgnored();
    void setStateWhileOnlineSendsPresence_data();
    void setStateWhileOnlineSendsPresence();
    void setStateWhileOfflineSignsIn();
    void offlineThenLoginKeepsDesiredState();
    void presenceOfOtherResourceOrAccountChangesNothing();
    void otherAccountsLearnNothing_data();
    void otherAccountsLearnNothing();
    void wrongPasswordEndsSignIn();
    void sameResourceElsewhereLogsOut();
    void untrustedCertificateFailsConnection();
    void unreachableServer_data();
    void unreachableServer();
    void restartedServerComesBack_data();
    void restartedServerComesBack();
    void restartsWithStreamManagement();
    void cancelLoginAnswersOnCallerThread();
    void invalidCharactersNeverReachTheWire_data();
    void invalidCharactersNeverReachTheWire();
    void requestsRunOnNetworkThread();
    void passwordInSecretServiceOnly();
    void loginFieldsAreWholeAcrossThreads();
    void joiningItsThreadReleasesTheService();

private:
    void signInAndWaitOnline(const QString& login = firstLogin, const QString& password = firstPassword);

    QTemporaryDir certificates;
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<TestAuthority> stranger;
    std::unique_ptr<ProsodyServer> prosody;
    std::unique_ptr<ProsodyServer> untrusted;
    Network* network = nullptr;
    std::unique_ptr<NetworkRelay> relay;
};

void TestNetwork::initTestCase()
{
    DebugCapture::install();
    QVERIFY(certificates.isValid());
    // Only the first authority is trusted, and only in this process.
    authority = chatAuthority(certificates.path(), QStringLiteral("trusted"));
    QVERIFY(authority);
    stranger = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("stranger"));
    QVERIFY2(stranger->issue(Endpoints::chatDomain(), QStringLiteral("stranger-chat")),
             qPrintable(stranger->errorString()));

    const QList<ProsodyServer::Account> accounts = {{firstLogin, firstPassword},
                                                    {secondLogin, secondPassword}};
    prosody = std::make_unique<ProsodyServer>(Endpoints::chatDomain(),
                                              authority->certificateFile(QStringLiteral("chat")),
                                              authority->keyFile(QStringLiteral("chat")), accounts);
    // Stream management on, as prosody and most servers have it.
    prosody->addModules({QStringLiteral("smacks")});
    QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
    untrusted = std::make_unique<ProsodyServer>(Endpoints::chatDomain(),
                                                stranger->certificateFile(QStringLiteral("stranger-chat")),
                                                stranger->keyFile(QStringLiteral("stranger-chat")), accounts);
    QVERIFY2(untrusted->start(), qPrintable(untrusted->errorString()));
}

void TestNetwork::init()
{
    DebugCapture::clear();
    QVERIFY(makeRelayedNetwork(network, relay));
}

void TestNetwork::cleanup()
{
    deleteRelayedNetwork(network, relay);
    if (QTest::currentTestFailed() && prosody)
        qWarning().noquote() << "prosody log (tail):" << prosody->log().right(4000);
}

void TestNetwork::cleanupTestCase()
{
    prosody.reset();
    untrusted.reset();
    WorkerThread::joinAll();
}

void TestNetwork::signInAndWaitOnline(const QString& login, const QString& password)
{
    NetworkTest::signInAndWaitOnline(network, login, password, loopback, prosody->port());
}

void TestNetwork::signInReachesOnlineThroughEcho()
{
    QSignalSpy connectingChanges(relay.get(), &NetworkRelay::connectingStatusChanged);
    signIn(network, firstLogin, firstPassword, loopback, prosody->port());
    QTRY_VERIFY(network->isConnecting());
    QVERIFY(!network->isConnected());
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
    QVERIFY(network->isConnected());
    QVERIFY(!connectingChanges.isEmpty());
    QCOMPARE(connectingChanges.first().first().toBool(), true);

    // The state came from the server's echo of the presence from the own resource.
    const QString ownResource =
        firstLogin + QLatin1Char('@') + Endpoints::chatDomain() + QStringLiteral("/Vantorell");
    QTRY_VERIFY(relay->hasLine(true, QString(), {QStringLiteral("<presence"), ownResource}));

    // The login is kept for the next start.
    QCOMPARE(Settings::user.value(), firstLogin);
}

void TestNetwork::secondLoginWhileConnectingIsIgnored()
{
    setLoginFields(network, firstLogin, firstPassword, loopback, prosody->port());
    emit network->login();
    emit network->login();
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
    QTRY_VERIFY(DebugCapture::contains(QStringLiteral("already connecting...")));
    int connects = 0;
    for (const auto& entry : DebugCapture::entries())
        connects += entry.text.contains(QLatin1String("connectToServer")) ? 1 : 0;
    QCOMPARE(connects, 1);
}

void TestNetwork::setStateWhileOnlineSendsPresence_data()
{
    QTest::addColumn<int>("requested");
    QTest::addColumn<QString>("show");
    QTest::newRow("away") << int(Network::Away) << QStringLiteral("<show>away</show>");
    QTest::newRow("2nd line") << int(Network::Dnd) << QStringLiteral("<show>dnd</show>");
}

void TestNetwork::setStateWhileOnlineSendsPresence()
{
    QFETCH(int, requested);
    QFETCH(QString, show);
    signInAndWaitOnline();
    emit network->setState(Network::OnlineState(requested));
    QTRY_COMPARE_WITH_TIMEOUT(int(network->state()), requested, 10000);
    QTRY_VERIFY(relay->hasLine(false, QStringLiteral("<presence"), {show}));
    QTRY_VERIFY(relay->hasLine(true, QString(), {QStringLiteral("<presence"), show}));

    // Back to online: a presence without show.
    emit network->setState(Network::Online);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, 10000);
}

void TestNetwork::setStateWhileOfflineSignsIn()
{
    setLoginFields(network, firstLogin, firstPassword, loopback, prosody->port());
    QVERIFY(!network->isConnecting());
    emit network->setState(Network::Dnd);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Dnd, signInTimeout);
    QVERIFY(DebugCapture::contains(QStringLiteral("_reconnect")));
    QTRY_VERIFY(relay->hasLine(false, QStringLiteral("<presence"), {QStringLiteral("<show>dnd</show>")}));
}

void TestNetwork::offlineThenLoginKeepsDesiredState()
{
    signInAndWaitOnline();
    emit network->setState(Network::Away);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);

    emit network->setState(Network::Offline);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Offline, 10000);
    QVERIFY(!network->isConnecting());
    QVERIFY(!network->isConnected());

    emit network->login();
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, signInTimeout);
}

void TestNetwork::presenceOfOtherResourceOrAccountChangesNothing()
{
    signInAndWaitOnline();
    const QString bare = firstLogin + QLatin1Char('@') + Endpoints::chatDomain();

    // The same account on another resource: the server tells every resource of it.
    auto sameAccount = otherClient(firstLogin, firstPassword, QStringLiteral("Elsewhere"), prosody->port());
    QSignalSpy sameConnected(sameAccount.get(), &QXmppClient::connected);
    QVERIFY(sameConnected.wait(signInTimeout));
    QXmppPresence busy(QXmppPresence::Available);
    busy.setAvailableStatusType(QXmppPresence::DND);
    sameAccount->setClientPresence(busy);
    QTRY_VERIFY_WITH_TIMEOUT(relay->anyLineContains(bare + QStringLiteral("/Elsewhere")), 10000);

    // Another operator's console (same resource, other account), presence directed at ours.
    auto otherAccount =
        otherClient(secondLogin, secondPassword, QStringLiteral("Vantorell"), prosody->port());
    QSignalSpy otherConnected(otherAccount.get(), &QXmppClient::connected);
    QVERIFY(otherConnected.wait(signInTimeout));
    QXmppPresence away(QXmppPresence::Available);
    away.setAvailableStatusType(QXmppPresence::Away);
    away.setTo(bare + QStringLiteral("/Vantorell"));
    otherAccount->sendPacket(away);
    QTRY_VERIFY_WITH_TIMEOUT(relay->anyLineContains(secondLogin + QLatin1Char('@')), 10000);

    syncWithNetworkThread(network);
    QCOMPARE(network->state(), Network::Online);
    QVERIFY(network->isConnected());
}

void TestNetwork::otherAccountsLearnNothing_data()
{
    QTest::addColumn<QString>("query"); // the child of the iq get
    QTest::addColumn<bool>("answered");
    QTest::newRow("software version") << "<query xmlns='jabber:iq:version'/>" << false;
    QTest::newRow("entity time") << "<time xmlns='urn:xmpp:time'/>" << false;
    QTest::newRow("service discovery") << "<query xmlns='http://jabber.org/protocol/disco#info'/>" << false;
    // What tells nothing is still answered.
    QTest::newRow("ping") << "<ping xmlns='urn:xmpp:ping'/>" << true;
}

// Another operator's account asks the console's full address what it runs, on which system
// and in which time zone: the answer is the one for a query the console does not know.
void TestNetwork::otherAccountsLearnNothing()
{
    QFETCH(QString, query);
    QFETCH(bool, answered);
    signInAndWaitOnline();
    const QString resource = QStringLiteral("asker-") + QString::number(qHash(QTest::currentDataTag()));
    auto peer = otherClient(secondLogin, secondPassword, resource, prosody->port());
    auto* answers = new IqAnswers;
    peer->insertExtension(0, answers);
    QSignalSpy peerConnected(peer.get(), &QXmppClient::connected);
    QVERIFY(peerConnected.wait(signInTimeout));

    QXmppIq ask(QXmppIq::Get);
    ask.setTo(ownAddress(firstLogin));
    ask.setExtensions({QXmppElement(TestXml::dom(query))});
    QVERIFY(peer->sendPacket(ask));
    QTRY_VERIFY_WITH_TIMEOUT(answers->byId.contains(ask.id()), signInTimeout);
    const QString answer = answers->byId.value(ask.id());
    const QDomElement reply = TestXml::dom(answer);
    QCOMPARE(reply.attribute(QStringLiteral("type")),
             answered ? QStringLiteral("result") : QStringLiteral("error"));
    if (!answered) {
        const QDomElement error = reply.firstChildElement(QStringLiteral("error"));
        QCOMPARE(error.attribute(QStringLiteral("type")), QStringLiteral("cancel"));
        QVERIFY2(!error.firstChildElement(QStringLiteral("feature-not-implemented")).isNull(),
                 qPrintable(answer));
        QVERIFY(error.nextSiblingElement().isNull()); // nothing of the query comes back
    }
    for (const QString& told : {QSysInfo::prettyProductName(), QStringLiteral("<os"), QStringLiteral("tzo"),
                                QStringLiteral("identity"), QCoreApplication::applicationName()})
        QVERIFY2(!answer.contains(told), qPrintable(answer));

    QSignalSpy peerGone(peer.get(), &QXmppClient::disconnected);
    peer->disconnectFromServer();
    QVERIFY(peerGone.wait(signInTimeout));
}

void TestNetwork::wrongPasswordEndsSignIn()
{
    // Signed in before: that password is the saved one.
    signInAndWaitOnline();
    QTRY_COMPARE_WITH_TIMEOUT(savedPassword(network, firstLogin), firstPassword, 15000);
    emit network->goOffline();
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnecting() && network->state() == Network::Offline, 10000);

    QSignalSpy errors(relay.get(), &NetworkRelay::XmppError);
    signIn(network, firstLogin, QStringLiteral("not-the-password"), loopback, prosody->port());
    QVERIFY(errors.wait(signInTimeout));
    QCOMPARE(errors.first().first().toInt(), 10); // not-authorized
    QVERIFY(!network->isConnecting());
    QCOMPARE(network->state(), Network::Offline);
    // The mistyped password never replaced the saved one: the next start has the one that
    // works.
    QCOMPARE(savedPassword(network, firstLogin), firstPassword);
    deleteNetwork(network);
    QVERIFY(makeRelayedNetwork(network, relay));
    QCOMPARE(network->loginFields().password, firstPassword);

    // The next sign-in connects at once.
    DebugCapture::clear();
    signInAndWaitOnline();
    QVERIFY(!DebugCapture::contains(QStringLiteral("already connecting...")));
}

void TestNetwork::sameResourceElsewhereLogsOut()
{
    signInAndWaitOnline();
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);

    auto intruder = otherClient(firstLogin, firstPassword, QStringLiteral("Vantorell"), prosody->port());
    QVERIFY(xmppErrors.wait(signInTimeout));
    QCOMPARE(xmppErrors.first().first().toInt(), 1); // conflict

    // The client logged out as a sign-out would.
    QTRY_VERIFY(relay->hasLine(false, QStringLiteral("<presence"),
                               {QStringLiteral("unavailable"), QStringLiteral("Logged out")}));
    QTRY_VERIFY(!network->isConnecting());
    QTRY_COMPARE(network->state(), Network::Offline);

    // No reconnection follows: the client logged out, and none is due.
    QTRY_VERIFY(isLoggedOut(network));
    QVERIFY(!relay->anyLineContains(QStringLiteral("Reconnecting to server")));
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(!network->isConnecting());
    QCOMPARE(xmppErrors.count(), 1);
    QCOMPARE(socketErrors.count(), 0);
}

void TestNetwork::untrustedCertificateFailsConnection()
{
    QSignalSpy errors(relay.get(), &NetworkRelay::SocketError);
    signIn(network, firstLogin, firstPassword, loopback, untrusted->port());
    QVERIFY(errors.wait(signInTimeout));
    QCOMPARE(errors.first().first().toInt(), int(QAbstractSocket::SslHandshakeFailedError));
    QVERIFY(network->isConnecting()); // the library tries again later
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(!relay->anyLineContains(QStringLiteral("<auth")));
}

void TestNetwork::unreachableServer_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<int>("code");
    QTest::newRow("connection refused")
        << loopback << int(freeLoopbackPort()) << int(QAbstractSocket::ConnectionRefusedError);
    QTest::newRow("host not found") << QStringLiteral("chat.vantorell.invalid") << 443
                                    << int(QAbstractSocket::HostNotFoundError);
}

void TestNetwork::unreachableServer()
{
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(int, code);
    QSignalSpy errors(relay.get(), &NetworkRelay::SocketError);
    signIn(network, firstLogin, firstPassword, host, port);
    QVERIFY(errors.wait(15000));
    QCOMPARE(errors.first().first().toInt(), code);
    QVERIFY(network->isConnecting());
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(!network->isConnected());

    // A sign-in meanwhile is ignored; going offline ends the attempts.
    emit network->login();
    QTRY_VERIFY(DebugCapture::contains(QStringLiteral("already connecting...")));
    emit network->goOffline();
    QTRY_VERIFY(!network->isConnecting());
}

void TestNetwork::restartedServerComesBack_data()
{
    QTest::addColumn<bool>("orderly");
    // Stopped with SIGTERM, prosody first ends every session with the stream error
    // system-shutdown; killed, it just drops them. Either way the session is lost, not ended.
    QTest::newRow("stopped") << true;
    QTest::newRow("killed") << false;
}

void TestNetwork::restartedServerComesBack()
{
    QFETCH(bool, orderly);
    network->setReconnectionDelay(1000);
    signInAndWaitOnline();
    emit network->setState(Network::Away);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    for (int restart = 1; restart <= 3; ++restart) {
        if (orderly)
            prosody->stop();
        else
            prosody->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!network->isConnected(), 10000);
        QCOMPARE(network->state(), Network::Offline);
        QVERIFY(network->isConnecting());
        QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
        // The library's reconnection (shortened here) brings the session back, with the
        // availability the operator had chosen.
        QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 40000);
        QVERIFY(network->isConnected());
        QVERIFY2(xmppErrors.isEmpty(), qPrintable(QStringLiteral("restart %1").arg(restart)));
    }
    QVERIFY(!socketErrors.isEmpty());
    if (orderly)
        QVERIFY(relay->anyLineContains(QStringLiteral("system-shutdown")));
}

void TestNetwork::restartsWithStreamManagement()
{
    // The server offers stream management, as prosody and most servers do. After a restart
    // the old stream is gone; the console must sign in afresh by itself every time (never
    // ask to resume it), with the availability the operator had chosen.
    network->setReconnectionDelay(1000);
    signInAndWaitOnline();
    // The log lines reach the relay queued, and may come in after the state they led to.
    const auto offered = [this] {
        const QString received = relay->joined(true);
        const int features = received.lastIndexOf(QStringLiteral("<stream:features"));
        return features >= 0 && received.indexOf(QStringLiteral("urn:xmpp:sm:3"), features) > features;
    };
    QTRY_VERIFY_WITH_TIMEOUT(offered(), 10000);
    emit network->setState(Network::Away);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);
    const int objects = objectsOnNetworkThread(network);

    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    for (int restart = 1; restart <= 4; ++restart) {
        prosody->kill();
        QTRY_VERIFY_WITH_TIMEOUT(!network->isConnected(), 10000);
        QVERIFY(network->isConnecting());
        QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 60000);
        QVERIFY2(xmppErrors.isEmpty(), qPrintable(QStringLiteral("restart %1").arg(restart)));
        // Nothing piles up from one session to the next.
        QTRY_COMPARE(objectsOnNetworkThread(network), objects);
    }
    QVERIFY(!relay->anyLineContains(QStringLiteral("<resume")));
}

void TestNetwork::invalidCharactersNeverReachTheWire_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // what the peer reads
    const auto row = [](const char* name, const QString& kind, const QString& text, const QString& expected) {
        QTest::newRow(name) << kind << text << expected;
    };
    // Characters an operator may paste that XML 1.0 cannot carry at all.
    row("vertical tab", "message", QStringLiteral("a\vb"), "ab");
    row("bell", "message", QStringLiteral("a\ab"), "ab");
    row("escape", "message", QStringLiteral("a\x1b[0mb"), "a[0mb");
    row("lone high surrogate", "message", QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b"), "ab");
    row("lone low surrogate", "message", QStringLiteral("a") + QChar(0xDC00) + QStringLiteral("b"), "ab");
    row("U+FFFE", "message", QStringLiteral("a") + QChar(0xFFFE) + QStringLiteral("b"), "ab");
    row("U+FFFF", "message", QStringLiteral("a") + QChar(0xFFFF) + QStringLiteral("b"), "ab");
    // What XML carries stays: tab, line breaks, a well-formed pair (U+1F600).
    row("kept", "message", QStringLiteral("t\tl\nr\r") + QString::fromUcs4(U"\U0001F600"),
        QStringLiteral("t\tl\nr\n") + QString::fromUcs4(U"\U0001F600"));
    row("redirect", "redirect", QStringLiteral("take\vcare"), ":r bob takecare");
    row("invitation", "invitation", QStringLiteral("help\a?"), "help?");
    row("desktop command", "command", QStringLiteral("Get\vHistory"), "Get\vHistory");
    row("quick responses saved", "responses", QStringLiteral("bye\v") + QChar(0xDFFF), "");
}

void TestNetwork::invalidCharactersNeverReachTheWire()
{
    QFETCH(QString, kind);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    signInAndWaitOnline();
    // A resource of its own per row, so that nothing meant for an earlier row's peer arrives.
    const QString resource = QStringLiteral("peer-") + QString::number(qHash(QTest::currentDataTag()));
    auto peer = otherClient(secondLogin, secondPassword, resource, prosody->port());
    QSignalSpy peerConnected(peer.get(), &QXmppClient::connected);
    QVERIFY(peerConnected.wait(signInTimeout));
    QStringList bodies;
    connect(peer.get(), &QXmppClient::messageReceived, this,
            [&bodies](const QXmppMessage& m) { bodies << m.body(); });
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    // To the full address: a bare one would reach whatever other sessions the account has.
    const QString to = secondLogin + QLatin1Char('@') + Endpoints::chatDomain() + QLatin1Char('/') + resource;

    if (kind == QLatin1String("message")) {
        emit network->sendMessage(to, text, QStringLiteral("normal"), true, false);
    } else if (kind == QLatin1String("redirect")) {
        emit network->redirectVisitorTo(to, QStringLiteral("bob"), text);
    } else if (kind == QLatin1String("invitation")) {
        emit network->sendInvitation(to, text);
    } else if (kind == QLatin1String("command")) {
        emit network->sendDesktopCommand(to, text, QString());
    } else {
        auto* copy = new QList<QuickResponse*>;
        auto* response = new QuickResponse;
        response->id = QStringLiteral("id\v1");
        response->text = text;
        response->tags = QStringList{text};
        copy->append(response);
        emit network->saveQuickResponses(copy, QStringList{text});
    }
    // The session survives: a plain message after it still arrives.
    emit network->sendMessage(to, QStringLiteral("after"), QStringLiteral("normal"), true, false);
    QTRY_VERIFY_WITH_TIMEOUT(bodies.contains(QStringLiteral("after")), signInTimeout);
    QVERIFY(xmppErrors.isEmpty());
    QVERIFY(network->isConnected());
    if (kind == QLatin1String("responses")) {
        QCOMPARE(bodies, QStringList{"after"});
    } else if (kind == QLatin1String("command")) {
        QCOMPARE(bodies.size(), 2);
        QCOMPARE(QJsonDocument::fromJson(bodies.first().toUtf8()).object().value("type").toString(),
                 expected);
    } else {
        QCOMPARE(bodies, (QStringList{expected, "after"}));
    }
    QSignalSpy peerGone(peer.get(), &QXmppClient::disconnected);
    peer->disconnectFromServer();
    QVERIFY(peerGone.wait(signInTimeout));
}

void TestNetwork::cancelLoginAnswersOnCallerThread()
{
    signIn(network, firstLogin, firstPassword, loopback, prosody->port());
    QTRY_VERIFY(network->isConnecting());

    QSignalSpy direct(network, &Network::XmppError);
    emit network->cancelLogin();
    QCOMPARE(direct.count(), 1);
    QCOMPARE(direct.first().first().toInt(), 0);

    QTRY_VERIFY(!network->isConnecting());
    QTRY_VERIFY(DebugCapture::contains(QStringLiteral("goOffline")));
    for (const auto& entry : DebugCapture::entries()) {
        if (entry.text.contains(QLatin1String("goOffline")))
            QCOMPARE(entry.thread, network->thread());
    }
    QTRY_COMPARE(network->state(), Network::Offline);
}

void TestNetwork::requestsRunOnNetworkThread()
{
    auto* inspected = new InspectedNetwork;
    QVERIFY(QTest::qWaitFor([inspected] { return inspected->isInitialized(); }, 15000));
    QVERIFY(inspected->thread() != QThread::currentThread());

    // Every request signal reaches its own slot, once.
    const QStringList requests = {
        QStringLiteral("login()"),
        QStringLiteral("setState(OnlineState)"),
        QStringLiteral("updateState()"),
        QStringLiteral("reconnect()"),
        QStringLiteral("goOffline()"),
        QStringLiteral("cancelLogin()"),
        QStringLiteral("sendIqInit()"),
        QStringLiteral("loadHistory(QString)"),
        QStringLiteral("loadOperators()"),
        QStringLiteral("sendSeizeVisitor(QString,QString)"),
        QStringLiteral("loadVisitorInfo(QString)"),
        QStringLiteral("loadQuickResponses()"),
        QStringLiteral("loadQuickResponses(QString)"),
        QStringLiteral("saveQuickResponses(QList<QuickResponse*>*,QStringList)"),
        QStringLiteral("sendVisitorListDiff(QString)"),
        QStringLiteral("sendMessage(QString,QString,QString,bool,bool)"),
        QStringLiteral("sendTyping(QString)"),
        QStringLiteral("redirectVisitorTo(QString,QString,QString)"),
        QStringLiteral("sendInvitation(QString,QString)"),
        QStringLiteral("sendDesktopCommand(QString,QString,QString)"),
        QStringLiteral("loadInvitationHistory(QString)"),
        QStringLiteral("getRemoteFileSize(QString)"),
        QStringLiteral("downloadFile(QString)"),
        QStringLiteral("uploadFile(QString)"),
        QStringLiteral("cancelFileOperations()"),
    };
    const QMetaObject* meta = &Network::staticMetaObject;
    for (const QString& request : requests) {
        const QByteArray signature = request.toLatin1();
        QVERIFY2(meta->indexOfSignal(signature) >= 0, signature.constData());
        QVERIFY2(meta->indexOfSlot("_" + signature) >= 0, signature.constData());
        QCOMPARE(inspected->receivers(QByteArray("2" + signature).constData()), 1);
    }

    // Emitted here, they run there.
    setLoginFields(inspected, firstLogin, firstPassword, loopback, prosody->port());
    DebugCapture::clear();
    emit inspected->setState(Network::Away);
    QMetaObject::invokeMethod(inspected, "goDnd", Qt::QueuedConnection);
    emit inspected->sendIqInit();
    emit inspected->goOffline();
    QTRY_VERIFY(DebugCapture::contains(QStringLiteral("goOffline")));
    const QStringList expected = {QStringLiteral("_setState"),       QStringLiteral("_reconnect"),
                                  QStringLiteral("connectToServer"), QStringLiteral("goDnd"),
                                  QStringLiteral("_sendIqInit"),     QStringLiteral("_sendPacket")};
    for (const QString& name : expected)
        QVERIFY2(DebugCapture::contains(name), qPrintable(name));
    for (const auto& entry : DebugCapture::entries()) {
        if (entry.text.startsWith(QLatin1String("Network::")) || entry.text.startsWith(QLatin1String("go")))
            QVERIFY2(entry.thread == inspected->thread(), qPrintable(entry.text));
    }
    Network* doomed = inspected;
    deleteNetwork(doomed);
}

void TestNetwork::passwordInSecretServiceOnly()
{
    signInAndWaitOnline();
    QTRY_COMPARE_WITH_TIMEOUT(savedPassword(network, firstLogin), firstPassword, 15000);

    // The authentication exchange is in the log, its payload is not.
    QTRY_VERIFY(TestFiles::fileLog().contains("<auth"));
    QVERIFY(relay->anyLineContains(QStringLiteral("<auth")));
    for (const NetworkRelay::Line& line : qAsConst(relay->lines)) {
        QVERIFY2(!line.stanza.contains(firstPassword), qPrintable(line.stanza));
        if (line.stanza.startsWith(QLatin1String("<auth")) ||
            line.stanza.startsWith(QLatin1String("<response")))
            QVERIFY2(line.stanza.contains(XmppLogMask::maskText()), qPrintable(line.stanza));
    }
    for (const auto& entry : DebugCapture::entries())
        QVERIFY2(!entry.text.contains(firstPassword), qPrintable(entry.text));
    const QByteArray file = TestFiles::fileLog();
    QVERIFY(!file.contains(firstPassword.toUtf8()));
    QVERIFY(file.contains(XmppLogMask::maskText().toUtf8()));

    // A new service starts with the saved login and password.
    deleteRelayedNetwork(network, relay);
    network = makeNetwork();
    const Network::LoginFields fields = network->loginFields();
    QCOMPARE(fields.user, firstLogin);
    QCOMPARE(fields.password, firstPassword);
    QCOMPARE(fields.jid, firstLogin + QLatin1Char('@') + Endpoints::chatDomain());
}

void TestNetwork::loginFieldsAreWholeAcrossThreads()
{
    // Another thread rewrites every field from one number while this one reads: each copy
    // must come from a single edit, and an edit keeps the fields it does not touch.
    const auto fromNumber = [](int i) {
        return [i](Network::LoginFields& fields) {
            const QString n = QString::number(i);
            fields.user = n;
            fields.password = n;
            fields.host = n;
            fields.jid = n + QStringLiteral("@x");
            fields.port = i;
        };
    };
    network->editLoginFields(fromNumber(0));
    network->editLoginFields(
        [](Network::LoginFields& fields) { fields.displayName = QStringLiteral("Kept"); });
    std::atomic<bool> stop{false};
    std::unique_ptr<QThread> writer(QThread::create([this, &stop, fromNumber] {
        for (int i = 1; !stop.load(); ++i)
            network->editLoginFields(fromNumber(i));
    }));
    writer->start();
    int changes = 0; // copies that saw another edit than the copy before
    int last = 0;
    QString torn;
    QElapsedTimer running;
    running.start();
    while (changes < 500 && torn.isEmpty() && running.elapsed() < 20000) {
        const Network::LoginFields f = network->loginFields();
        const QString n = QString::number(f.port);
        if (f.user != n || f.password != n || f.host != n || f.jid != n + QStringLiteral("@x") ||
            f.displayName != QStringLiteral("Kept"))
            torn = QStringList{n, f.user, f.password, f.host, f.jid, f.displayName}.join(QLatin1Char(' '));
        changes += f.port != last;
        last = f.port;
    }
    stop = true; // before any check, so that the writer never outlives this frame
    writer->wait();
    QVERIFY2(torn.isEmpty(), qPrintable(torn));
    QVERIFY2(changes >= 500, qPrintable(QString::number(changes)));
}

void TestNetwork::joiningItsThreadReleasesTheService()
{
    signInAndWaitOnline();
    // As the entry point ends the program: the workers' threads are joined.
    auto* const networkThread = qobject_cast<WorkerThread*>(network->thread());
    QVERIFY(networkThread);
    networkThread->join();
    QVERIFY(networkThread->isFinished());
    // The service is released and lives on this thread now; it can be destroyed here.
    QCOMPARE(network->thread(), QThread::currentThread());
    QVERIFY(!network->isConnected());
    delete network;
    network = nullptr;

    // A service made afterwards starts the thread again.
    network = makeNetwork();
    QVERIFY(network->isInitialized());
    QVERIFY(network->thread()->isRunning());
}

QTEST_GUILESS_MAIN(TestNetwork)
#include "tst_network.moc"
