#include "Network/Network.h"

#include <QXmppUtils.h>

#include "Base/CredentialStore.h"
#include "Base/Diagnostics.h"
#include "Base/Endpoints.h"
#include "Base/LogLocation.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"
#include "Network/HttpTransfers.h"
#include "Network/IncomingDispatch.h"
#include "Network/LogCategories.h"
#include "Network/Notifications/Notifications.h"
#include "Network/PeerQueryGate.h"
#include "Network/ReplyDispatch.h"
#include "Network/Visitor.h"
#include "Network/VisitorLists.h"
#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/XmppMessage.h"
#include "Network/Xmpp/XmppMessageExtension.h"
#include "Network/Xmpp/XmppStreamGuard.h"
#include "Network/XmppLogMask.h"

#include <QAbstractSocket>
#include <QDebug>
#include <QSslSocket>
#include <QThread>
#include <QTimer>

#include <QXmppConfiguration.h>
#include <QXmppElement.h>
#include <QXmppRosterManager.h>
#include <QXmppStanza.h>
#include <QXmppVersionManager.h>

#include <optional>
#include <utility>

namespace {
// Stream errors that say the server is going away or the path to it broke, which a later
// connection mends: the session is lost, not ended. Every other condition (conflict,
// not-authorized, policy-violation, malformed data, ...) ends it with a log-out.
bool serverGoesAway(const QString& condition)
{
    static const QStringList passing = {
        QStringLiteral("system-shutdown"),    QStringLiteral("reset"),
        QStringLiteral("connection-timeout"), QStringLiteral("remote-connection-failed"),
        QStringLiteral("see-other-host"),     QStringLiteral("resource-constraint")};
    return passing.contains(condition);
}

// The operator's password in the secret service: a failure is a warning on the debug
// stream and in the file log, and the sign-in goes on without it.
void readSavedPassword(const QString& login, QObject* context, std::function<void(const QString&)> done)
{
    CredentialStore::read(
        CredentialStore::serviceName(), login, context, [done](const CredentialStore::Answer& answer) {
            if (answer.result == CredentialStore::Answer::Failed) {
                const QString text = QStringLiteral("The saved password could not be read from the "
                                                    "secret service: ") +
                                     answer.error;
                qCWarning(lcNetwork).noquote() << text;
                Diagnostics::Log(text + VANTORELL_LOG_LOCATION_OF("read"));
            }
            done(answer.secret);
        });
}

void savePassword(const QString& login, const QString& password)
{
    CredentialStore::write(CredentialStore::serviceName(), login, password, [](const QString& error) {
        if (error.isEmpty())
            return;
        const QString text =
            QStringLiteral("The password was not saved: no secret service could store it (") + error +
            QLatin1Char(')');
        qCWarning(lcNetwork).noquote() << text;
        Diagnostics::Log(text + VANTORELL_LOG_LOCATION_OF("write"));
    });
}

// The client's socket is still in use (connecting, open or still closing).
bool streamOpen(const QXmppClient* client)
{
    const QAbstractSocket* socket = QXmppInsides::socketOf(client);
    return socket && socket->state() != QAbstractSocket::UnconnectedState;
}

// A reconnection of the library's own is due.
bool libraryReconnects(const QXmppClient* client)
{
    const QTimer* timer = QXmppInsides::reconnectionTimerOf(client);
    return timer && timer->isActive();
}

// The library's reconnection just scheduled, its delay scaled as the reconnection delay is.
void scaleLibraryReconnection(QXmppClient* client, int delay)
{
    QTimer* timer = QXmppInsides::reconnectionTimerOf(client);
    if (delay == SessionControl::defaultReconnectionDelayMs || !timer || !timer->isActive())
        return;
    timer->start(int(qint64(timer->interval()) * delay / SessionControl::defaultReconnectionDelayMs));
}
} // namespace

