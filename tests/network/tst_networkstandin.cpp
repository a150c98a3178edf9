// The network service's session against the stand-in of the chat service on loopback (TLS
// with a certificate for the production chat domain, SASL PLAIN): the sign-in reply, the
// echo of the operator's presence, stream errors and dropped connections on request, and
// the XMPP log feed.

#include "Base/Endpoints.h"
#include "Base/WorkerThread.h"
#include "Network/Xmpp/XmppStreamGuard.h"
#include "Network/XmppLogMask.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/ScriptedServer.h"
#include "support/Secrets.h"
#include "support/SignalRecorder.h"
#include "support/StalledServer.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"
#include "tools/standin/StandInServer.h"

#include <QAbstractSocket>
#include <QCryptographicHash>
#include <QHostInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <QXmppMessage.h>
#include <QXmppPresence.h>
#include <QXmppStanza.h>

#include <memory>

using namespace NetworkTest;

namespace {
const QString loopback = QStringLiteral("127.0.0.1");
const QString firstLogin = QStringLiteral("standin-op1");
const QString firstPassword = QStringLiteral("Pw-sop1-u8Kd%w");
const QString secondLogin = QStringLiteral("standin-op2");
const QString secondPassword = QStringLiteral("Pw-sop2-c5Ny&j");
const int signInTimeout = 20000;
// The service's seams, shortened where a test waits for them to pass.
const int shortSignInBound = 3000;
const int shortReconnectionDelay = 500;

} // namespace

class TestNetworkStandIn : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void signInReplySetsNameAndClock();
    void reLoginWithNewCredentials();
    void setStateMovesOnlyWithEcho();
    void ownPresenceShow_data();
    void ownPresenceShow();
    void ownUnavailableWhileOfflineChangesNothing();
    void streamErrorLogsOut_data();
    void streamErrorLogsOut();
    void serverGoingAwayReconnects_data();
    void serverGoingAwayReconnects();
    void redirectionIsALostConnection();
    void droppedConnectionKeepsConnecting();
    void refusedLogin_data();
    void refusedLogin();
    void logFeed();
    void plainCredentialsNeverLogged_data();
    void plainCredentialsNeverLogged();
    void serverWithoutTls_data();
    void serverWithoutTls();
    void noCredentialBeforeTls_data();
    void noCredentialBeforeTls();
    void signInBounded_data();
    void signInBounded();
    void stuckReconnectionIsTriedAgain();

private:
    void signInAndWaitOnline(const QString& login = firstLogin, const QString& password = firstPassword);

    QTemporaryDir certificates;
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<StandInServer> standIn;
    Network* network = nullptr;
    std::unique_ptr<NetworkRelay> relay;
};

void TestNetworkStandIn::initTestCase()
{
    DebugCapture::install();
    QVERIFY(certificates.isValid());
    authority = chatAuthority(certificates.path(), QStringLiteral("standin"));
    QVERIFY(authority);
}

void TestNetworkStandIn::init()
{
    // A fresh stand-in per case, so that scenario switches and faults never leak.
    standIn = std::make_unique<StandInServer>();
    standIn->scenario().addOperator(firstLogin, firstPassword, QStringLiteral("Anna & <Co>"));
    standIn->scenario().addOperator(secondLogin, secondPassword, QStringLiteral("Boris"));
    QVERIFY(standIn->setCertificate(authority->certificateFile(QStringLiteral("chat")),
                                    authority->keyFile(QStringLiteral("chat"))));
    QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));

    DebugCapture::clear();
    QVERIFY(makeRelayedNetwork(network, relay));
}

void TestNetworkStandIn::cleanup()
{
    deleteRelayedNetwork(network, relay);
    standIn.reset();
}

void TestNetworkStandIn::cleanupTestCase()
{
    WorkerThread::joinAll();
}

void TestNetworkStandIn::signInAndWaitOnline(const QString& login, const QString& password)
{
    NetworkTest::signInAndWaitOnline(network, login, password, loopback, standIn->port());
}

