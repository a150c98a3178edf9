#pragma once

// The network service on its own in a test: made, signed in, deleted, its results brought
// to the test's thread, its saved password read back.

#include "Network/Network.h"
#include "support/TestAuthority.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTime>

#include <memory>

// Lives on the test's thread; every result of the service reaches it queued, so spies on it
// never race the network thread. It also keeps every line of the service's XMPP log feed.
class NetworkRelay : public QObject
{
    Q_OBJECT
public:
    explicit NetworkRelay(Network* network);

    struct Line
    {
        QString stanza;
        bool isIncoming;
        bool isIq;
        bool isMessage;
        bool isOperatorToOperator;
    };
    QList<Line> lines;

    bool anyLineContains(const QString& text) const;
    // All lines of one direction joined: a stanza that arrived in several reads is logged as
    // several lines.
    QString joined(bool incoming) const;
    // A line in the given direction that starts with start and holds every one of parts.
    bool hasLine(bool incoming, const QString& start, const QStringList& parts) const;

signals:
    void initialized();
    void stateChanged();
    void connectingStatusChanged(bool isConnecting);
    void XmppError(int error);
    void SocketError(int error);
};

namespace NetworkTest {

// A fresh service, initialised (its thread is shared by every service of the process).
Network* makeNetwork();
// Deleted on its own thread, where its client lives; network is null afterwards.
void deleteNetwork(Network*& network);
// A fresh service and its relay, as a case starts with them; false when the service did not
// initialise.
bool makeRelayedNetwork(Network*& network, std::unique_ptr<NetworkRelay>& relay);
// Both deleted, the service first.
void deleteRelayedNetwork(Network*& network, std::unique_ptr<NetworkRelay>& relay);
// The login fields as the login form writes them before it emits login(): login, password,
// host, port and the own address on the chat domain.
void setLoginFields(Network* network, const QString& login, const QString& password, const QString& host,
                    int port);
// The same, then login().
void signIn(Network* network, const QString& login, const QString& password, const QString& host, int port);
// The same, then waits until the service is online and connected; a test failure otherwise.
void signInAndWaitOnline(Network* network, const QString& login, const QString& password, const QString& host,
                         int port);
// An authority of its own, named name, in dir, that has issued a certificate for the
// production chat domain under the stem "chat", and is trusted in this process only. Null,
// with a test failure saying why, when it could not be made.
std::unique_ptr<TestAuthority> chatAuthority(const QString& dir, const QString& name);
// Returns once the network thread has finished what it was doing (a log line may come from
// a handler that is still running).
void syncWithNetworkThread(Network* network);
// Read on the network thread: the client has logged out, its stream is closed and no
// reconnection is due (Network::isLoggedOut), so that nothing comes back by itself.
bool isLoggedOut(Network* network);
// The password saved for login, read back from the secret service on the network thread
// (qtkeychain's job queue lives there).
QString savedPassword(Network* network, const QString& login);
// The console's own full address for login on the chat domain.
QString ownAddress(const QString& login);

} // namespace NetworkTest