Network::Network(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<Network::OnlineState>("OnlineState");
    sessionControl = new SessionControl(
        {[this] { return streamOpen(client); }, [this] { return libraryReconnects(client); },
         [this] { return client && client->clientPresence().type() == QXmppPresence::Unavailable; }},
        this);
    connect(sessionControl, &SessionControl::connectingStatusChanged, this,
            &Network::connectingStatusChanged);
    connect(sessionControl, &SessionControl::connectRequested, this, [this] {
        if (client)
            connectToServer();
    });
    // The session is over once the log-out is made, even while the stream still closes.
    connect(sessionControl, &SessionControl::logOutRequested, this, [this] {
        if (client)
            client->disconnectFromServer();
    });
    connect(sessionControl, &SessionControl::announceRequested, this, [this] {
        if (const std::optional<QString> login = sessionControl->takeUnsavedLogin())
            savePassword(*login, client->configuration().password());
        emit updateState();
        emit sendIqInit();
    });
    connect(sessionControl, &SessionControl::reconnectRequested, this, [this] {
        if (client)
            client->connectToServer(client->configuration(), client->clientPresence());
    });
    connect(sessionControl, &SessionControl::giveUpRequested, this, [this] {
        QSslSocket* socket = QXmppInsides::socketOf(client);
        client->disconnectFromServer();
        if (socket)
            socket->abort();
        emit XmppError(int(QXmppStanza::Error::RemoteServerTimeout));
    });
    connect(sessionControl, &SessionControl::retryRequested, this, [this] {
        if (QSslSocket* socket = QXmppInsides::socketOf(client))
            socket->abort();
        emit SocketError(int(QAbstractSocket::SocketTimeoutError));
    });
    deliveries = new DeliveryChecks([this](const XmppMessage& message) { _sendPacket(message); }, this);
    connect(deliveries, &DeliveryChecks::notDelivered, this, &Network::messageNotDelivered);
    transfers = new HttpTransfers(
        [this](std::function<void()> release) { handOver.releaseAfterDelivery(std::move(release)); }, this);
    visitorLists = new VisitorLists(queries, handOver, this);
    connect(visitorLists, &VisitorLists::visitorListReceived, this, &Network::visitorListReceived);
    IncomingDispatch::Links links;
    links.timeOffset = [this] { return timeOffset; };
    links.ownLogin = [this] { return loginFields().user; };
    links.resourcesOf = [this](const QString& jid) {
        QStringList resources;
        if (client) {
            if (auto* roster = client->findExtension<QXmppRosterManager>())
                resources = roster->getResources(jid);
        }
        return resources;
    };
    links.send = [this](const XmppMessage& message) { _sendPacket(message); };
    messageDispatch = new IncomingDispatch(parser, *deliveries, handOver, std::move(links), this);
    // Direct, as the records' release is posted right after the emission.
    const auto forward = [this](auto signal, auto own) {
        connect(messageDispatch, signal, this, own, Qt::DirectConnection);
    };
    forward(&IncomingDispatch::messageReceived, &Network::messageReceived);
    forward(&IncomingDispatch::typingReceived, &Network::typingReceived);
    forward(&IncomingDispatch::replaceReceived, &Network::replaceReceived);
    forward(&IncomingDispatch::mouseReceived, &Network::mouseReceived);
    forward(&IncomingDispatch::cobrowseReceived, &Network::cobrowseReceived);
    forward(&IncomingDispatch::redirectReceived, &Network::redirectReceived);
    forward(&IncomingDispatch::fileNotificationReceived, &Network::fileNotificationReceived);
    forward(&IncomingDispatch::invitationShown, &Network::invitationShown);
    forward(&IncomingDispatch::udpateVisitorInfo, &Network::udpateVisitorInfo);
    forward(&IncomingDispatch::visitorSeized, &Network::visitorSeized);
    installReplyDispatch();
    connect(transfers, &HttpTransfers::currentUploadValue, this, &Network::currentUploadValue);
    connect(transfers, &HttpTransfers::fileUploadingError, this, &Network::fileUploadingError);
    connect(transfers, &HttpTransfers::fileUploaded, this, &Network::fileUploaded);
    connect(transfers, &HttpTransfers::remoteFileSize, this, &Network::remoteFileSize);
    connect(transfers, &HttpTransfers::remoteFileSizeFailed, this, &Network::remoteFileSizeFailed);
    connect(transfers, &HttpTransfers::fileDownloadedTo, this, &Network::fileDownloadedTo);
    connect(transfers, &HttpTransfers::fileDownloadFailed, this, &Network::fileDownloadFailed);

    connect(this, &Network::login, this, &Network::_login);
    connect(this, &Network::setState, this, &Network::_setState);
    connect(this, &Network::updateState, this, &Network::_updateState);
    connect(this, &Network::reconnect, this, &Network::_reconnect);
    connect(this, &Network::goOffline, this, &Network::_goOffline);
    // Direct: the cancel answers on the caller's thread at once.
    connect(this, &Network::cancelLogin, this, &Network::_cancelLogin, Qt::DirectConnection);
    connect(this, &Network::sendIqInit, this, &Network::_sendIqInit);
    connect(this, &Network::loadHistory, this, &Network::_loadHistory);
    connect(this, &Network::loadOperators, this, &Network::_loadOperators);
    connect(this, &Network::sendSeizeVisitor, this, &Network::_sendSeizeVisitor);
    connect(this, &Network::loadVisitorInfo, this, &Network::_loadVisitorInfo);
    connect(this, QOverload<>::of(&Network::loadQuickResponses), this,
            QOverload<>::of(&Network::_loadQuickResponses));
    connect(this, QOverload<QString>::of(&Network::loadQuickResponses), this,
            QOverload<QString>::of(&Network::_loadQuickResponses));
    connect(this, &Network::saveQuickResponses, this, &Network::_saveQuickResponses);
    connect(this, &Network::sendVisitorListDiff, this, &Network::_sendVisitorListDiff);
    connect(this, &Network::sendMessage, this, &Network::_sendMessage);
    connect(this, &Network::sendTyping, this, &Network::_sendTyping);
    connect(this, &Network::redirectVisitorTo, this, &Network::_redirectVisitorTo);
    connect(this, &Network::sendInvitation, this, &Network::_sendInvitation);
    connect(this, &Network::sendDesktopCommand, this, &Network::_sendDesktopCommand);
    connect(this, &Network::loadInvitationHistory, this, &Network::_loadInvitationHistory);
    connect(this, &Network::getRemoteFileSize, this, &Network::_getRemoteFileSize);
    connect(this, &Network::downloadFile, this, &Network::_downloadFile);
    connect(this, &Network::uploadFile, this, &Network::_uploadFile);
    connect(this, &Network::cancelFileOperations, this, &Network::_cancelFileOperations);

    WorkerThread* thread = WorkerThread::start(QStringLiteral("Network"), this);
    // The session is released on the network thread before it stops; the service then
    // belongs to the joining thread, where it can be destroyed.
    connect(
        thread, &WorkerThread::stopping, this,
        [this](QThread* joiner) {
            releaseSession();
            moveToThread(joiner);
        },
        Qt::DirectConnection);
    // The first event on the thread, also when it already ran (tests make one per case).
    QMetaObject::invokeMethod(this, &Network::_initialize, Qt::QueuedConnection);
}