void TestNetworkStandIn::signInReplySetsNameAndClock()
{
    standIn->scenario().clockLagSeconds = 90;
    signInAndWaitOnline();
    // The sign-in reply ends "connecting".
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnecting(), 10000);
    syncWithNetworkThread(network);
    QCOMPARE(network->loginFields().displayName, QStringLiteral("Anna & <Co>"));
    QVERIFY2(qAbs(network->timeOffset - 90) <= 2, qPrintable(QString::number(network->timeOffset)));
    QVERIFY(relay->hasLine(false, QStringLiteral("<iq"),
                           {QStringLiteral("consultant:init"), QStringLiteral("<version>1</version>")}));
}

void TestNetworkStandIn::reLoginWithNewCredentials()
{
    signInAndWaitOnline();
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnecting(), 10000);
    // The confirmed state at every change, read on the network thread as it happens.
    SignalRecorder trail;
    trail.record(network, &Network::stateChanged, QStringLiteral("state"),
                 [this] { return QVariantList{int(network->state())}; });
    QSignalSpy started(standIn.get(), &StandInServer::sessionStarted);
    QSignalSpy ended(standIn.get(), &StandInServer::sessionEnded);

    signIn(network, secondLogin, secondPassword, loopback, standIn->port());
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, signInTimeout);
    QCOMPARE(started.first().first().toString(), ownAddress(secondLogin));
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
    QTRY_VERIFY(!network->isConnecting());

    // The old session was logged out first, and the state passed through offline.
    QVERIFY(!ended.isEmpty());
    QCOMPARE(ended.first().first().toString(), ownAddress(firstLogin));
    QTRY_COMPARE(trail.last(QStringLiteral("state")).toInt(), int(Network::Online));
    QList<int> states;
    for (const QVariantList& change : trail.argumentsOf(QStringLiteral("state")))
        states << change.value(0).toInt();
    QVERIFY2(states.contains(0), qPrintable(QString::number(states.size())));
    QCOMPARE(states.last(), int(Network::Online));
    QCOMPARE(standIn->sessions(), QStringList{ownAddress(secondLogin)});
    QCOMPARE(network->loginFields().displayName, QStringLiteral("Boris"));
}

void TestNetworkStandIn::setStateMovesOnlyWithEcho()
{
    signInAndWaitOnline();
    standIn->scenario().echoPresence = false;
    QList<QXmppPresence::AvailableStatusType> shows;
    connect(standIn.get(), &StandInServer::presenceReceived, this,
            [&shows](const QXmppPresence& presence) { shows.append(presence.availableStatusType()); });

    emit network->setState(Network::Away);
    QTRY_VERIFY_WITH_TIMEOUT(!shows.isEmpty(), 10000);
    QCOMPARE(shows.last(), QXmppPresence::Away);
    // The presence went out; without the echo nothing is confirmed.
    syncWithNetworkThread(network);
    QCOMPARE(network->state(), Network::Online);

    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin), QXmppPresence::Away);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);
}

void TestNetworkStandIn::ownPresenceShow_data()
{
    QTest::addColumn<int>("show");
    QTest::addColumn<int>("expected");
    QTest::newRow("away") << int(QXmppPresence::Away) << int(Network::Away);
    QTest::newRow("dnd") << int(QXmppPresence::DND) << int(Network::Dnd);
    QTest::newRow("xa") << int(QXmppPresence::XA) << int(Network::Online);
    QTest::newRow("chat") << int(QXmppPresence::Chat) << int(Network::Online);
}

void TestNetworkStandIn::ownPresenceShow()
{
    QFETCH(int, show);
    QFETCH(int, expected);
    signInAndWaitOnline();
    // From dnd (or away for the dnd row), so that every row shows a change or its absence.
    const auto start = expected == int(Network::Dnd) ? QXmppPresence::Away : QXmppPresence::DND;
    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin), start);
    QTRY_VERIFY_WITH_TIMEOUT(network->state() != Network::Online, 10000);

    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin),
                          QXmppPresence::AvailableStatusType(show));
    QTRY_COMPARE_WITH_TIMEOUT(int(network->state()), expected, 10000);
}

