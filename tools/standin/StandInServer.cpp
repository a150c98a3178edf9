/*
 * Builds a QXmppServer for the chat domain whose password checker and service extension share one
 * ServiceScenario, and keeps its own list of signed-in sessions from the server's connect and
 * disconnect signals. listen hands new connections to acceptClient instead of the library, so each
 * stream gets a nesting bound before it reads. The fault methods pick the server's incoming
 * streams by jid and write raw stream data, close them, or abort their sockets.
 */
#include "tools/standin/StandInServer.h"

#include "Base/Endpoints.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInAccounts.h"
#include "tools/standin/StreamDepthBound.h"

#include <QFile>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>

#include <QXmppIncomingClient.h>
#include <QXmppServer.h>
#include <QXmppUtils.h>

StandInServer::StandInServer(QObject* parent)
    : QObject(parent), serviceSide(new ServiceScenario),
      accounts(std::make_unique<StandInAccounts>(*serviceSide)), server(new QXmppServer(this))
{
    server->setDomain(Endpoints::chatDomain());
    server->setPasswordChecker(accounts.get());
    server->addExtension(serviceSide);
    connect(serviceSide, &ServiceScenario::presenceReceived, this, &StandInServer::presenceReceived);
    connect(serviceSide, &ServiceScenario::queryReceived, this,
            [this](const QString& ns, const QDomElement& iq) {
                emit queryReceived(ns, iq.attribute(QStringLiteral("from")));
            });
    connect(server, &QXmppServer::clientConnected, this, [this](const QString& jid) {
        // The newest session becomes the scenario's client address, so the scenario's own sends go
        // to the latest sign-in.
        serviceSide->clientJid = jid;
        connected.append(jid);
        emit sessionStarted(jid);
    });
    connect(server, &QXmppServer::clientDisconnected, this, [this](const QString& jid) {
        connected.removeOne(jid);
        emit sessionEnded(jid);
    });
}

StandInServer::~StandInServer()
{
    // Deleting server in the destructor body matters: members such as accounts are destroyed
    // before the QObject base deletes its children.
    close();
    // The streams refer to the password checker until they are gone.
    delete server;
}

QString StandInServer::domain() const
{
    return server->domain();
}

bool StandInServer::setCertificate(const QString& certificateFile, const QString& keyFile)
{
    QFile certificate(certificateFile);
    QFile key(keyFile);
    if (!certificate.open(QIODevice::ReadOnly) || !key.open(QIODevice::ReadOnly))
        return false;
    const QSslCertificate cert(certificate.readAll(), QSsl::Pem);
    const QByteArray keyData = key.readAll();
    // PEM here does not name the key's algorithm, so RSA is tried first and EC on failure.
    QSslKey privateKey(keyData, QSsl::Rsa, QSsl::Pem);
    if (privateKey.isNull())
        privateKey = QSslKey(keyData, QSsl::Ec, QSsl::Pem);
    if (cert.isNull() || privateKey.isNull())
        return false;
    server->setLocalCertificate(cert);
    server->setPrivateKey(privateKey);
    return true;
}

bool StandInServer::listen(const QHostAddress& address, quint16 port)
{
    if (!address.isLoopback())
        return false;
    if (!server->listenForClients(address, port))
        return false;
    // The stand-in makes the client streams itself, so that the bound is in place before a
    // stream reads anything.
    const auto listeners = server->findChildren<QXmppSslServer*>();
    for (QXmppSslServer* listener : listeners) {
        QObject::disconnect(listener, &QXmppSslServer::newConnection, server, nullptr);
        // UniqueConnection keeps a second listen from connecting acceptClient twice to the same
        // listener.
        connect(listener, &QXmppSslServer::newConnection, this, &StandInServer::acceptClient,
                Qt::UniqueConnection);
    }
    listeningPort = port;
    return true;
}

void StandInServer::acceptClient(QSslSocket* socket)
{
    // A socket that dropped before acceptance is discarded instead of becoming a stream.
    if (socket->state() != QAbstractSocket::ConnectedState) {
        delete socket;
        return;
    }
    auto* stream = new QXmppIncomingClient(socket, server->domain(), server);
    stream->setInactivityTimeout(120);
    // Under the stream, the socket is found later by findChild in install and dropConnections, and
    // is deleted with the stream.
    socket->setParent(stream);
    // A failed install only warns; the stream still serves, without the bound.
    if (!StreamDepthBound::install(stream))
        qWarning("The stand-in's client streams read without a bound on nesting: this build of the library "
                 "has no stream slot to bind");
    server->addIncomingClient(stream);
}

void StandInServer::close()
{
    server->close();
}

QStringList StandInServer::sessions() const
{
    return connected;
}

template <typename Action> void StandInServer::forEachStream(const QString& jid, Action action)
{
    const auto streams = server->findChildren<QXmppIncomingClient*>();
    for (QXmppIncomingClient* stream : streams) {
        const QString streamJid = stream->jid();
        // An empty jid matches every stream; otherwise a full or bare address matches, so
        // op@domain matches op@domain/desk.
        if (jid.isEmpty() || streamJid == jid || QXmppUtils::jidToBareJid(streamJid) == jid)
            action(stream);
    }
}

void StandInServer::sendStreamError(const QString& condition, const QString& jid, const QString& text)
{
    // The text is escaped so that a < or & in it stays character data.
    const QString words = text.isEmpty()
                              ? QString()
                              : QStringLiteral("<text xmlns='urn:ietf:params:xml:ns:xmpp-streams'>%1</text>")
                                    .arg(text.toHtmlEscaped());
    // The condition becomes the element's name: conflict gives a conflict element in the streams
    // namespace.
    const QByteArray error =
        QStringLiteral("<stream:error><%1 xmlns='urn:ietf:params:xml:ns:xmpp-streams'/>%2"
                       "</stream:error>")
            .arg(condition, words)
            .toUtf8();
    forEachStream(jid, [&error](QXmppIncomingClient* stream) {
        stream->sendData(error);
        stream->disconnectFromHost();
    });
}

void StandInServer::endStream(bool closeSocket, const QString& jid)
{
    forEachStream(jid, [closeSocket](QXmppIncomingClient* stream) {
        // With closeSocket the library closes the stream; otherwise only the closing tag is
        // written and the socket stays open.
        if (closeSocket)
            stream->disconnectFromHost();
        else
            stream->sendData(QByteArrayLiteral("</stream:stream>"));
    });
}

void StandInServer::dropConnections(const QString& jid)
{
    forEachStream(jid, [](QXmppIncomingClient* stream) {
        // abort drops the connection at once, with no closing stream tag.
        if (auto* socket = stream->findChild<QSslSocket*>())
            socket->abort();
    });
}

void StandInServer::sendPresence(const QString& to, const QString& from,
                                 QXmppPresence::AvailableStatusType show, QXmppPresence::Type type)
{
    QXmppPresence presence(type);
    presence.setAvailableStatusType(show);
    presence.setFrom(from);
    presence.setTo(to);
    server->sendPacket(presence);
}

bool StandInServer::sendStanza(const QXmppStanza& stanza)
{
    return server->sendPacket(stanza);
}
