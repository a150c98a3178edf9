// The session's transitions, row by row: for each state and event, the state that follows
// and what the service does about it.

#include "Network/SessionState.h"

#include <QtTest>

using SessionState::Action;
using SessionState::Event;
using SessionState::State;

Q_DECLARE_METATYPE(SessionState::State)
Q_DECLARE_METATYPE(SessionState::Event)
Q_DECLARE_METATYPE(SessionState::Action)

class TestSessionState : public QObject
{
    Q_OBJECT
private slots:
    void transition_data();
    void transition();
    void everyStreamEndWithoutLogOutComesBack_data();
    void everyStreamEndWithoutLogOutComesBack();
    void whatTheStateTells_data();
    void whatTheStateTells();
    void eventsLeadTo_data();
    void eventsLeadTo();
};

namespace {
void row(State from, Event event, State next, Action action)
{
    QTest::addRow("%s + %s", SessionState::name(from), SessionState::name(event))
        << from << event << next << action;
}

const State allStates[] = {State::Offline, State::SigningIn, State::Up, State::Lost, State::Relogin};
// The states whose events read as the older ones' do: waiting for nothing more once up, and
// offline with the log-out complete.
const State everyState[] = {State::Offline, State::LoggedOut, State::SigningIn, State::Up,
                            State::Ready,   State::Lost,      State::Relogin};

State run(const QVector<Event>& events)
{
    State state = State::Offline;
    for (Event event : events)
        state = SessionState::transition(state, event).next;
    return state;
}
} // namespace

