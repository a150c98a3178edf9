// The idle detector as the application's event filter, with a clock the test moves on.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/IdleDetector.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"

#include <QMouseEvent>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

// Drives the shared IdleDetector as the application's event filter. Its clock reads the field now
// and its state source reads confirmed, so a case moves time by changing now and runs a check by
// calling the detector's timeout slot instead of waiting for the timer.
class TestIdle : public QObject
{
    Q_OBJECT

    IdleDetector* detector = nullptr;
    // What the detector's clock returns; it only moves forward by addSecs, so every idle span is
    // an exact number of seconds.
    QDateTime now;
    // What the detector's state source reports as the network's confirmed state; cases set it to
    // Online, Dnd or Offline before moving the clock.
    Network::OnlineState confirmed = Network::Online;
    // Target of the synthetic input; the events reach the detector through the application-wide
    // event filter, not through the widget.
    QWidget* window = nullptr;

    // Writes the three auto-offline settings; status is a plain int so cases can store values that
    // are no network state at all.
    void configure(bool on, int minutes, int status)
    {
        Settings::autoOffline.setValue(on);
        Settings::autoOfflineMinutes.setValue(minutes);
        Settings::autoOfflineState.setValue(status);
    }
    // Runs the check the detector's timer would run, against the test's clock; QVERIFY fails the
    // case if no invokable timeout is found.
    void check() { QVERIFY(QMetaObject::invokeMethod(detector, "timeout")); }
    void moveMouse()
    {
        // A move with no buttons pressed is the kind of event the detector counts as input, while
        // a press or an Enter is not (see otherEventsAreNotInput).
        QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        // sendEvent runs the application's event filters before it returns, so a restore request
        // is already recorded when the next line counts it.
        QCoreApplication::sendEvent(window, &move);
    }
    // Starts each case from fresh input at the current clock (an earlier switch restored).
    void settle() { moveMouse(); }
    // The first argument of the i-th recorded setState emission, as an int, for comparing with
    // Network states.
    static int stateOf(const QSignalSpy& spy, int i) { return spy.at(i).at(0).toInt(); }

private slots:
    // The detector is installed on qApp before the window exists, and its clock and state source
    // are replaced before any check, so checks measure against the test's clock.
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        Core::initialize();
        detector = Core::idleDetector();
        qApp->installEventFilter(detector);
        now = QDateTime::currentDateTimeUtc();
        detector->setClock([this] { return now; });
        detector->setStateSource([this] { return confirmed; });
        window = new QWidget;
        window->show();
    }

    // What a case asked of the network service has run before the case ends: a debug line
    // of the network thread after the last case would reach the test logger as it closes.
    void cleanup() { QVERIFY(QMetaObject::invokeMethod(Core::network(), [] {}, Qt::BlockingQueuedConnection)); }

    void cleanupTestCase()
    {
        delete window;
        // Deletes the window first, then stops Core's workers.
        Core::stopWorkers();
    }

    // With every auto-offline setting removed, even three hours without input asks the network for
    // nothing: the feature is off by default.
    void defaultsAreOff()
    {
        Settings::autoOffline.remove();
        Settings::autoOfflineMinutes.remove();
        Settings::autoOfflineState.remove();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        settle();
        now = now.addSecs(3 * 3600);
        check();
        moveMouse(); // nothing switched, so nothing to restore
        QCOMPARE(requests.count(), 0);
    }

    // Two rows: the default idle state, and Dnd stored explicitly.
    void switchAtTheFirstCheckAfterTheLimit_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("away by default") << -1;
        QTest::newRow("2nd line") << int(Network::Dnd);
    }
    void switchAtTheFirstCheckAfterTheLimit()
    {
        QFETCH(int, status);
        configure(true, 10, status);
        // A negative row value removes the stored state, so the default, Away, applies.
        if (status < 0)
            Settings::autoOfflineState.remove();
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));

        // 599 s after the last input, one second short of the 600 s limit: no request.
        now = now.addSecs(9 * 60 + 59);
        check();
        QCOMPARE(requests.count(), 0);
        now = now.addSecs(1); // ten whole minutes
        // At exactly 600 s the check switches, so the limit only has to be reached, not passed.
        check();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), status < 0 ? int(Network::Away) : status);
        check(); // already switched: nothing more
        QCOMPARE(requests.count(), 1);

        // The first input after the switch asks for the state confirmed before it (Online here);
        // the second finds nothing switched and asks for nothing.
        moveMouse();
        QCOMPARE(requests.count(), 2);
        QCOMPARE(stateOf(requests, 1), int(Network::Online));
        moveMouse();
        QCOMPARE(requests.count(), 2);
    }

    // The confirmed state is Dnd, so the restore asks for Dnd, not Online: the detector gives back
    // what was confirmed at the switch.
    void keyPressCountsAsInput()
    {
        configure(true, 1, Network::Away);
        confirmed = Network::Dnd;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        // 61 s against a one-minute limit, one second past it.
        now = now.addSecs(61);
        check();
        QCOMPARE(requests.count(), 1);
        // keyClick sends both a press and a release, yet only one restore is asked for.
        QTest::keyClick(window, Qt::Key_A);
        QCOMPARE(requests.count(), 2);
        QCOMPARE(stateOf(requests, 1), int(Network::Dnd));
    }

    // A button press and an Enter event, 30 s into a one-minute limit, leave the idle span
    // running.
    void otherEventsAreNotInput()
    {
        configure(true, 1, Network::Away);
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        now = now.addSecs(30);
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(window, &press);
        QEvent enter(QEvent::Enter);
        QCoreApplication::sendEvent(window, &enter);
        QCOMPARE(requests.count(), 0);
        // A minute after the last input, whatever came between: had either counted, only
        // half a minute would have passed.
        now = now.addSecs(30);
        check();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), int(Network::Away));
    }

    // An operator confirmed Offline is never switched, however long idle, and input then restores
    // nothing.
    void offlineOperatorStaysOffline()
    {
        configure(true, 10, Network::Away);
        confirmed = Network::Offline;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        now = now.addSecs(10 * 60 + 5);
        check();
        moveMouse();
        now = now.addSecs(3 * 3600);
        check();
        QCOMPARE(requests.count(), 0);
        // Signed in again: the next idle spell switches as usual.
        confirmed = Network::Online;
        // The last input was the moveMouse above, three hours back, so the first check once Online
        // switches at once.
        check();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), int(Network::Away));
        settle();
    }

    void offlineAfterTheSwitch_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("restored");
        // Offline on the operator's choice or a lost session: input signs nobody in.
        QTest::newRow("switched to away") << int(Network::Away) << false;
        QTest::newRow("switched to 2nd line") << int(Network::Dnd) << false;
        // Offline by the switch itself: input takes it back.
        QTest::newRow("switched to offline") << int(Network::Offline) << true;
    }
    // After a switch the network reports Offline. Input asks for Online only when the switch
    // itself chose Offline, as the restored column says.
    void offlineAfterTheSwitch()
    {
        QFETCH(int, status);
        QFETCH(bool, restored);
        configure(true, 10, status);
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        now = now.addSecs(10 * 60);
        check();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), status);
        confirmed = Network::Offline;
        moveMouse();
        QCOMPARE(requests.count(), restored ? 2 : 1);
        if (restored)
            QCOMPARE(stateOf(requests, 1), int(Network::Online));
        // Later cases assume an Online network unless they set it otherwise.
        confirmed = Network::Online;
    }

    // Each row holds the stored minutes and state, then the minutes and state the detector
    // actually uses. An unknown value, Online or a negative state falls back to Away, and negative
    // minutes fall back to ten.
    void storedValuesOutOfRangeAreTheDefaults_data()
    {
        QTest::addColumn<int>("minutes");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("switchAfter"); // minutes
        QTest::addColumn<int>("state");
        QTest::newRow("unknown state") << 2 << 99 << 2 << int(Network::Away);
        QTest::newRow("online is no idle state") << 2 << int(Network::Online) << 2 << int(Network::Away);
        QTest::newRow("negative state") << 2 << -1 << 2 << int(Network::Away);
        QTest::newRow("negative minutes") << -5 << int(Network::Dnd) << 10 << int(Network::Dnd);
    }
    void storedValuesOutOfRangeAreTheDefaults()
    {
        QFETCH(int, minutes);
        QFETCH(int, status);
        QFETCH(int, switchAfter);
        QFETCH(int, state);
        configure(true, minutes, status);
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        // A check at zero elapsed, right after the input, must not switch with any of these
        // limits.
        check();
        // For the negative-minutes row this is 10 * 60 - 1 = 599 s, one second short of the
        // default limit.
        now = now.addSecs(switchAfter * 60 - 1);
        check();
        QCOMPARE(requests.count(), 0);
        now = now.addSecs(1);
        check();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), state);
        settle();
    }

    // A zero limit switches at any check, even one made at the instant of the last input, and each
    // input then restores.
    void zeroMinutesSwitchesAtEveryCheck()
    {
        configure(true, 0, Network::Away);
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        check();
        QCOMPARE(requests.count(), 1);
        moveMouse();
        QCOMPARE(requests.count(), 2);
        check();
        QCOMPARE(requests.count(), 3);
        moveMouse();
        QCOMPARE(requests.count(), 4);
        // The fourth request, index 3, is the second restore.
        QCOMPARE(stateOf(requests, 3), int(Network::Online));
    }

    // The previous case ended with a restore, yet rollbackState still asks once for the saved
    // Online state.
    void rollbackAsksForTheSavedState()
    {
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        detector->rollbackState();
        QCOMPARE(requests.count(), 1);
        QCOMPARE(stateOf(requests, 0), int(Network::Online));
    }

    // With a 20 ms interval and the clock 660 s past the last input, the detector's own timer
    // sends the switch. QSignalSpy::wait runs the event loop for up to five seconds until it does.
    void theTimerChecksOnItsOwn()
    {
        configure(true, 10, Network::Away);
        confirmed = Network::Online;
        settle();
        QSignalSpy requests(Core::network(), SIGNAL(setState(OnlineState)));
        detector->setCheckInterval(20);
        now = now.addSecs(11 * 60);
        QVERIFY(requests.wait()); // the detector's own timer, not a call from the test
        QCOMPARE(stateOf(requests, 0), int(Network::Away));
        moveMouse();
        QCOMPARE(requests.count(), 2);
        // Puts the default interval back so the detector is left as built.
        detector->setCheckInterval(IdleDetector::defaultCheckIntervalMs);
    }
};

// QTEST_MAIN runs the private slots in declaration order; rollbackAsksForTheSavedState relies on
// the state the case before it left.
QTEST_MAIN(TestIdle)
#include "tst_idle.moc"