Network::~Network()
{
    // Runs on the network thread, or anywhere once its thread was joined, which released the
    // session there.
    releaseSession();
}

void Network::releaseSession()
{
    if (client) {
        client->disconnect(this);
        sessionControl->enter(SessionState::State::Offline);
        client->disconnectFromServer();
        delete client;
        client = nullptr;
        guard = nullptr;
    }
    sessionControl->release();
    deliveries->clear();
    transfers->release();
    queries.clear();
    handOver.release();
}

Network::LoginFields Network::loginFields() const
{
    QReadLocker locker(&lock);
    return {user, password, host, jid, displayName, port};
}

void Network::editLoginFields(const std::function<void(LoginFields&)>& edit)
{
    QWriteLocker locker(&lock);
    LoginFields fields{user, password, host, jid, displayName, port};
    edit(fields);
    user = fields.user;
    password = fields.password;
    host = fields.host;
    jid = fields.jid;
    displayName = fields.displayName;
    port = fields.port;
}

QString Network::resource()
{
    return QStringLiteral("Vantorell");
}

void Network::_initialize()
{
    // Every request is a no-op once the session is released.
    if (client || sessionControl->isReleased())
        return;
    qCDebug(lcNetwork) << "Network::"
                       << "_initialize";

    const QString login = Settings::user.value();
    editLoginFields([&login](LoginFields& fields) {
        fields.host = Endpoints::chatDomain();
        fields.port = 443;
        fields.user = login;
        fields.jid = login + QLatin1Char('@') + Endpoints::chatDomain();
    });

    client = new QXmppClient;
    if (QXmppLogger* logger = client->logger())
        logger->setLoggingType(QXmppLogger::SignalLogging);
    connect(client, &QXmppClient::disconnected, this, &Network::xmppDisconnected);
    connect(client, &QXmppClient::stateChanged, this, &Network::xmppStateChanged);
    connect(client, &QXmppClient::error, this, &Network::xmppError);
    connect(client, &QXmppClient::iqReceived, replies, &ReplyDispatch::dispatch);
    connect(client, &QXmppLoggable::logMessage, this, &Network::xmppLogMessage);
    // Any account on the server may ask the operator's address for the software, its time
    // zone and its features; the library's managers would tell everyone. The gate lets only
    // the service's own domain through (the extensions inserted below go before it), and
    // the operating system is never told, not even there.
    client->insertExtension(0, new PeerQueryGate);
    if (auto* version = client->findExtension<QXmppVersionManager>())
        version->setClientOs(QString());
    // Every received message is parsed by the service's own stanza class, which keeps the
    // custom attributes; first among the extensions, so it sees each message before the
    // library's managers do (and the library's own messageReceived never fires).
    auto* messages = new XmppMessageExtension;
    client->insertExtension(0, messages);
    connect(messages, &XmppMessageExtension::messageReceived, this, &Network::xmppMessageReceived);
    // Before the message extension; after it the guard goes first of all.
    visitorLists->install(client);
    // Before the message extension: it refuses what no parse may see.
    guard = new XmppStreamGuard;
    client->insertExtension(0, guard);
    connect(guard, &XmppStreamGuard::tlsRefused, this, &Network::xmppTlsRefused);
    connect(guard, &XmppStreamGuard::streamErrorReceived, this, &Network::xmppStreamErrorReceived);
    connect(client, &QXmppClient::presenceReceived, this, &Network::xmppPresenceReceived);

    transfers->start();

    // The client exists before the secret service answers, so a request that arrives in
    // the meantime finds it.
    readSavedPassword(login, this, [this](const QString& saved) {
        editLoginFields([&saved](LoginFields& fields) {
            // A password that the login form wrote meanwhile stays.
            if (fields.password.isEmpty())
                fields.password = saved;
        });
        initializedFlag = true;
        emit initialized();
    });
}