void TestSessionState::transition_data()
{
    QTest::addColumn<State>("from");
    QTest::addColumn<Event>("event");
    QTest::addColumn<State>("next");
    QTest::addColumn<Action>("action");

    // The operator signs in: at once with no stream, else after a log-out.
    for (State from : allStates) {
        row(from, Event::SignIn, State::SigningIn, Action::Connect);
        row(from, Event::SignInOverOpenStream, State::Relogin, Action::LogOut);
        row(from, Event::SignedIn, State::Up, Action::Announce);
        row(from, Event::GoOffline, State::Offline, Action::LogOut);
        row(from, Event::TlsRefused, State::Offline, Action::LogOut);
        // A server going away changes nothing until its stream ends.
        row(from, Event::ServerGoingAway, from, Action::None);
    }

    // The end of a stream that was not logged out is a lost connection, made again.
    row(State::Offline, Event::StreamEnded, State::Offline, Action::None);
    row(State::SigningIn, Event::StreamEnded, State::SigningIn, Action::ScheduleReconnection);
    row(State::Up, Event::StreamEnded, State::Lost, Action::ScheduleReconnection);
    row(State::Lost, Event::StreamEnded, State::Lost, Action::ScheduleReconnection);
    row(State::Relogin, Event::StreamEnded, State::SigningIn, Action::Connect);

    // After a log-out the session is over, unless a sign-in waits for it.
    row(State::Offline, Event::LoggedOutStreamEnded, State::Offline, Action::None);
    row(State::Up, Event::LoggedOutStreamEnded, State::Offline, Action::None);
    row(State::Lost, Event::LoggedOutStreamEnded, State::Offline, Action::None);
    row(State::Relogin, Event::LoggedOutStreamEnded, State::SigningIn, Action::Connect);
    row(State::SigningIn, Event::LoggedOutStreamEnded, State::SigningIn, Action::None);

    // A stream error ends the session with a log-out; a waiting re-login still follows.
    row(State::Offline, Event::StreamError, State::Offline, Action::LogOut);
    row(State::SigningIn, Event::StreamError, State::Offline, Action::LogOut);
    row(State::Up, Event::StreamError, State::Offline, Action::LogOut);
    row(State::Lost, Event::StreamError, State::Offline, Action::LogOut);
    row(State::Relogin, Event::StreamError, State::Relogin, Action::LogOut);

    // The sign-in bound: the operator's attempt is given up, a reconnection tried again.
    row(State::Offline, Event::SignInTimedOut, State::Offline, Action::GiveUp);
    row(State::SigningIn, Event::SignInTimedOut, State::Offline, Action::GiveUp);
    row(State::Relogin, Event::SignInTimedOut, State::Offline, Action::GiveUp);
    row(State::Lost, Event::SignInTimedOut, State::Lost, Action::RetryStuck);
    row(State::Up, Event::SignInTimedOut, State::Up, Action::None);

    // The reconnection delay: only a session still wanted connects again.
    row(State::SigningIn, Event::ReconnectionDue, State::SigningIn, Action::Reconnect);
    row(State::Lost, Event::ReconnectionDue, State::Lost, Action::Reconnect);
    row(State::Offline, Event::ReconnectionDue, State::Offline, Action::None);
    row(State::Up, Event::ReconnectionDue, State::Up, Action::None);
    row(State::Relogin, Event::ReconnectionDue, State::Relogin, Action::None);

    // Up once the sign-in reply has come: ready; lost like a session that is up.
    for (State from : {State::Ready, State::LoggedOut}) {
        row(from, Event::SignIn, State::SigningIn, Action::Connect);
        row(from, Event::SignInOverOpenStream, State::Relogin, Action::LogOut);
        row(from, Event::SignedIn, State::Up, Action::Announce);
        row(from, Event::TlsRefused, State::Offline, Action::LogOut);
        row(from, Event::StreamError, State::Offline, Action::LogOut);
        row(from, Event::ServerGoingAway, from, Action::None);
        row(from, Event::SignInTimedOut, from, Action::None);
        row(from, Event::ReconnectionDue, from, Action::None);
    }
    row(State::Ready, Event::GoOffline, State::Offline, Action::LogOut);
    row(State::Ready, Event::StreamEnded, State::Lost, Action::ScheduleReconnection);
    row(State::Ready, Event::LoggedOutStreamEnded, State::Offline, Action::None);
    // Logged out already: going offline again says nothing new, no end of a stream matters.
    row(State::LoggedOut, Event::GoOffline, State::LoggedOut, Action::LogOut);
    row(State::LoggedOut, Event::StreamEnded, State::LoggedOut, Action::None);
    row(State::LoggedOut, Event::LoggedOutStreamEnded, State::LoggedOut, Action::None);

    // The sign-in reply, or the own presence withdrawn, ends the wait of a session that is up;
    // the log-out is complete only for a session that is offline.
    for (State from : everyState) {
        const State replied = from == State::Up ? State::Ready : from;
        row(from, Event::InitReplied, replied, Action::None);
        row(from, Event::OwnPresenceWithdrawn, replied, Action::None);
        row(from, Event::LogOutComplete, from == State::Offline ? State::LoggedOut : from, Action::None);
    }
}

void TestSessionState::transition()
{
    QFETCH(State, from);
    QFETCH(Event, event);
    QFETCH(State, next);
    QFETCH(Action, action);
    const SessionState::Step step = SessionState::transition(from, event);
    QCOMPARE(SessionState::name(step.next), SessionState::name(next));
    QCOMPARE(SessionState::name(step.action), SessionState::name(action));
}

void TestSessionState::everyStreamEndWithoutLogOutComesBack_data()
{
    QTest::addColumn<QVector<Event>>("events");
    // A session that was up, lost in each way the stream can end without a log-out.
    QTest::newRow("clean end") << QVector<Event>{Event::SignIn, Event::SignedIn, Event::StreamEnded};
    QTest::newRow("going away") << QVector<Event>{Event::SignIn, Event::SignedIn, Event::ServerGoingAway,
                                                  Event::StreamEnded};
    QTest::newRow("failed reconnection")
        << QVector<Event>{Event::SignIn, Event::SignedIn, Event::StreamEnded, Event::StreamEnded};
    QTest::newRow("during the sign-in") << QVector<Event>{Event::SignIn, Event::StreamEnded};
    QTest::newRow("after a re-login") << QVector<Event>{
        Event::SignIn,   Event::SignedIn,   Event::SignInOverOpenStream, Event::LoggedOutStreamEnded,
        Event::SignedIn, Event::StreamEnded};
}

