/*
 * Maps each session event, given the current state, to the next state and the action the service
 * is to take, and names states, events and actions for logs. transition keeps no state of its own:
 * the caller stores the returned next state and carries out the action. SignIn,
 * SignInOverOpenStream, SignedIn and TlsRefused give the same step from every state, while the
 * other events switch on from. The name functions return fixed strings and fall back to "?" for a
 * value outside their enum.
 */
#include "Network/SessionState.h"

namespace SessionState {

// Every listed case returns. A from value outside the listed states leaves an inner switch through
// break and reaches the final line, which keeps the state and asks for nothing.
Step transition(State from, Event event)
{
    switch (event) {
    case Event::SignIn:
        return {State::SigningIn, Action::Connect};
    case Event::GoOffline:
        // Nothing left to end: the log-out is not said a second time.
        if (from == State::LoggedOut)
            return {State::LoggedOut, Action::LogOut};
        return {State::Offline, Action::LogOut};
    case Event::SignInOverOpenStream:
        // The connection is made again once the stream is down.
        return {State::Relogin, Action::LogOut};
    case Event::SignedIn:
        return {State::Up, Action::Announce};
    // A stream that ends without a log-out keeps a sign-in in SigningIn and makes a live session
    // Lost, and either way a reconnection is scheduled. Relogin was waiting for exactly this end,
    // so the fresh sign-in starts. Example: Ready with StreamEnded gives {Lost,
    // ScheduleReconnection}.
    case Event::StreamEnded:
        switch (from) {
        case State::Offline:
        case State::LoggedOut:
            return {from, Action::None};
        case State::SigningIn:
            return {State::SigningIn, Action::ScheduleReconnection};
        case State::Up:
        case State::Ready:
        case State::Lost:
            return {State::Lost, Action::ScheduleReconnection};
        case State::Relogin:
            return {State::SigningIn, Action::Connect};
        }
        break;
    // After a log-out, Up, Ready and Lost fall to Offline and nothing reconnects. LoggedOut stays
    // as it is, so its completed log-out is not undone.
    case Event::LoggedOutStreamEnded:
        switch (from) {
        case State::Relogin:
            return {State::SigningIn, Action::Connect};
        case State::SigningIn:
            // What is left of the stream that a re-login closed: the new sign-in goes on.
            return {State::SigningIn, Action::None};
        case State::LoggedOut:
            return {State::LoggedOut, Action::None};
        case State::Offline:
        case State::Up:
        case State::Ready:
        case State::Lost:
            return {State::Offline, Action::None};
        }
        break;
    case Event::StreamError:
        // A re-login's log-out is under way: the sign-in follows it all the same.
        if (from == State::Relogin)
            return {State::Relogin, Action::LogOut};
        return {State::Offline, Action::LogOut};
    case Event::ServerGoingAway:
        // Not this session's fault: the end of its stream is a lost connection.
        return {from, Action::None};
    case Event::TlsRefused:
        return {State::Offline, Action::LogOut};
    // Lost retries the stuck attempt. Up and Ready are already authenticated, so a late bound does
    // nothing there. Offline, SigningIn and Relogin give up and end Offline. Example: SigningIn
    // with SignInTimedOut gives {Offline, GiveUp}.
    case Event::SignInTimedOut:
        switch (from) {
        case State::Lost:
            return {State::Lost, Action::RetryStuck};
        case State::Up:
        case State::Ready:
            return {from, Action::None};
        case State::LoggedOut:
            return {State::LoggedOut, Action::None};
        case State::Offline:
        case State::SigningIn:
        case State::Relogin:
            return {State::Offline, Action::GiveUp};
        }
        break;
    // Only a session still trying to connect (SigningIn or Lost) acts on the delay. A delay that
    // passes after the session went offline or came up does nothing.
    case Event::ReconnectionDue:
        if (from == State::SigningIn || from == State::Lost)
            return {from, Action::Reconnect};
        return {from, Action::None};
    case Event::InitReplied:
    case Event::OwnPresenceWithdrawn:
        // Either ends the wait that still counted as connecting.
        if (from == State::Up)
            return {State::Ready, Action::None};
        return {from, Action::None};
    // Only Offline moves to LoggedOut, so a completion reported after a new sign-in has begun
    // leaves that sign-in alone.
    case Event::LogOutComplete:
        if (from == State::Offline)
            return {State::LoggedOut, Action::None};
        return {from, Action::None};
    }
    return {from, Action::None};
}

// Up still counts as connecting until InitReplied or OwnPresenceWithdrawn moves it to Ready.
// Relogin does not count as connecting.
bool isConnecting(State state)
{
    return state == State::SigningIn || state == State::Up || state == State::Lost;
}

// Lost is not signed in, though it was up before.
bool isSignedIn(State state)
{
    return state == State::Up || state == State::Ready;
}

// For logs; "?" only for a value outside the enum.
const char* name(State state)
{
    switch (state) {
    case State::Offline:
        return "Offline";
    case State::LoggedOut:
        return "LoggedOut";
    case State::SigningIn:
        return "SigningIn";
    case State::Up:
        return "Up";
    case State::Ready:
        return "Ready";
    case State::Lost:
        return "Lost";
    case State::Relogin:
        return "Relogin";
    }
    return "?";
}

const char* name(Event event)
{
    switch (event) {
    case Event::SignIn:
        return "SignIn";
    case Event::SignInOverOpenStream:
        return "SignInOverOpenStream";
    case Event::SignedIn:
        return "SignedIn";
    case Event::StreamEnded:
        return "StreamEnded";
    case Event::LoggedOutStreamEnded:
        return "LoggedOutStreamEnded";
    case Event::StreamError:
        return "StreamError";
    case Event::ServerGoingAway:
        return "ServerGoingAway";
    case Event::TlsRefused:
        return "TlsRefused";
    case Event::SignInTimedOut:
        return "SignInTimedOut";
    case Event::GoOffline:
        return "GoOffline";
    case Event::ReconnectionDue:
        return "ReconnectionDue";
    case Event::InitReplied:
        return "InitReplied";
    case Event::OwnPresenceWithdrawn:
        return "OwnPresenceWithdrawn";
    case Event::LogOutComplete:
        return "LogOutComplete";
    }
    return "?";
}

const char* name(Action action)
{
    switch (action) {
    case Action::None:
        return "None";
    case Action::Connect:
        return "Connect";
    case Action::LogOut:
        return "LogOut";
    case Action::Announce:
        return "Announce";
    case Action::ScheduleReconnection:
        return "ScheduleReconnection";
    case Action::Reconnect:
        return "Reconnect";
    case Action::GiveUp:
        return "GiveUp";
    case Action::RetryStuck:
        return "RetryStuck";
    }
    return "?";
}

} // namespace SessionState
