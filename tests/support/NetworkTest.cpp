/*
 * Gives tests a Network service and helpers around it: makeNetwork builds one and waits for it to
 * initialise, NetworkRelay re-emits its signals and collects its log lines on the test's thread,
 * and the sign-in helpers fill the login fields and emit login(). Reads and deletes that must
 * happen where the service lives go through blocking queued invocations on the service object.
 * These block the caller until the service's thread has run them, so none of them may be called
 * from that thread. savedPassword instead waits on an atomic flag while the test's event loop
 * runs.
 */
#include "support/NetworkTest.h"

#include "Base/CredentialStore.h"
#include "Base/Endpoints.h"

#include <QTest>

#include <atomic>
#include <memory>

// Each connection uses the default type, so a signal emitted on the network thread is queued to
// the relay's thread and re-emitted there as the relay's own.
NetworkRelay::NetworkRelay(Network* network)
{
    connect(network, &Network::initialized, this, &NetworkRelay::initialized);
    connect(network, &Network::stateChanged, this, &NetworkRelay::stateChanged);
    connect(network, &Network::connectingStatusChanged, this, &NetworkRelay::connectingStatusChanged);
    connect(network, &Network::XmppError, this, &NetworkRelay::XmppError);
    connect(network, &Network::SocketError, this, &NetworkRelay::SocketError);
    // With this as the context object, the lambda runs on the relay's thread, so lines is only
    // appended there; the QTime argument is dropped.
    connect(
        network, &Network::logMessage, this,
        [this](QString stanza, QTime, bool isIncoming, bool isIq, bool isMessage, bool isOperatorToOperator) {
            lines.append({stanza, isIncoming, isIq, isMessage, isOperatorToOperator});
        });
}

bool NetworkRelay::anyLineContains(const QString& text) const
{
    for (const Line& line : lines) {
        if (line.stanza.contains(text))
            return true;
    }
    return false;
}

// No separator goes between lines, so pieces of one stanza join back: lines "<iq id='1'>" and
// "</iq>" give "<iq id='1'></iq>".
QString NetworkRelay::joined(bool incoming) const
{
    QString all;
    for (const Line& line : lines) {
        if (line.isIncoming == incoming)
            all += line.stanza;
    }
    return all;
}

// The parts may appear in any order, but all of them must be in the same line; with an empty parts
// list, the first line of that direction that begins with start is enough.
bool NetworkRelay::hasLine(bool incoming, const QString& start, const QStringList& parts) const
{
    for (const Line& line : lines) {
        if (line.isIncoming != incoming || !line.stanza.startsWith(start))
            continue;
        bool all = true;
        for (const QString& part : parts)
            all = all && line.stanza.contains(part);
        if (all)
            return true;
    }
    return false;
}

namespace NetworkTest {

Network* makeNetwork()
{
    auto* network = new Network;
    // qWaitFor runs the event loop for up to 15 s; on timeout it only warns and still returns the
    // service, so callers check isInitialized.
    if (!QTest::qWaitFor([network] { return network->isInitialized(); }, 15000))
        qWarning("network service did not initialise");
    return network;
}

void deleteNetwork(Network*& network)
{
    if (!network)
        return;
    // The caller's pointer is cleared before the delete, and the blocking call returns only after
    // the delete has run on the service's own thread.
    Network* doomed = network;
    network = nullptr;
    QMetaObject::invokeMethod(
        doomed, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
}

bool makeRelayedNetwork(Network*& network, std::unique_ptr<NetworkRelay>& relay)
{
    // The relay is made even when initialisation failed, so deleteRelayedNetwork works in either
    // case.
    network = makeNetwork();
    relay = std::make_unique<NetworkRelay>(network);
    return network->isInitialized();
}

void deleteRelayedNetwork(Network*& network, std::unique_ptr<NetworkRelay>& relay)
{
    deleteNetwork(network);
    relay.reset();
}

void setLoginFields(Network* network, const QString& login, const QString& password, const QString& host,
                    int port)
{
    network->editLoginFields([&](Network::LoginFields& fields) {
        fields.user = login;
        fields.password = password;
        fields.host = host;
        fields.port = port;
        // For login "alice" the jid is "alice@" followed by the chat domain.
        fields.jid = login + QLatin1Char('@') + Endpoints::chatDomain();
    });
}

void signIn(Network* network, const QString& login, const QString& password, const QString& host, int port)
{
    setLoginFields(network, login, password, host, port);
    // login is a signal, emitted here from outside the class, as the login form does.
    emit network->login();
}

void signInAndWaitOnline(Network* network, const QString& login, const QString& password, const QString& host,
                         int port)
{
    signIn(network, login, password, host, port);
    // On timeout the macro records a failure and returns from this function, so the QVERIFY below
    // runs only once the service is online.
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, 20000);
    QVERIFY(network->isConnected());
}

std::unique_ptr<TestAuthority> chatAuthority(const QString& dir, const QString& name)
{
    auto authority = std::make_unique<TestAuthority>(dir, name);
    // QVERIFY2 returns from the enclosing function on failure; the lambda catches that return, so
    // the check below can turn it into a null result.
    [&] {
        QVERIFY2(authority->isValid(), qPrintable(authority->errorString()));
        QVERIFY2(authority->issue(Endpoints::chatDomain(), QStringLiteral("chat")),
                 qPrintable(authority->errorString()));
        authority->trustInThisProcess();
    }();
    // This also yields null when the current test had already failed before this call.
    if (QTest::currentTestFailed())
        return nullptr;
    return authority;
}

void syncWithNetworkThread(Network* network)
{
    // The empty call queues behind everything already posted to the service's thread, so it
    // returns only once that work has run.
    QMetaObject::invokeMethod(
        network, [] {}, Qt::BlockingQueuedConnection);
}

bool isLoggedOut(Network* network)
{
    bool loggedOut = false;
    // Capturing loggedOut by reference is sound here because the call blocks until the lambda has
    // run.
    QMetaObject::invokeMethod(
        network, [network, &loggedOut] { loggedOut = network->isLoggedOut(); }, Qt::BlockingQueuedConnection);
    return loggedOut;
}

QString savedPassword(Network* network, const QString& login)
{
    // Both values are shared because the callback may arrive after a timeout has already returned;
    // the lambdas keep them alive.
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(network, [network, login, result, done] {
        CredentialStore::read(CredentialStore::serviceName(), login, network,
                              [result, done](const CredentialStore::Answer& answer) {
                                  *result = answer.secret;
                                  done->store(true);
                              });
    });
    // done is atomic because it is written on the network thread and polled here; on timeout, a
    // marker text comes back instead of a password.
    if (!QTest::qWaitFor([done] { return done->load(); }, 15000))
        return QStringLiteral("<no answer from the secret service>");
    return *result;
}

QString ownAddress(const QString& login)
{
    // For "alice": "alice@", the chat domain, "/", then the service's resource.
    return login + QLatin1Char('@') + Endpoints::chatDomain() + QLatin1Char('/') + Network::resource();
}

} // namespace NetworkTest