// Session

void Network::_login()
{
    qCDebug(lcNetwork) << "Network::";
    if (!client)
        return;
    if (isConnecting()) {
        qCDebug(lcNetwork) << "already connecting...";
        return;
    }
    // Over an open stream (or one still closing) the client logs out first.
    const bool open = client->isConnected() || client->isAuthenticated() || streamOpen(client);
    sessionControl->apply(open ? SessionState::Event::SignInOverOpenStream : SessionState::Event::SignIn);
}

bool Network::isLoggedOut() const
{
    return client && sessionControl->isLoggedOut();
}

void Network::connectToServer()
{
    qCDebug(lcNetwork) << "Network::"
                       << "connectToServer";
    qCDebug(lcNetwork) << "Connecting.......";

    if (!client)
        return;
    const LoginFields fields = loginFields();
    QXmppConfiguration config;
    config.setHost(fields.host);
    config.setPort(fields.port);
    config.setUser(fields.user);
    config.setPassword(fields.password);
    // The domain is always the production one, also when another host is used.
    config.setDomain(Endpoints::chatDomain());
    config.setResource(resource());
    config.setAutoReconnectionEnabled(true);
    config.setKeepAliveInterval(20);
    // TLS for every server but one on the own machine (the demo's stand-in), so that nobody
    // on the way can strip it and read the password; a certificate that fails verification
    // fails the connection (the library would otherwise ignore certificate errors).
    const bool tlsRequired = !Endpoints::isLoopbackHost(fields.host);
    config.setStreamSecurityMode(tlsRequired ? QXmppConfiguration::TLSRequired
                                             : QXmppConfiguration::TLSEnabled);
    guard->setTlsRequired(tlsRequired);
    config.setIgnoreSslErrors(false);
    // The old login without SASL sends the password (or a hash anyone can test guesses
    // against) as soon as a stream header lacks its version, before any TLS: never used.
    config.setUseNonSASLAuthentication(false);

    Settings::user.setValue(fields.user);
    // The password is saved once it has signed in: a mistyped one never replaces the one
    // that works.
    sessionControl->signInStarted(fields.user);
    client->connectToServer(config, QXmppPresence(QXmppPresence::Available));
}

void Network::_setState(OnlineState state)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_setState" << int(state);
    if (state == Offline) {
        // The desired state keeps its last non-zero value for the next sign-in.
        emit goOffline();
        return;
    }
    desiredState = state;
    if (!client)
        return;
    if (isConnected())
        emit updateState();
    else
        emit reconnect();
}

void Network::_updateState()
{
    // Setting a presence on a client that is not connected would start a connection of its
    // own; the session announces the desired state when it comes up.
    if (!client || !client->isConnected())
        return;
    QXmppPresence presence(QXmppPresence::Available);
    switch (desiredState.load()) {
    case Away:
        presence.setAvailableStatusType(QXmppPresence::Away);
        break;
    case Dnd:
        presence.setAvailableStatusType(QXmppPresence::DND);
        break;
    default:
        presence.setAvailableStatusType(QXmppPresence::Online);
        break;
    }
    client->setClientPresence(presence);
}

