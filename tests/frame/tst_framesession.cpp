// The main window and the availability selector on a real session: the network service
// signed in to the stand-in of the chat service on loopback.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorUpdater.h"
#include "Desktop/Console.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/OnlineStateSelector.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Network.h"
#include "frame/FrameTestSupport.h"
#include "support/ConsoleSession.h"
#include "support/NetworkTest.h"
#include "support/RoundTrips.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <QtTest>

#include <atomic>

namespace {
const QString login = QStringLiteral("shell-op");
const QString password = QStringLiteral("Pw-shell-4Tz!");
const int signInTimeout = 30000;
const QString listQuery = QStringLiteral("consultant:visitorlistdiff");
} // namespace

class TestFrameSession : public QObject
{
    Q_OBJECT

    InterfaceSession session;
    MainWindow* window = nullptr; // the session's
    QStringList statusTexts;
    std::atomic<int> listRequests{0}; // the updater's polls, as it emits them

    void signIn()
    {
        NetworkTest::signIn(Core::network(), login, password, QStringLiteral("127.0.0.1"),
                            session.standIn().port());
    }
    OnlineStateSelector* selector() const { return window->findChild<OnlineStateSelector*>(); }
    QString selectorText() const { return selector()->findChild<QLabel*>(QStringLiteral("text"))->text(); }
    void choose(const QString& entry)
    {
        for (QAction* a : FrameTest::selectorMenu(selector())->actions()) {
            if (a->text() == entry)
                return a->trigger();
        }
        QFAIL(qPrintable(entry));
    }
    int listQueries() const { return session.scenario().queries(listQuery).size(); }
    QString status() const { return window->statusBar()->currentMessage(); }
    QLabel* staleNotice() const { return window->findChild<QLabel*>(QStringLiteral("staleNotice")); }
    // The colours the visitor list paints (the group rows are always there).
    QSet<QRgb> listColours() const
    {
        const QImage image =
            window->findChild<QAbstractItemView*>(QStringLiteral("list"))->viewport()->grab().toImage();
        QSet<QRgb> found;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                found.insert(image.pixel(x, y) & 0xffffff);
        return found;
    }
    bool indicatorShows(const char* icon) const
    {
        const QLabel* indicator = window->findChild<QLabel*>(QStringLiteral("onlineStateIndicator"));
        return indicator->pixmap(Qt::ReturnByValue).toImage() == QPixmap(QString::fromLatin1(icon)).toImage();
    }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        initConsoleResources();
        Settings::visitorListInterval.setValue(1);
        QVERIFY(session.start({{login, password, QStringLiteral("Shell Operator")}}));
        Core::visitorUpdater()->setInterval(RoundTrips::quickPollInterval);
        connect(
            Core::network(), &Network::sendVisitorListDiff, this, [this] { ++listRequests; },
            Qt::DirectConnection);
        window = new MainWindow(nullptr, true, nullptr);
        connect(window->statusBar(), &QStatusBar::messageChanged, this,
                [this](const QString& text) { statusTexts << text; });
        session.show(window);
    }

    void cleanupTestCase()
    {
        session.closeWindow();
        session.stop();
    }

    void signedOutNoPolling()
    {
        QCOMPARE(window->windowTitle(), QStringLiteral("Vantorell"));
        QCOMPARE(selectorText(), QStringLiteral("Offline"));
        QVERIFY(!Core::visitorUpdater()->enabled);
        // The updater's steps pass, and what they asked for has left the network thread.
        QVERIFY(RoundTrips::quickPollsPassed());
        NetworkTest::syncWithNetworkThread(Core::network());
        QCOMPARE(listRequests.load(), 0);
        QCOMPARE(listQueries(), 0);
    }

    void signInConnectsTitleStatusAndPolling()
    {
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout);
        QCOMPARE(window->windowTitle(), QStringLiteral("Vantorell - ") + login);
        QVERIFY(statusTexts.indexOf(QStringLiteral("Connecting")) >= 0);
        QVERIFY(statusTexts.indexOf(QStringLiteral("Connecting")) <
                statusTexts.indexOf(QStringLiteral("Connected")));
        QTRY_COMPARE(selectorText(), QStringLiteral("Online"));
        // The main window switched the visitor updater on: its query reaches the service.
        QVERIFY(Core::visitorUpdater()->enabled);
        QTRY_VERIFY_WITH_TIMEOUT(listQueries() > 0, 10000);
        QCOMPARE(session.scenario()
                     .queries(listQuery)
                     .first()
                     .attribute(QStringLiteral("from"))
                     .section('/', 0, 0),
                 login + QLatin1Char('@') + session.standIn().domain());
    }

    void availabilityMovesOnTheServersEchoOnly()
    {
        session.scenario().echoPresence = false;
        QList<QXmppPresence::AvailableStatusType> asked;
        const QMetaObject::Connection watch =
            connect(&session.standIn(), &StandInServer::presenceReceived, this,
                    [&asked](const QXmppPresence& presence) { asked << presence.availableStatusType(); });
        choose(QStringLiteral("Away"));
        QTRY_VERIFY_WITH_TIMEOUT(asked.contains(QXmppPresence::Away), 10000); // asked for...
        disconnect(watch);
        // A state moved on the asking alone would have reached this thread before the answer
        // to a later query.
        QVERIFY(RoundTrips::serviceRoundTrip());
        QCOMPARE(selectorText(), QStringLiteral("Online")); // ...but not confirmed
        QCOMPARE(Core::network()->state(), Network::Online);

        const QString own = session.standIn().sessions().value(0);
        session.standIn().sendPresence(own, own, QXmppPresence::Away); // the echo comes late
        QTRY_COMPARE_WITH_TIMEOUT(selectorText(), QStringLiteral("Away"), 10000);
        session.scenario().echoPresence = true;

        choose(QStringLiteral("2nd line"));
        QTRY_COMPARE_WITH_TIMEOUT(selectorText(), QStringLiteral("2nd line"), 10000);
        QCOMPARE(Core::network()->state(), Network::Dnd);
        choose(QStringLiteral("Online"));
        QTRY_COMPARE_WITH_TIMEOUT(selectorText(), QStringLiteral("Online"), 10000);
        QCOMPARE(status(), QStringLiteral("Connected"));
    }

    void lostConnectionShowsConnecting()
    {
        statusTexts.clear();
        session.standIn().dropConnections();
        QTRY_VERIFY_WITH_TIMEOUT(statusTexts.contains(QStringLiteral("Connecting")), 10000);
        QCOMPARE(window->windowTitle(), QStringLiteral("Vantorell - ") + login); // still the last login
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout); // reconnected
        QVERIFY(Core::visitorUpdater()->enabled);
    }

    void offlineStopsPolling()
    {
        choose(QStringLiteral("Offline"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
        QTRY_COMPARE(selectorText(), QStringLiteral("Offline"));
        QCOMPARE(window->windowTitle(), QStringLiteral("Vantorell - ") + login);
        QVERIFY(!Core::visitorUpdater()->enabled);
        // A step under way when the session went down has ended.
        QVERIFY(RoundTrips::updaterPassed(Core::visitorUpdater(), 0));
        const int asked = listRequests.load();
        const int sent = listQueries();
        QVERIFY(RoundTrips::quickPollsPassed());
        NetworkTest::syncWithNetworkThread(Core::network());
        QCOMPARE(listRequests.load(), asked);
        QCOMPARE(listQueries(), sent);
    }

    void changeAccountOpensTheLoginOverTheWindow()
    {
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout);
        choose(QStringLiteral("Change account"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
        QList<LoginWindow*> logins = window->findChildren<LoginWindow*>();
        QCOMPARE(logins.size(), 1);
        QVERIFY(logins.first()->isVisible());
        QCOMPARE(logins.first()->windowModality(), Qt::WindowModal);

        // Closing the dialog over a shown window leaves the window open.
        logins.first()->close();
        emit Core::ui()->loginWindowClosed();
        QVERIFY(window->isVisible());
        int closes = 0;
        struct Filter : QObject
        {
            int* n;
            explicit Filter(int* n) : n(n) {}
            bool eventFilter(QObject*, QEvent* e) override
            {
                *n += e->type() == QEvent::Close;
                return false;
            }
        } filter(&closes);
        window->installEventFilter(&filter);
        emit Core::ui()->loginWindowClosed();
        QCOMPARE(closes, 0);
        window->hide(); // a login cancelled before the window was shown ends the program
        emit Core::ui()->loginWindowClosed();
        QCOMPARE(closes, 1);
        window->removeEventFilter(&filter);
    }

    // Another sign-in with the console's account and resource ends this session: the window
    // says why, and the visitor list shows that it is what the server said last.
    void signedInElsewhereSaysWhyAndTheListIsStale()
    {
        const QString live = QStringLiteral("Connected");
        window->show(); // closed at the end of the change of account
        QVERIFY(QTest::qWaitForWindowExposed(window));
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), live, signInTimeout);
        QVERIFY(!staleNotice()->isVisible());
        const QRgb text = QColor(60, 60, 60).rgb() & 0xffffff, faint = QColor(170, 170, 170).rgb() & 0xffffff;
        QTRY_VERIFY(listColours().contains(text));

        session.standIn().sendStreamError(QStringLiteral("conflict"));
        const QString elsewhere =
            QStringLiteral("Signed in elsewhere: this session was closed by a sign-in from another place");
        QTRY_COMPARE_WITH_TIMEOUT(status(), elsewhere, 10000);
        QTRY_COMPARE(selectorText(), QStringLiteral("Offline"));
        QVERIFY(indicatorShows(":/Images/Statuses/offline16.png"));
        QVERIFY(staleNotice()->isVisible());
        QCOMPARE(staleNotice()->text(), QStringLiteral("The list is not current: disconnected"));
        const QSet<QRgb> stale = listColours();
        QVERIFY(!stale.contains(text));
        QVERIFY(stale.contains(faint));
        // For good: no reconnection is due to take the reason away.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkTest::isLoggedOut(Core::network()), 10000);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(status(), elsewhere);

        // The next sign-in is a new session: current again, and the reason is gone with it.
        statusTexts.clear();
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), live, signInTimeout);
        QVERIFY(statusTexts.contains(QStringLiteral("Connecting")));
        QVERIFY(!staleNotice()->isVisible());
        QTRY_VERIFY(listColours().contains(text));
        choose(QStringLiteral("Offline"));
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
        QCOMPARE(staleNotice()->text(), QStringLiteral("The list is not current: disconnected"));
    }

    // A server that ends the session in words of its own: the status bar gives them as the
    // reason, whatever the condition (a conflict may be an administrator's kick).
    void theServersWordsAreTheReason_data()
    {
        QTest::addColumn<QString>("condition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("kicked") << QStringLiteral("conflict") << QStringLiteral("Kicked by the administrator")
                                << QStringLiteral(
                                       "Disconnected: the server said \"Kicked by the administrator\"");
        QTest::newRow("policy, as plain text")
            << QStringLiteral("policy-violation") << QStringLiteral("<i>Too\nmany</i> requests")
            << QStringLiteral("Disconnected: the server said \"<i>Too many</i> requests\"");
    }
    void theServersWordsAreTheReason()
    {
        QFETCH(QString, condition);
        QFETCH(QString, text);
        QFETCH(QString, shown);
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout);
        session.standIn().sendStreamError(condition, QString(), text);
        QTRY_COMPARE_WITH_TIMEOUT(status(), shown, 10000);
        QTRY_COMPARE(selectorText(), QStringLiteral("Offline"));
        QCOMPARE(staleNotice()->text(), QStringLiteral("The list is not current: disconnected"));
        QTRY_VERIFY_WITH_TIMEOUT(NetworkTest::isLoggedOut(Core::network()), 10000);
        QCOMPARE(status(), shown);
    }

    // The server going away: the console connects again by itself, and all the while the
    // availability selector, the status bar's icon and its text tell the same.
    void goingAwayTheSelectorAndTheStatusBarAgree()
    {
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout);
        QTRY_COMPARE(selectorText(), QStringLiteral("Online"));

        // What each shows, at every change of the service's state (heard here after the
        // window and its widgets have heard of it).
        QStringList seen;
        const QMetaObject::Connection watch =
            connect(Core::network(), &Network::stateChanged, this, [this, &seen] {
                const QString icon = indicatorShows(":/Images/Statuses/offline16.png")
                                         ? QStringLiteral("offline")
                                         : QStringLiteral("on");
                seen << status() + QLatin1Char('|') + selectorText() + QLatin1Char('|') + icon;
            });
        session.standIn().sendStreamError(QStringLiteral("system-shutdown"));
        QTRY_VERIFY_WITH_TIMEOUT(seen.contains(QStringLiteral("Connecting|Connecting|offline")), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), 2 * signInTimeout);
        QTRY_COMPARE(selectorText(), QStringLiteral("Online"));
        disconnect(watch);
        for (const QString& shown : qAsConst(seen)) {
            const QStringList parts = shown.split(QLatin1Char('|'));
            if (parts.at(0) == QLatin1String("Connecting"))
                QVERIFY2(parts.at(1) == QLatin1String("Connecting") &&
                             parts.at(2) == QLatin1String("offline"),
                         qPrintable(seen.join(QLatin1Char('\n'))));
            else if (parts.at(0) == QLatin1String("Disconnected"))
                QVERIFY2(parts.at(1) == QLatin1String("Offline") && parts.at(2) == QLatin1String("offline"),
                         qPrintable(seen.join(QLatin1Char('\n'))));
        }
        QCOMPARE(staleNotice()->isVisible(), false);
    }

    // With the server gone the console keeps connecting; going offline (or changing the
    // account) ends that, and the window, the selector and the list's notice say so, although
    // the client's own state does not change (it is down already).
    void offlineWhileTheServerIsGoneSaysDisconnected_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::newRow("offline") << QStringLiteral("Offline");
        QTest::newRow("change account") << QStringLiteral("Change account");
    }
    void offlineWhileTheServerIsGoneSaysDisconnected()
    {
        QFETCH(QString, entry);
        signIn();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connected"), signInTimeout);
        QTRY_COMPARE(selectorText(), QStringLiteral("Online"));
        const quint16 port = session.standIn().port();
        session.standIn().close();
        session.standIn().dropConnections();
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Connecting"), 10000);
        QTRY_COMPARE(selectorText(), QStringLiteral("Connecting"));
        QCOMPARE(staleNotice()->text(), QStringLiteral("The list is not current: connecting"));

        choose(entry);
        QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Disconnected"), 10000);
        QTRY_COMPARE(selectorText(), QStringLiteral("Offline"));
        QCOMPARE(staleNotice()->text(), QStringLiteral("The list is not current: disconnected"));
        QVERIFY(indicatorShows(":/Images/Statuses/offline16.png"));
        QVERIFY(!Core::network()->isConnecting());
        // For good: the log-out is complete and nothing connects again.
        QTRY_VERIFY_WITH_TIMEOUT(NetworkTest::isLoggedOut(Core::network()), 10000);
        QCOMPARE(status(), QStringLiteral("Disconnected"));
        QCOMPARE(selectorText(), QStringLiteral("Offline"));

        const QList<LoginWindow*> logins = window->findChildren<LoginWindow*>();
        QCOMPARE(logins.size(), entry == QLatin1String("Change account") ? 1 : 0);
        for (LoginWindow* dialog : logins)
            dialog->close(); // deletes itself
        QTRY_VERIFY(window->findChildren<LoginWindow*>().isEmpty());
        QVERIFY(session.standIn().listen(QHostAddress::LocalHost, port));
    }
};

QTEST_MAIN(TestFrameSession)
#include "tst_framesession.moc"
