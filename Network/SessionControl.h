#pragma once

#include "Network/SessionState.h"

#include <QObject>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

// The operator's session as the network service drives it, beside the client on the network
// thread: where it stands (SessionState's table), the sign-in bound and the reconnection
// delay. It reads the client through the probes and asks the service for what the client is
// to do by its signals, each emitted at once from the event that calls for it (the client may
// report the stream's end from inside such a request: the state is set before).
class SessionControl : public QObject
{
    Q_OBJECT
public:
    // What the session reads of the client; each is false when there is no client.
    struct Probes
    {
        // The client's socket is still in use (connecting, open or still closing).
        std::function<bool()> streamOpen;
        // A reconnection of the library's own is due.
        std::function<bool()> libraryReconnects;
        // The client's own presence is unavailable: it was logged out.
        std::function<bool()> loggedOutPresence;
    };

    static constexpr int defaultSignInTimeoutMs = 30000;
    static constexpr int defaultReconnectionDelayMs = 10000;

    explicit SessionControl(Probes probes, QObject* parent = nullptr);

    // Callable from any thread.
    SessionState::State state() const { return session.load(); }
    bool isConnecting() const { return SessionState::isConnecting(state()); }
    void setSignInTimeout(int ms) { signInTimeoutMs.store(ms); }
    void setReconnectionDelay(int ms) { reconnectionDelayMs.store(ms); }
    int reconnectionDelay() const { return reconnectionDelayMs.load(); }

    // Moves the session on by its transition table and asks for what the step says.
    void apply(SessionState::Event event);
    // Moves the session to next without a step (no client, or the session released).
    void enter(SessionState::State next);
    // The client connects (the operator's sign-in or a reconnection): the whole sign-in has
    // its bound from here.
    void clientConnecting();
    // The client is disconnected; a re-login that waited for a stream that never got
    // connected goes ahead once the socket is closed.
    void clientDisconnected();
    // Offline, the stream is closed and no reconnection of anyone's is due.
    bool isLoggedOut() const;
    // Says it once a session, when the log-out is complete (the session is then LoggedOut).
    void noteLoggedOut();
    // Stops both timers: nothing is asked for by them afterwards, and the service makes no
    // session again.
    void release();
    bool isReleased() const { return released; }

    // The operator's sign-in under login starts with the password it was given, which is saved
    // once it has signed in (a mistyped one never replaces the one that works); the last
    // stream error is forgotten.
    void signInStarted(const QString& login);
    // The login whose password has just signed in and is not saved yet; once a sign-in.
    std::optional<QString> takeUnsavedLogin();

    // The server has sent a stream error saying text (empty when it said nothing); goingAway:
    // it is going away, or the path to it broke, and a later connection mends that. Told
    // before the library reports the error.
    void streamErrorReceived(const QString& text, bool goingAway);
    // What the stream error the library reports now is to the session (StreamError or
    // ServerGoingAway); a later error without the server's word is a StreamError.
    SessionState::Event takeStreamErrorEvent();
    // What the server said with the last stream error, one plain line. Callable from any
    // thread.
    QString lastStreamErrorText() const;

signals:
    void connectingStatusChanged(bool isConnecting);
    // The operator's sign-in with the login fields as they stand.
    void connectRequested();
    // The client logs out: no reconnection of the library's follows.
    void logOutRequested();
    // The session is up: the presence and the sign-in query go out.
    void announceRequested();
    // The client connects again with the configuration and presence it has.
    void reconnectRequested();
    // The stuck sign-in is to be ended and reported.
    void giveUpRequested();
    // The stuck attempt is to be aborted; a reconnection follows, queued.
    void retryRequested();

private:
    void signInTimedOut();

    Probes probes;
    std::atomic<SessionState::State> session{SessionState::State::Offline};
    QTimer* signInTimer = nullptr;
    QTimer* reconnectionTimer = nullptr;
    std::atomic<int> signInTimeoutMs{defaultSignInTimeoutMs};
    std::atomic<int> reconnectionDelayMs{defaultReconnectionDelayMs};
    bool released = false;
    bool passwordUnsaved = false;
    QString signInLogin;
    SessionState::Event streamErrorEvent = SessionState::Event::StreamError;
    // Written on the network thread, read anywhere.
    std::shared_ptr<const QString> streamErrorText = std::make_shared<const QString>();
};