void Network::_reconnect()
{
    qCDebug(lcNetwork) << "Network::"
                       << "_reconnect";
    emit login();
}

void Network::_goOffline()
{
    qCDebug(lcNetwork) << "Network::"
                       << "goOffline";
    if (!client) {
        sessionControl->enter(SessionState::State::Offline);
        return;
    }
    // Also a re-login that was waiting for a log-out: it must not bring the session back.
    sessionControl->apply(SessionState::Event::GoOffline);
}

void Network::_cancelLogin()
{
    emit goOffline();
    emit XmppError(0);
}

void Network::goOnline()
{
    qCDebug(lcNetwork) << "goOnline";
    emit setState(Online);
}

void Network::goDnd()
{
    qCDebug(lcNetwork) << "goDnd";
    emit setState(Dnd);
}

void Network::goAway()
{
    qCDebug(lcNetwork) << "goAway";
    emit setState(Away);
}

void Network::xmppStateChanged(QXmppClient::State state)
{
    if (client->isConnected() && client->isAuthenticated()) {
        sessionControl->apply(SessionState::Event::SignedIn);
    } else if (state == QXmppClient::ConnectingState) {
        // Ours or the library's reconnection: either way the whole sign-in has its bound.
        sessionControl->clientConnecting();
    } else if (state == QXmppClient::DisconnectedState) {
        currentState = Offline;
        // A stream that never got connected ends without disconnected().
        sessionControl->clientDisconnected();
    }
    emit stateChanged();
}

void Network::xmppDisconnected()
{
    qCDebug(lcNetwork) << "Disconnected";
    // After a log-out (going offline, a stream error) the session is over; any other end of
    // the stream (a lost connection, a clean end, a server going away) is made good again.
    sessionControl->apply(client->clientPresence().type() == QXmppPresence::Unavailable
                              ? SessionState::Event::LoggedOutStreamEnded
                              : SessionState::Event::StreamEnded);
}

void Network::xmppError(QXmppClient::Error error)
{
    switch (error) {
    case QXmppClient::XmppStreamError: {
        if (sessionControl->takeStreamErrorEvent() == SessionState::Event::ServerGoingAway) {
            // Not this session's fault: the stream ends, and the connection is made again as
            // after a drop, with the availability the operator had. Nothing to report yet.
            qCDebug(lcNetwork) << "XMPP STREAM ERROR" << client->xmppStreamError()
                               << "(the server is going away)";
            sessionControl->apply(SessionState::Event::ServerGoingAway);
            break;
        }
        // Log out as a sign-out would, so that the library does not reconnect.
        if (client->configuration().autoReconnectionEnabled())
            sessionControl->apply(SessionState::Event::StreamError);
        const int condition = client->xmppStreamError();
        qCDebug(lcNetwork) << "XMPP STREAM ERROR" << condition;
        emit XmppError(condition);
        break;
    }
    case QXmppClient::SocketError: {
        const int code = client->socketError();
        qCDebug(lcNetwork) << "SOCKET ERROR" << code;
        if (client->clientPresence().type() == QXmppPresence::Unavailable) {
            // The end of a stream that was logged out (a stream error or going offline): the
            // library has just scheduled a reconnection, which is stopped once the stream is
            // down (a log-out now would say "Logged out" a second time). The reason was
            // reported already, so no signal.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (client && client->clientPresence().type() == QXmppPresence::Unavailable) {
                        client->disconnectFromServer();
                        sessionControl->noteLoggedOut();
                    }
                },
                Qt::QueuedConnection);
            break;
        }
        // The library has scheduled its reconnection.
        scaleLibraryReconnection(client, sessionControl->reconnectionDelay());
        emit SocketError(code);
        break;
    }
    case QXmppClient::KeepAliveError:
        qCDebug(lcNetwork) << "KEEP ALIVE ERROR";
        scaleLibraryReconnection(client, sessionControl->reconnectionDelay());
        break;
    case QXmppClient::NoError:
        break;
    }
}

void Network::xmppTlsRefused()
{
    qCDebug(lcNetwork) << "TLS REFUSED";
    Diagnostics::Log(QStringLiteral("The server offered no TLS: the sign-in was refused") +
                     VANTORELL_LOG_LOCATION());
    // Nothing has been said on the stream yet; end it as a sign-out would, so that the
    // library does not try again on its own, and tell the login form.
    sessionControl->apply(SessionState::Event::TlsRefused);
    emit SocketError(int(QAbstractSocket::SslHandshakeFailedError));
}