void TestNetworkStandIn::ownUnavailableWhileOfflineChangesNothing()
{
    standIn->scenario().echoPresence = false;
    standIn->scenario().unanswered.insert(QStringLiteral("consultant:init"));
    QSignalSpy queries(standIn.get(), &StandInServer::queryReceived);
    signIn(network, firstLogin, firstPassword, loopback, standIn->port());
    QTRY_VERIFY_WITH_TIMEOUT(!queries.isEmpty(), signInTimeout);
    QSignalSpy changes(relay.get(), &NetworkRelay::stateChanged);
    syncWithNetworkThread(network);
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(network->isConnecting());

    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin), QXmppPresence::Online,
                          QXmppPresence::Unavailable);
    QTRY_VERIFY(relay->hasLine(true, QString(), {QStringLiteral("unavailable")}));
    syncWithNetworkThread(network);
    QCoreApplication::processEvents();
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(network->isConnecting());
    QCOMPARE(changes.count(), 0);

    // Once online, the own unavailable presence ends it.
    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin), QXmppPresence::Online);
    QTRY_COMPARE(network->state(), Network::Online);
    standIn->sendPresence(ownAddress(firstLogin), ownAddress(firstLogin), QXmppPresence::Online,
                          QXmppPresence::Unavailable);
    QTRY_COMPARE(network->state(), Network::Offline);
    QTRY_VERIFY(!network->isConnecting());
}

void TestNetworkStandIn::streamErrorLogsOut_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<int>("expected");
    // The server's own words with the error, and what the service keeps of them.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("kept");
    // The library maps conflict and not-authorized; every other condition arrives undefined.
    QTest::newRow("conflict") << QStringLiteral("conflict") << int(QXmppStanza::Error::Conflict) << QString()
                              << QString();
    QTest::newRow("not-authorized") << QStringLiteral("not-authorized")
                                    << int(QXmppStanza::Error::NotAuthorized) << QString() << QString();
    QTest::newRow("invalid-xml") << QStringLiteral("invalid-xml")
                                 << int(QXmppStanza::Error::UndefinedCondition) << QString() << QString();
    QTest::newRow("policy-violation")
        << QStringLiteral("policy-violation") << int(QXmppStanza::Error::UndefinedCondition) << QString()
        << QString();
    // An administrator's kick, as ejabberd sends it: a conflict that is not another sign-in.
    QTest::newRow("conflict, kicked")
        << QStringLiteral("conflict") << int(QXmppStanza::Error::Conflict)
        << QStringLiteral("Kicked by the administrator") << QStringLiteral("Kicked by the administrator");
    // Plain text on one line: markup stays characters, control characters and runs of
    // whitespace become one space.
    QTest::newRow("markup and control characters")
        << QStringLiteral("policy-violation") << int(QXmppStanza::Error::UndefinedCondition)
        << QStringLiteral("<b>Too many</b>\n\t requests\u202e now ")
        << QStringLiteral("<b>Too many</b> requests now");
    // A line, not a page.
    QTest::newRow("long text") << QStringLiteral("not-authorized") << int(QXmppStanza::Error::NotAuthorized)
                               << QString(5000, QLatin1Char('x'))
                               << QString(XmppStreamGuard::maxServerTextLength - 1, QLatin1Char('x')) +
                                      QChar(0x2026);
}

