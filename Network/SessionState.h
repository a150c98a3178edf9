#pragma once

// The operator's XMPP session as the network service drives it: where it stands, what can
// happen to it, and what the service does about each event. One table, so that every path
// through sign-in, loss, reconnection and log-out is read in one place.
namespace SessionState {

enum class State
{
    // No session, and none is tried until the operator signs in.
    Offline,
    // The operator's sign-in is under way; a stuck attempt is given up.
    SigningIn,
    // Connected and authenticated.
    Up,
    // It was up and its stream ended without a log-out: it is made again, by the library
    // after a socket error or by the service after the reconnection delay; a stuck attempt
    // is tried again.
    Lost,
    // Logged out for a fresh sign-in, which starts once the stream is down.
    Relogin,
};

enum class Event
{
    // The operator signs in and no stream is open.
    SignIn,
    // The operator signs in while a stream is open (up, or still closing).
    SignInOverOpenStream,
    // The client is connected and authenticated.
    SignedIn,
    // The stream is down and the client was not logged out (a lost connection, a clean end
    // of stream, a server going away).
    StreamEnded,
    // The stream is down after a log-out.
    LoggedOutStreamEnded,
    // A stream error that ends the session for good (conflict, not-authorized, ...).
    StreamError,
    // A stream error that says the server is going away: its end is a lost connection.
    ServerGoingAway,
    // The server offered no TLS where it is required.
    TlsRefused,
    // The sign-in bound passed with the attempt still stuck.
    SignInTimedOut,
    // The operator goes offline.
    GoOffline,
    // The reconnection delay passed.
    ReconnectionDue,
};

enum class Action
{
    None,
    // The operator's sign-in with the login fields as they stand.
    Connect,
    // The client logs out: no reconnection of the library's follows.
    LogOut,
    // The session is up: the presence and the sign-in query go out.
    Announce,
    // Connected again after the reconnection delay, unless the library does it.
    ScheduleReconnection,
    // The client connects again with the configuration and presence it has.
    Reconnect,
    // The stuck sign-in is ended and reported, so that the form is ready for another try.
    GiveUp,
    // The stuck attempt is aborted and made again (a server still starting).
    RetryStuck,
};

struct Step
{
    State next;
    Action action;
};

// What event does to a session in state from.
Step transition(State from, Event event);

const char* name(State state);
const char* name(Event event);
const char* name(Action action);

} // namespace SessionState
