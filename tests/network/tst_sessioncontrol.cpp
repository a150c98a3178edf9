// The session on its own, driven by the client's events as the service reports them: where it
// stands, what it asks the client to do, and when its sign-in bound and reconnection delay ask.

#include "Network/SessionControl.h"

#include <QSignalSpy>
#include <QtTest>

using SessionState::Event;
using SessionState::State;

Q_DECLARE_METATYPE(SessionState::State)

class TestSessionControl : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void lostStreamReconnects_data();
    void lostStreamReconnects();
    void stuckSignIn_data();
    void stuckSignIn();
    void reloginConnectsOnceTheStreamIsDown();
    void logOutCompletesOnce();

private:
    // The client as the probes read it.
    bool open = false;
    bool libraryReconnects = false;
    bool loggedOutPresence = false;
    SessionControl::Probes probes()
    {
        return {[this] { return open; }, [this] { return libraryReconnects; },
                [this] { return loggedOutPresence; }};
    }
};

namespace {
constexpr int shortMs = 30;

// Every request the session makes of the client, in order.
struct Requests
{
    QStringList asked;
    explicit Requests(SessionControl& session)
    {
        const auto note = [this](const char* what) { return [this, what] { asked << QLatin1String(what); }; };
        QObject::connect(&session, &SessionControl::connectRequested, note("connect"));
        QObject::connect(&session, &SessionControl::logOutRequested, note("logOut"));
        QObject::connect(&session, &SessionControl::announceRequested, note("announce"));
        QObject::connect(&session, &SessionControl::reconnectRequested, note("reconnect"));
        QObject::connect(&session, &SessionControl::giveUpRequested, note("giveUp"));
        QObject::connect(&session, &SessionControl::retryRequested, note("retry"));
    }
};

// Signed in, and the sign-in reply has come.
void signIn(SessionControl& session)
{
    session.apply(Event::SignIn);
    session.clientConnecting();
    session.apply(Event::SignedIn);
    session.apply(Event::InitReplied);
}
} // namespace

void TestSessionControl::init()
{
    open = false;
    libraryReconnects = false;
    loggedOutPresence = false;
}

void TestSessionControl::lostStreamReconnects_data()
{
    QTest::addColumn<bool>("library");
    QTest::addColumn<bool>("loggedOut");
    QTest::addColumn<bool>("reconnects");
    QTest::newRow("the service reconnects") << false << false << true;
    // Its own back-off goes on; the service adds none.
    QTest::newRow("the library reconnects") << true << false << false;
    // Logged out meanwhile: nothing may bring it back.
    QTest::newRow("logged out meanwhile") << false << true << false;
}

void TestSessionControl::lostStreamReconnects()
{
    QFETCH(bool, library);
    QFETCH(bool, loggedOut);
    QFETCH(bool, reconnects);
    SessionControl session(probes());
    session.setReconnectionDelay(shortMs);
    const Requests requests(session);
    QSignalSpy connecting(&session, &SessionControl::connectingStatusChanged);
    signIn(session);
    QCOMPARE(session.state(), State::Ready);
    QCOMPARE(requests.asked, QStringList({"connect", "announce"}));
    QCOMPARE(connecting.size(), 2); // connecting, then answered

    libraryReconnects = library;
    session.apply(Event::StreamEnded);
    QCOMPARE(session.state(), State::Lost);
    QCOMPARE(connecting.size(), 3);
    QVERIFY(session.isConnecting());
    loggedOutPresence = loggedOut;
    // Due after the reconnection delay would have passed.
    bool sentinel = false;
    QTimer::singleShot(2 * shortMs, &session, [&sentinel] { sentinel = true; });
    QTRY_VERIFY(sentinel);
    // A reconnection due while the library reconnects is left to the library.
    if (library)
        session.apply(Event::ReconnectionDue);
    QCOMPARE(requests.asked.count("reconnect"), reconnects ? 1 : 0);
    QCOMPARE(session.state(), State::Lost);
}

void TestSessionControl::stuckSignIn_data()
{
    QTest::addColumn<bool>("wasUp");
    QTest::addColumn<State>("after");
    QTest::addColumn<QStringList>("asks");
    // The operator's own attempt is ended, so that the form is ready for another.
    QTest::newRow("operator's sign-in") << false << State::Offline << QStringList({"connect", "giveUp"});
    // A session that was up is tried again, and stays "connecting".
    QTest::newRow("reconnection") << true << State::Lost
                                  << QStringList({"connect", "announce", "retry", "reconnect"});
}

void TestSessionControl::stuckSignIn()
{
    QFETCH(bool, wasUp);
    QFETCH(State, after);
    QFETCH(QStringList, asks);
    SessionControl session(probes());
    session.setSignInTimeout(shortMs);
    const Requests requests(session);
    if (wasUp) {
        signIn(session);
        libraryReconnects = true; // after a socket error
        session.apply(Event::StreamEnded);
    } else {
        session.apply(Event::SignIn);
    }
    session.clientConnecting();
    QTRY_COMPARE(requests.asked, asks);
    QCOMPARE(session.state(), after);
    QCOMPARE(session.isConnecting(), wasUp);
}

void TestSessionControl::reloginConnectsOnceTheStreamIsDown()
{
    SessionControl session(probes());
    const Requests requests(session);
    signIn(session);
    open = true;
    session.apply(Event::SignInOverOpenStream);
    QCOMPARE(session.state(), State::Relogin);
    QCOMPARE(requests.asked.last(), QStringLiteral("logOut"));
    // Still closing: the sign-in waits.
    session.clientDisconnected();
    QCOMPARE(session.state(), State::Relogin);
    open = false;
    session.clientDisconnected();
    QCOMPARE(session.state(), State::SigningIn);
    // Queued, behind the socket's own disconnection.
    QCOMPARE(requests.asked.count("connect"), 1);
    QTRY_COMPARE(requests.asked.count("connect"), 2);
}

void TestSessionControl::logOutCompletesOnce()
{
    SessionControl session(probes());
    const Requests requests(session);
    signIn(session);
    open = true;
    session.apply(Event::GoOffline);
    QCOMPARE(session.state(), State::Offline);
    QVERIFY(!session.isLoggedOut());
    loggedOutPresence = true;
    session.noteLoggedOut();
    QCOMPARE(session.state(), State::Offline); // the stream still closes
    open = false;
    session.clientDisconnected();
    QCOMPARE(session.state(), State::LoggedOut);
    QVERIFY(session.isLoggedOut());
    // Going offline again says nothing new.
    session.apply(Event::GoOffline);
    QCOMPARE(session.state(), State::LoggedOut);
    QCOMPARE(requests.asked, QStringList({"connect", "announce", "logOut", "logOut"}));
}

QTEST_GUILESS_MAIN(TestSessionControl)
#include "tst_sessioncontrol.moc"