void TestNetworkStandIn::streamErrorLogsOut()
{
    QFETCH(QString, condition);
    QFETCH(int, expected);
    QFETCH(QString, text);
    QFETCH(QString, kept);
    signInAndWaitOnline();
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    bool connectingAtError = true;
    QString saidAtError = QStringLiteral("(not read)");
    connect(relay.get(), &NetworkRelay::XmppError, this, [&] {
        connectingAtError = network->isConnecting();
        saidAtError = network->lastStreamErrorText();
    });

    standIn->sendStreamError(condition, QString(), text);
    QVERIFY(xmppErrors.wait(10000));
    QCOMPARE(xmppErrors.first().first().toInt(), expected);
    QVERIFY(!connectingAtError);
    // The error's receivers find the server's words ready, and the file log keeps them.
    QCOMPARE(saidAtError, kept);
    if (!kept.isEmpty()) {
        const QByteArray entry =
            QStringLiteral("The server ended the session (%1, saying \"%2\")").arg(condition, kept).toUtf8();
        QVERIFY2(TestFiles::fileLogHolding(entry).contains(entry), entry.constData());
    }
    QTRY_COMPARE(network->state(), Network::Offline);
    QVERIFY(!network->isConnected());

    // Nothing comes back: the client logged out, its stream closed, and no reconnection is due.
    QTRY_VERIFY(isLoggedOut(network));
    // Said once on the debug stream, for those who cannot ask the service (the console's
    // end-to-end tests).
    QCOMPARE(DebugCapture::lines().filter(QStringLiteral("Logged out: no reconnection is due")).size(), 1);
    QVERIFY(!relay->anyLineContains(QStringLiteral("Reconnecting to server")));
    QTRY_VERIFY(standIn->sessions().isEmpty());
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(!network->isConnecting());
    QCOMPARE(xmppErrors.count(), 1);
    // The socket error of the closing stream is not reported as a second failure.
    QCOMPARE(socketErrors.count(), 0);

    // The next sign-in connects at once, and forgets what the server said last time.
    DebugCapture::clear();
    emit network->login();
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
    QVERIFY(!DebugCapture::contains(QStringLiteral("already connecting...")));
    QCOMPARE(network->lastStreamErrorText(), QString());
}

void TestNetworkStandIn::serverGoingAwayReconnects_data()
{
    QTest::addColumn<QString>("condition");
    QTest::addColumn<bool>("closeSocket");
    // The server shuts down, restarts or sends the client elsewhere: a lost connection.
    for (const char* condition : {"system-shutdown", "reset", "connection-timeout",
                                  "remote-connection-failed", "see-other-host", "resource-constraint"})
        QTest::newRow(condition) << QString::fromLatin1(condition) << true;
    // A clean end of stream, no error at all: the server closes the connection too, or leaves
    // the console to close it.
    QTest::newRow("end of stream, socket closed") << QString() << true;
    QTest::newRow("end of stream, socket left open") << QString() << false;
}

void TestNetworkStandIn::serverGoingAwayReconnects()
{
    QFETCH(QString, condition);
    QFETCH(bool, closeSocket);
    network->setReconnectionDelay(shortReconnectionDelay);
    signInAndWaitOnline();
    emit network->setState(Network::Away);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    QSignalSpy started(standIn.get(), &StandInServer::sessionStarted);

    if (condition.isEmpty())
        standIn->endStream(closeSocket);
    else
        standIn->sendStreamError(condition);
    QTRY_COMPARE(network->state(), Network::Offline);
    // The state goes offline a moment before the stream's end is handled on the network thread.
    QTRY_VERIFY(network->isConnecting());
    // Back by itself, with the availability the operator had, and never logged out.
    QTRY_COMPARE_WITH_TIMEOUT(started.count(), 1, signInTimeout + 10000);
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Away, 10000);
    QVERIFY(network->isConnected());
    QCOMPARE(xmppErrors.count(), 0);
    QVERIFY(!relay->anyLineContains(QStringLiteral("Logged out")));
    QVERIFY(!DebugCapture::contains(QStringLiteral("Logged out: no reconnection is due")));
    QCOMPARE(standIn->sessions(), QStringList{ownAddress(firstLogin)});
}

