#pragma once

// The operator's XMPP session as the network service drives it: where it stands, what can
// happen to it, and what the service does about each event. One table, so that every path
// through sign-in, loss, reconnection and log-out is read in one place.
namespace SessionState {

enum class State
{
    // No session, and none is tried until the operator signs in; its log-out may still be
    // under way (the stream closing, a reconnection of the library's being stopped).
    Offline,
    // Offline, and the log-out is complete: the stream is closed and no reconnection is due.
    LoggedOut,
    // The operator's sign-in is under way; a stuck attempt is given up.
    SigningIn,
    // Connected and authenticated, the presence and the sign-in query sent: the sign-in reply
    // is awaited, and until it comes the session still counts as connecting.
    Up,
    // Up, and the sign-in reply has come (or the own presence was withdrawn meanwhile).
    Ready,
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
    // The service's reply to the sign-in query arrived.
    InitReplied,
    // The server echoed the console's own presence as unavailable.
    OwnPresenceWithdrawn,
    // Offline, the stream is closed and no reconnection of anyone's is due.
    LogOutComplete,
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

// What the service tells of a session in state: a sign-in or reconnection is under way and
// not yet answered (isConnecting), and the session is authenticated (isConnected, with the
// confirmed availability).
bool isConnecting(State state);
bool isSignedIn(State state);

const char* name(State state);
const char* name(Event event);
const char* name(Action action);

} // namespace SessionState