void TestSessionState::everyStreamEndWithoutLogOutComesBack()
{
    QFETCH(QVector<Event>, events);
    State state = State::Offline;
    Action last = Action::None;
    for (Event event : events) {
        const SessionState::Step step = SessionState::transition(state, event);
        state = step.next;
        last = step.action;
    }
    QCOMPARE(SessionState::name(last), SessionState::name(Action::ScheduleReconnection));
    // And the delay's end connects it again.
    QCOMPARE(SessionState::name(SessionState::transition(state, Event::ReconnectionDue).action),
             SessionState::name(Action::Reconnect));
}

void TestSessionState::whatTheStateTells_data()
{
    QTest::addColumn<State>("state");
    QTest::addColumn<bool>("connecting");
    QTest::addColumn<bool>("signedIn");
    QTest::newRow("Offline") << State::Offline << false << false;
    QTest::newRow("LoggedOut") << State::LoggedOut << false << false;
    QTest::newRow("SigningIn") << State::SigningIn << true << false;
    // Signed in, the sign-in reply still awaited.
    QTest::newRow("Up") << State::Up << true << true;
    QTest::newRow("Ready") << State::Ready << false << true;
    QTest::newRow("Lost") << State::Lost << true << false;
    // Logging out for the next sign-in, which has not started yet.
    QTest::newRow("Relogin") << State::Relogin << false << false;
}

void TestSessionState::whatTheStateTells()
{
    QFETCH(State, state);
    QFETCH(bool, connecting);
    QFETCH(bool, signedIn);
    QCOMPARE(SessionState::isConnecting(state), connecting);
    QCOMPARE(SessionState::isSignedIn(state), signedIn);
}

void TestSessionState::eventsLeadTo_data()
{
    QTest::addColumn<QVector<Event>>("events");
    QTest::addColumn<State>("end");
    // Whatever the connection was doing, going offline ends the connecting.
    QTest::newRow("offline while lost") << QVector<Event>{Event::SignIn, Event::SignedIn, Event::InitReplied,
                                                          Event::StreamEnded, Event::GoOffline}
                                        << State::Offline;
    QTest::newRow("offline while lost, failed again")
        << QVector<Event>{Event::SignIn,      Event::SignedIn,  Event::InitReplied, Event::StreamEnded,
                          Event::StreamEnded, Event::GoOffline, Event::StreamEnded, Event::LogOutComplete}
        << State::LoggedOut;
    QTest::newRow("offline while signing in")
        << QVector<Event>{Event::SignIn, Event::GoOffline} << State::Offline;
    QTest::newRow("offline while awaiting the reply")
        << QVector<Event>{Event::SignIn, Event::SignedIn, Event::GoOffline} << State::Offline;
    QTest::newRow("the sign-in reply")
        << QVector<Event>{Event::SignIn, Event::SignedIn, Event::InitReplied} << State::Ready;
    QTest::newRow("a late reply after the loss")
        << QVector<Event>{Event::SignIn, Event::SignedIn, Event::StreamEnded, Event::InitReplied}
        << State::Lost;
    QTest::newRow("a stream error") << QVector<Event>{Event::SignIn, Event::SignedIn, Event::StreamError,
                                                      Event::LoggedOutStreamEnded, Event::LogOutComplete}
                                    << State::LoggedOut;
}

void TestSessionState::eventsLeadTo()
{
    QFETCH(QVector<Event>, events);
    QFETCH(State, end);
    const State state = run(events);
    QCOMPARE(SessionState::name(state), SessionState::name(end));
}

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