void TestNetworkStandIn::redirectionIsALostConnection()
{
    // A server that sends every client to another host, which the library takes in silence
    // (no error, no reconnection of its own): the console connects again all the same.
    ScriptedServer redirecting("<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                               "xmlns:stream='http://etherx.jabber.org/streams' id='r' version='1.0'>"
                               "<stream:error><see-other-host xmlns='urn:ietf:params:xml:ns:xmpp-streams'>"
                               "127.0.0.1:9</see-other-host></stream:error></stream:stream>");
    QVERIFY(redirecting.start());
    network->setReconnectionDelay(shortReconnectionDelay);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    signIn(network, firstLogin, firstPassword, loopback, redirecting.serverPort());
    QTRY_COMPARE(redirecting.accepted(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(redirecting.accepted(), 2, signInTimeout);
    QVERIFY(network->isConnecting());
    QCOMPARE(xmppErrors.count(), 0);
}

void TestNetworkStandIn::droppedConnectionKeepsConnecting()
{
    signInAndWaitOnline();
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnecting(), 10000);
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    standIn->dropConnections();
    QVERIFY(socketErrors.wait(10000));
    QCOMPARE(socketErrors.first().first().toInt(), int(QAbstractSocket::RemoteHostClosedError));
    QTRY_COMPARE(network->state(), Network::Offline);
    // The library reconnects by itself; the sign-in counts as under way meanwhile.
    QTRY_VERIFY(network->isConnecting());
    QCOMPARE(xmppErrors.count(), 0);
    emit network->login();
    QTRY_VERIFY(DebugCapture::contains(QStringLiteral("already connecting...")));
}

void TestNetworkStandIn::refusedLogin_data()
{
    QTest::addColumn<bool>("refuseAll");
    QTest::addColumn<QString>("login");
    QTest::newRow("service refuses") << true << firstLogin;
    // In the operator list, but with no account of its own.
    QTest::newRow("listed only") << false << QStringLiteral("listed");
}

void TestNetworkStandIn::refusedLogin()
{
    QFETCH(bool, refuseAll);
    QFETCH(QString, login);
    standIn->scenario().refuseLogin = refuseAll;
    ServiceScenario::Operator listed;
    listed.login = QStringLiteral("listed");
    standIn->scenario().operators.append(listed);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    signIn(network, login, firstPassword, loopback, standIn->port());
    QVERIFY(xmppErrors.wait(signInTimeout));
    QCOMPARE(xmppErrors.first().first().toInt(), int(QXmppStanza::Error::NotAuthorized));
    QVERIFY(!network->isConnecting());
    QCOMPARE(network->state(), Network::Offline);
}

void TestNetworkStandIn::logFeed()
{
    signInAndWaitOnline();
    const QString to = ownAddress(firstLogin);
    const QString from = QStringLiteral("visitor1@visitor.") + Endpoints::chatDomain();
    const QStringList bodies = {QStringLiteral("###supervising### status"),
                                QStringLiteral("<<<command|scroll 10"), QStringLiteral("hello-visible")};
    for (const QString& body : bodies) {
        QXmppMessage message(from, to, body);
        message.setType(QXmppMessage::Chat);
        QVERIFY(standIn->sendStanza(message));
        // One stanza per read, so that each arrives as a line of its own.
        QTRY_VERIFY(relay->anyLineContains(body.toHtmlEscaped()));
    }

    // Every line reaches logMessage with its flags.
    for (const NetworkRelay::Line& line : qAsConst(relay->lines)) {
        QCOMPARE(line.isIq, line.stanza.startsWith(QLatin1String("<iq")));
        QCOMPARE(line.isMessage, line.stanza.startsWith(QLatin1String("<message")));
        QVERIFY(!line.isOperatorToOperator);
    }
    QVERIFY(relay->hasLine(true, QStringLiteral("<message"), {QStringLiteral("###supervising###")}));
    QVERIFY(relay->hasLine(true, QStringLiteral("<message"), {QStringLiteral("&lt;&lt;&lt;command|")}));
    QVERIFY(relay->hasLine(false, QStringLiteral("<iq"), {QStringLiteral("consultant:init")}));

    // The debug stream leaves supervision and co-browsing commands out.
    syncWithNetworkThread(network);
    QVERIFY(DebugCapture::contains(QStringLiteral("<= <message")));
    QVERIFY(DebugCapture::contains(QStringLiteral("hello-visible")));
    QVERIFY(DebugCapture::contains(QStringLiteral("=> <iq")));
    QVERIFY(!DebugCapture::contains(QStringLiteral("###supervising###")));
    QVERIFY(!DebugCapture::contains(QStringLiteral("&lt;&lt;&lt;command|")));

    // The file log has all of them, marked, with the location of the service's code.
    const QRegularExpression entry(
        QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t(<=|=>)\\t(.*)xmppLogMessage at "
                       "(.*Network/Network\\.cpp):(\\d+)$"),
        QRegularExpression::MultilineOption);
    QByteArray file;
    QTRY_VERIFY((file = TestFiles::fileLog()).contains("hello-visible"));
    bool supervising = false, command = false, received = false, sent = false;
    auto it = entry.globalMatch(QString::fromUtf8(file));
    while (it.hasNext()) {
        const auto match = it.next();
        received = received || match.captured(1) == QLatin1String("<=");
        sent = sent || match.captured(1) == QLatin1String("=>");
        supervising = supervising || match.captured(2).contains(QLatin1String("###supervising###"));
        command = command || match.captured(2).contains(QLatin1String("&lt;&lt;&lt;command|"));
    }
    QVERIFY(received && sent && supervising && command);
}

