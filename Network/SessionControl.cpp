#include "Network/SessionControl.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"

#include <QDebug>
#include <QTimer>

#include <utility>

SessionControl::SessionControl(Probes probes, QObject* parent) : QObject(parent), probes(std::move(probes))
{
    // Children, so that they move to the network thread with the service.
    signInTimer = new QTimer(this);
    signInTimer->setSingleShot(true);
    connect(signInTimer, &QTimer::timeout, this, &SessionControl::signInTimedOut);
    reconnectionTimer = new QTimer(this);
    reconnectionTimer->setSingleShot(true);
    connect(reconnectionTimer, &QTimer::timeout, this,
            [this] { apply(SessionState::Event::ReconnectionDue); });
}

void SessionControl::enter(SessionState::State next)
{
    const SessionState::State before = session.exchange(next);
    const bool connecting = SessionState::isConnecting(next);
    if (SessionState::isConnecting(before) != connecting)
        emit connectingStatusChanged(connecting);
}

void SessionControl::apply(SessionState::Event event)
{
    const SessionState::Step step = SessionState::transition(session.load(), event);
    // Set first: the client may report the stream's end from inside an action.
    enter(step.next);
    switch (step.action) {
    case SessionState::Action::None:
        break;
    case SessionState::Action::Connect:
        if (event == SessionState::Event::SignIn) {
            reconnectionTimer->stop();
            emit connectRequested();
            break;
        }
        // Queued: the socket finishes its own disconnection before it is opened again.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (session == SessionState::State::SigningIn) {
                    reconnectionTimer->stop();
                    emit connectRequested();
                }
            },
            Qt::QueuedConnection);
        break;
    case SessionState::Action::LogOut:
        signInTimer->stop();
        reconnectionTimer->stop();
        // The session is over once the log-out is made (the state says so already), even while
        // the stream still closes: an error reported next finds the service ready to sign in.
        emit logOutRequested();
        break;
    case SessionState::Action::Announce:
        signInTimer->stop();
        reconnectionTimer->stop();
        emit announceRequested();
        break;
    case SessionState::Action::ScheduleReconnection:
        // After a socket or keep-alive error the library connects again by itself; after any
        // other end of the stream it does not.
        if (!probes.libraryReconnects())
            reconnectionTimer->start(reconnectionDelayMs.load());
        break;
    case SessionState::Action::Reconnect:
        if (!probes.libraryReconnects() && !probes.streamOpen() && !probes.loggedOutPresence())
            emit reconnectRequested();
        break;
    case SessionState::Action::GiveUp:
        reconnectionTimer->stop();
        emit giveUpRequested();
        break;
    case SessionState::Action::RetryStuck:
        // The next attempt may not be stuck (a server still starting): the session stays
        // "connecting".
        emit retryRequested();
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (isConnecting() && !probes.streamOpen())
                    emit reconnectRequested();
            },
            Qt::QueuedConnection);
        break;
    }
    if (session == SessionState::State::Offline) {
        reconnectionTimer->stop();
        noteLoggedOut();
    }
}

void SessionControl::clientConnecting()
{
    if (!signInTimer->isActive())
        signInTimer->start(signInTimeoutMs.load());
}

void SessionControl::clientDisconnected()
{
    signInTimer->stop();
    if (!probes.streamOpen() && session == SessionState::State::Relogin)
        apply(SessionState::Event::LoggedOutStreamEnded);
    noteLoggedOut();
}

bool SessionControl::isLoggedOut() const
{
    const SessionState::State now = session.load();
    return (now == SessionState::State::Offline || now == SessionState::State::LoggedOut) &&
           !probes.streamOpen() && !reconnectionTimer->isActive() && !probes.libraryReconnects() &&
           probes.loggedOutPresence();
}

void SessionControl::noteLoggedOut()
{
    // The stream's end and the library's stopped reconnection come in either order; the
    // first of them that finds both done says it, once (the session is then LoggedOut).
    if (session == SessionState::State::Offline && isLoggedOut()) {
        apply(SessionState::Event::LogOutComplete);
        qCDebug(lcNetwork) << "Logged out: no reconnection is due";
    }
}

void SessionControl::release()
{
    released = true;
    signInTimer->stop();
    reconnectionTimer->stop();
}

void SessionControl::signInStarted(const QString& login)
{
    passwordUnsaved = true;
    signInLogin = login;
    streamErrorEvent = SessionState::Event::StreamError;
    std::atomic_store(&streamErrorText, std::make_shared<const QString>());
}

std::optional<QString> SessionControl::takeUnsavedLogin()
{
    if (!std::exchange(passwordUnsaved, false))
        return std::nullopt;
    return signInLogin;
}

void SessionControl::streamErrorReceived(const QString& text, bool goingAway)
{
    std::atomic_store(&streamErrorText, std::make_shared<const QString>(text));
    streamErrorEvent = goingAway ? SessionState::Event::ServerGoingAway : SessionState::Event::StreamError;
}

SessionState::Event SessionControl::takeStreamErrorEvent()
{
    return std::exchange(streamErrorEvent, SessionState::Event::StreamError);
}

QString SessionControl::lastStreamErrorText() const
{
    return *std::atomic_load(&streamErrorText);
}

void SessionControl::signInTimedOut()
{
    qCDebug(lcNetwork) << "SIGN-IN TIMEOUT";
    Diagnostics::Log(QStringLiteral("The sign-in took longer than %1 s and was given up")
                         .arg(signInTimeoutMs.load() / 1000.0) +
                     VANTORELL_LOG_LOCATION());
    // The operator's sign-in is ended, so that the form is ready for another try; the
    // library's reconnection of a session that was up is tried again.
    apply(SessionState::Event::SignInTimedOut);
}
