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
};

namespace {
void row(State from, Event event, State next, Action action)
{
    QTest::addRow("%s + %s", SessionState::name(from), SessionState::name(event))
        << from << event << next << action;
}

const State allStates[] = {State::Offline, State::SigningIn, State::Up, State::Lost, State::Relogin};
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

QTEST_GUILESS_MAIN(TestSessionState)
#include "tst_sessionstate.moc"