void TestNetworkStandIn::plainCredentialsNeverLogged_data()
{
    QTest::addColumn<QString>("password");
    QTest::newRow("ordinary") << firstPassword;
    // Its exchange is longer than one log entry may be: shortened, and still masked.
    QTest::newRow("longer than a log entry") << QStringLiteral("Pw-").repeated(14000);
}

void TestNetworkStandIn::plainCredentialsNeverLogged()
{
    QFETCH(QString, password);
    standIn->scenario().addOperator(firstLogin, password, QStringLiteral("Anna & <Co>"));
    signInAndWaitOnline(firstLogin, password);
    QTRY_COMPARE_WITH_TIMEOUT(savedPassword(network, firstLogin), password, 15000);

    // With PLAIN the payload would hold the password itself (base64 of "\0login\0password");
    // no piece of it may show either.
    const QByteArray plainPayload = Secrets::saslPlain(firstLogin, password);
    const QStringList secrets = {password.left(64), QString::fromLatin1(plainPayload.left(64)),
                                 QString::fromLatin1(plainPayload.mid(plainPayload.size() / 2, 64))};
    QVERIFY(relay->hasLine(false, QStringLiteral("<auth"),
                           {QStringLiteral("mechanism=\"PLAIN\""), XmppLogMask::maskText()}));
    for (const NetworkRelay::Line& line : qAsConst(relay->lines)) {
        for (const QString& secret : secrets)
            QVERIFY2(!line.stanza.contains(secret), qPrintable(line.stanza));
    }
    syncWithNetworkThread(network);
    for (const auto& e : DebugCapture::entries()) {
        for (const QString& secret : secrets)
            QVERIFY2(!e.text.contains(secret), qPrintable(e.text));
    }
    QByteArray file;
    QTRY_VERIFY((file = TestFiles::fileLog()).contains("mechanism=\"PLAIN\""));
    for (const QString& secret : secrets)
        QVERIFY(!file.contains(secret.toUtf8()));
}

void TestNetworkStandIn::serverWithoutTls_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<bool>("refused");
    // A server named by a host name could be anywhere, and anyone on the way could have
    // stripped its TLS: the password must not go out. Only the own machine, named as such,
    // may be spoken to in the clear (the demo's stand-in). The machine's own name resolves to
    // a loopback address here, so the test stays on loopback all the same.
    QTest::newRow("host name") << QHostInfo::localHostName() << true;
    QTest::newRow("127.0.0.1") << QStringLiteral("127.0.0.1") << false;
    QTest::newRow("localhost") << QStringLiteral("localhost") << false;
}

