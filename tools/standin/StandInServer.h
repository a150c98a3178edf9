#pragma once

#include "tools/standin/ServiceScenario.h"

#include <QHostAddress>
#include <QObject>
#include <QStringList>

#include <QXmppPresence.h>

#include <memory>

class QSslSocket;
class QXmppServer;
class QXmppStanza;
class StandInAccounts;

// The stand-in of the service's chat server on a loopback address: an XMPP server for the
// production chat domain (Endpoints::chatDomain()) with SASL PLAIN, TLS when given a
// certificate, the service's side of the protocol playing its scenario (ServiceScenario),
// and faults on request. A test makes one in process and drives it; the program
// vantorell-standin runs the same class for the demo.
class StandInServer : public QObject
{
    Q_OBJECT
public:
    explicit StandInServer(QObject* parent = nullptr);
    ~StandInServer() override;

    // What it serves and what the console sent it; may be changed while sessions run.
    ServiceScenario& scenario() const { return *serviceSide; }

    // TLS is offered (and the client verifies the certificate against the chat domain)
    // once a certificate and its key are set; without them the stream stays plain.
    bool setCertificate(const QString& certificateFile, const QString& keyFile);

    // Listens on a loopback address only.
    bool listen(const QHostAddress& address, quint16 port);
    void close();
    quint16 port() const { return listeningPort; }
    QString domain() const;

    // Full addresses of the signed-in sessions.
    QStringList sessions() const;

    // Faults.
    // Ends the session(s) of jid (a full or bare address; every session when empty) with a
    // stream error of the given condition (an element of urn:ietf:params:xml:ns:xmpp-streams,
    // "conflict", "invalid-xml", "system-shutdown", ...) and, when text is given, the server's
    // own words on it, then closes the stream.
    void sendStreamError(const QString& condition, const QString& jid = QString(),
                         const QString& text = QString());
    // Ends the session(s) of jid with a clean end of stream, no stream error: closeSocket
    // closes the connection too, as a server going down would; otherwise the client is left to
    // close it, as after a server's orderly end.
    void endStream(bool closeSocket, const QString& jid = QString());
    // Cuts the connection(s) without a word, as a lost network would.
    void dropConnections(const QString& jid = QString());
    // Any stanza to a signed-in session (its "to"), sent as the service would.
    bool sendStanza(const QXmppStanza& stanza);
    // A presence from any address to a signed-in session.
    void sendPresence(const QString& to, const QString& from, QXmppPresence::AvailableStatusType show,
                      QXmppPresence::Type type = QXmppPresence::Available);

signals:
    void sessionStarted(const QString& jid);
    void sessionEnded(const QString& jid);
    void presenceReceived(const QXmppPresence& presence);
    void queryReceived(const QString& xmlns, const QString& from);

private:
    template <typename Action> void forEachStream(const QString& jid, Action action);
    // A client's connection, made into a stream as the library's server makes one, with a
    // bound on the nesting of what it sends (StreamDepthBound) before the stream reads.
    void acceptClient(QSslSocket* socket);

    ServiceScenario* serviceSide = nullptr; // owned by the server, which deletes its extensions
    std::unique_ptr<StandInAccounts> accounts;
    QXmppServer* server = nullptr;
    quint16 listeningPort = 0;
    QStringList connected;
};