void Network::xmppStreamErrorReceived(const QString& condition, const QString& text)
{
    // Told before the library reads the error, so that its error signal finds it there.
    const bool goingAway = serverGoesAway(condition) && client->configuration().autoReconnectionEnabled();
    sessionControl->streamErrorReceived(text, goingAway);
    const QString said = text.isEmpty() ? QString() : QStringLiteral(", saying \"%1\"").arg(text);
    if (goingAway)
        Diagnostics::Log(
            QStringLiteral("The server ended the stream (%1%2): connecting again as after a lost "
                           "connection")
                .arg(condition, said) +
            VANTORELL_LOG_LOCATION());
    else if (!said.isEmpty())
        Diagnostics::Log(QStringLiteral("The server ended the session (%1%2)").arg(condition, said) +
                         VANTORELL_LOG_LOCATION());
}

QString Network::lastStreamErrorText() const
{
    return sessionControl->lastStreamErrorText();
}

bool Network::isReadGated() const
{
    return visitorLists->isReadGated();
}

void Network::xmppPresenceReceived(const QXmppPresence& presence)
{
    // Only the echo from the console's own resource tells the confirmed state. Every
    // operator's console signs in with the same resource, so the account is checked too:
    // another operator's presence must never move this operator's state.
    if (!presence.from().endsWith(QLatin1Char('/') + resource()))
        return;
    if (QXmppUtils::jidToBareJid(presence.from())
            .compare(client->configuration().jidBare(), Qt::CaseInsensitive) != 0)
        return;
    if (presence.type() == QXmppPresence::Unavailable) {
        if (currentState != Offline) {
            currentState = Offline;
            sessionControl->apply(SessionState::Event::OwnPresenceWithdrawn);
            emit stateChanged();
        }
        return;
    }
    OnlineState confirmed = Online;
    switch (presence.availableStatusType()) {
    case QXmppPresence::DND:
        confirmed = Dnd;
        break;
    case QXmppPresence::Away:
        confirmed = Away;
        break;
    default:
        confirmed = Online;
        break;
    }
    if (currentState.exchange(confirmed) != confirmed)
        emit stateChanged();
}

void Network::xmppLogMessage(QXmppLogger::MessageType type, const QString& message)
{
    const bool incoming = type == QXmppLogger::ReceivedMessage;
    bool previews = false;
    const QString traffic = incoming ? messageDispatch->loggedTraffic(message, &previews) : message;
    if (traffic.isEmpty())
        return; // only previews beyond the limit
    // Masked whole, then shortened: a cut can never expose part of a payload.
    const QString line = Diagnostics::shortened(XmppLogMask::mask(traffic));
    const QString mark = incoming ? QStringLiteral("<=") : QStringLiteral("=>");

    // Strangers set the pace of both ways (receipts and answers go out for what comes in).
    const Diagnostics::Kind kind = !incoming  ? Diagnostics::Sent
                                   : previews ? Diagnostics::Previews
                                              : Diagnostics::Received;
    Diagnostics::Log(mark + QLatin1Char('\t') + line + VANTORELL_LOG_LOCATION(), kind);
    if (!line.contains(QLatin1String("###supervising###")) &&
        !line.contains(QLatin1String("&lt;&lt;&lt;command|")))
        qCDebug(lcXmpp).noquote() << mark << line;
    emit logMessage(line, QTime::currentTime(), incoming, line.startsWith(QLatin1String("<iq")),
                    line.startsWith(QLatin1String("<message")), false);
}

void Network::setTransferStallTimeout(int ms)
{
    transfers->setStallTimeout(ms);
}

// The transfers do nothing until initialisation has made their access manager, nor once the
// session is released.
void Network::_getRemoteFileSize(QString url)
{
    transfers->getRemoteFileSize(url);
}

void Network::_downloadFile(QString url, qlonglong maxBytes)
{
    transfers->downloadFile(url, maxBytes);
}

void Network::_uploadFile(QString url)
{
    transfers->uploadFile(url);
}

void Network::_cancelFileOperations()
{
    transfers->cancelAll();
}

void Network::_sendPacket(const QXmppStanza& packet)
{
    qCDebug(lcNetwork) << "Network::"
                       << "_sendPacket";
    // Nothing goes out once the session is released (a request queued before shutdown).
    if (client)
        client->sendPacket(packet);
}