void TestNetworkStandIn::serverWithoutTls()
{
    QFETCH(QString, host);
    QFETCH(bool, refused);
    QHostAddress address(QHostAddress::LocalHost);
    if (refused) {
        const QHostInfo info = QHostInfo::fromName(host);
        if (info.addresses().isEmpty() || !info.addresses().first().isLoopback())
            QSKIP("this machine's name does not resolve to a loopback address");
        address = info.addresses().first();
    }
    StandInServer plain;
    plain.scenario().addOperator(firstLogin, firstPassword, QStringLiteral("Anna"));
    const quint16 port = freeLoopbackPort();
    QVERIFY(plain.listen(address, port));
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    signIn(network, firstLogin, firstPassword, host, port);
    if (!refused) {
        QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, signInTimeout);
        return;
    }
    QVERIFY(socketErrors.wait(signInTimeout));
    QCOMPARE(socketErrors.first().first().toInt(), int(QAbstractSocket::SslHandshakeFailedError));
    QTRY_VERIFY(!network->isConnecting());
    QCOMPARE(network->state(), Network::Offline);
    QVERIFY(relay->anyLineContains(QStringLiteral("<stream:features")));
    QVERIFY(!relay->anyLineContains(QStringLiteral("<auth")));
    // The sign-in is over: no retry in the clear, and the next one starts at once.
    QTRY_VERIFY(isLoggedOut(network));
    QVERIFY(!relay->anyLineContains(QStringLiteral("<auth")));
    QVERIFY(plain.sessions().isEmpty());
    QCOMPARE(socketErrors.count(), 1);
    QCOMPARE(xmppErrors.count(), 0);
    DebugCapture::clear();
    signInAndWaitOnline();
    QVERIFY(!DebugCapture::contains(QStringLiteral("already connecting...")));
}

namespace {
// This machine's own name when it resolves to a loopback address: a server named so counts as
// another machine's (only "localhost" and loopback literals are the own one), and the test
// stays on loopback all the same. Empty when the name resolves elsewhere.
QString ownNameOnLoopback()
{
    const QString name = QHostInfo::localHostName();
    const QHostInfo info = QHostInfo::fromName(name);
    if (Endpoints::isLoopbackHost(name) || info.addresses().isEmpty())
        return QString();
    for (const QHostAddress& address : info.addresses()) {
        if (address != QHostAddress(QHostAddress::LocalHost))
            return QString();
    }
    return name;
}

const QByteArray streamWithoutVersion = "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
                                        "xmlns:stream='http://etherx.jabber.org/streams' id='legacy-1'>";
// The old login's offer of its fields: the password asked for in the clear.
const QByteArray oldLoginOffer = "<iq type='result' id='auth1'><query xmlns='jabber:iq:auth'>"
                                 "<username/><password/><resource/></query></iq>";
// Answered by any client once it has read everything before it.
const QByteArray pingAfterOffer = "<iq type='get' id='after-offer'><ping xmlns='urn:xmpp:ping'/></iq>";
} // namespace

void TestNetworkStandIn::noCredentialBeforeTls_data()
{
    QTest::addColumn<bool>("byName");
    QTest::addColumn<bool>("refused");
    // A stream header without a version asks for the old login, which the server then offers
    // (and offers again when asked): the password would go out at once, in the clear.
    QTest::newRow("by name") << true << true;
    // The own machine may be spoken to in the clear, but never with the old login either.
    QTest::newRow("on loopback") << false << false;
}

void TestNetworkStandIn::noCredentialBeforeTls()
{
    QFETCH(bool, byName);
    QFETCH(bool, refused);
    const QString name = ownNameOnLoopback();
    if (byName && name.isEmpty())
        QSKIP("this machine's name does not resolve to 127.0.0.1 alone");

    ScriptedServer server(streamWithoutVersion + oldLoginOffer + pingAfterOffer,
                          {{"jabber:iq:auth", oldLoginOffer}});
    QVERIFY(server.start());
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    signIn(network, firstLogin, firstPassword, byName ? name : loopback, server.serverPort());

    // Refused, or read past the offer (its answer would have gone out before the ping's).
    QTRY_VERIFY_WITH_TIMEOUT(!socketErrors.isEmpty() || server.received().contains("after-offer"),
                             signInTimeout);
    const auto checkNothingSent = [&server] {
        const QByteArray sent = server.received();
        QVERIFY2(!sent.contains("jabber:iq:auth"), sent.constData());
        QList<QByteArray> secrets = Secrets::forms(firstLogin, firstPassword, Endpoints::chatDomain());
        // The old login's digest: the stream id and the password, hashed.
        secrets << QCryptographicHash::hash("legacy-1" + firstPassword.toUtf8(), QCryptographicHash::Sha1)
                       .toHex();
        for (const QByteArray& secret : qAsConst(secrets))
            QVERIFY2(!sent.contains(secret), sent.constData());
    };
    checkNothingSent();
    QCOMPARE(network->state(), Network::Offline);
    if (!refused)
        return;
    QCOMPARE(socketErrors.count(), 1);
    QCOMPARE(socketErrors.first().first().toInt(), int(QAbstractSocket::SslHandshakeFailedError));
    QTRY_VERIFY(!network->isConnecting());
    // The sign-in is over: nothing is tried again.
    QTRY_VERIFY(isLoggedOut(network));
    QCOMPARE(server.accepted(), 1);
    checkNothingSent();
}

void TestNetworkStandIn::signInBounded_data()
{
    QTest::addColumn<QByteArray>("drip");
    QTest::newRow("silent") << QByteArray();
    QTest::newRow("one byte a second") << QByteArray(
        "<?xml version='1.0'?><stream:stream xmlns='jabber:client' "
        "xmlns:stream='http://etherx.jabber.org/streams' from='chat.vantorell.com' version='1.0'>");
}

void TestNetworkStandIn::signInBounded()
{
    QFETCH(QByteArray, drip);
    // Accepts the connection and never gets to the sign-in: the console must not stay
    // "connecting" for ever, and the login form must get a text.
    StalledServer stalled(drip);
    QVERIFY(stalled.start());
    network->setSignInTimeout(shortSignInBound);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    signIn(network, firstLogin, firstPassword, loopback, stalled.serverPort());
    QTRY_COMPARE(stalled.accepted(), 1);
    QVERIFY(network->isConnecting());
    QTRY_COMPARE_WITH_TIMEOUT(xmppErrors.count(), 1, 60000);
    QCOMPARE(xmppErrors.first().first().toInt(), int(QXmppStanza::Error::RemoteServerTimeout));
    QVERIFY(!network->isConnecting());
    QCOMPARE(network->state(), Network::Offline);
    // Given up, not tried again.
    QTRY_COMPARE(stalled.open(), 0);
    QTRY_VERIFY(isLoggedOut(network));
    QCOMPARE(stalled.accepted(), 1);

    DebugCapture::clear();
    signInAndWaitOnline();
    QVERIFY(!DebugCapture::contains(QStringLiteral("already connecting...")));
}

void TestNetworkStandIn::stuckReconnectionIsTriedAgain()
{
    // The session was up and is lost; the library's reconnection reaches a server that
    // accepts and hangs (one still starting). That attempt is given up and another made, until
    // the server answers again.
    network->setSignInTimeout(shortSignInBound);
    network->setReconnectionDelay(shortReconnectionDelay);
    signInAndWaitOnline();
    const quint16 port = standIn->port();
    standIn->close();
    standIn->dropConnections();
    QTRY_VERIFY_WITH_TIMEOUT(!network->isConnected(), 10000);
    QSignalSpy socketErrors(relay.get(), &NetworkRelay::SocketError);
    QSignalSpy xmppErrors(relay.get(), &NetworkRelay::XmppError);
    auto stalled = std::make_unique<StalledServer>();
    QVERIFY(stalled->start(port));
    const auto timedOut = [&socketErrors] {
        for (const QList<QVariant>& error : qAsConst(socketErrors)) {
            if (error.first().toInt() == int(QAbstractSocket::SocketTimeoutError))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(timedOut(), 90000);
    QVERIFY(network->isConnecting());
    QTRY_VERIFY_WITH_TIMEOUT(stalled->accepted() >= 2, 20000);
    stalled.reset();
    QVERIFY(standIn->listen(QHostAddress::LocalHost, port));
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, 90000);
    QCOMPARE(xmppErrors.count(), 0);
}

QTEST_GUILESS_MAIN(TestNetworkStandIn)
#include "tst_networkstandin.moc"
