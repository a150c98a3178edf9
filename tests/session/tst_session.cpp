// The session that the services' and the interface's tests share: a console core signed in
// to the stand-in of the chat service on loopback, with a window the test builds.

#include "Business/Core.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/NetworkTest.h"

#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {
const ConsoleSession::Account other{QStringLiteral("boris"), QStringLiteral("Pw-boris-2Wq?"),
                                    QStringLiteral("Boris")};

// A window of the test's own: a button named as a form would name it.
QWidget* windowWithButton(QPushButton** button)
{
    auto* window = new QWidget;
    auto* layout = new QVBoxLayout(window);
    *button = new QPushButton(QStringLiteral("Press"), window);
    (*button)->setObjectName(QStringLiteral("cmdPress"));
    layout->addWidget(*button);
    return window;
}
} // namespace

class TestSession : public QObject
{
    Q_OBJECT

    InterfaceSession session;

private slots:
    // Both accounts are handed to the session before any test runs, so the later switch to the
    // second login needs no new setup; if start fails, the whole case stops here.
    void initTestCase() { QVERIFY(session.start({ConsoleSession::operatorAccount(), other})); }
    void cleanupTestCase() { session.stop(); }

    void signedInAgainstTheStandIn()
    {
        // This is the precondition that start() leaves the core disconnected, because the sign-in
        // itself is this test's job.
        QVERIFY(!Core::network()->isConnected());
        QVERIFY(session.signIn());
        Network* network = Core::network();
        QCOMPARE(network->state(), Network::Online); // confirmed by the server's echo
        QVERIFY(!network->isConnecting());           // the sign-in reply is in
        QCOMPARE(network->loginFields().displayName, QStringLiteral("Anna"));
        // The address is built from the login and the domain the server reports, not from a fixed
        // host.
        QCOMPARE(network->loginFields().jid, QStringLiteral("anna@") + session.standIn().domain());
        // Exactly one session is open on the server, and it comes from the operator's own address.
        QCOMPARE(session.standIn().sessions(), QStringList{NetworkTest::ownAddress(QStringLiteral("anna"))});
    }

    void showsAnyWidgetAsTheConsoleShowsItsWindow()
    {
        QPushButton* button = nullptr;
        QWidget* window = session.show(windowWithButton(&button));
        QCOMPARE(session.window(), window);
        QVERIFY(window->isVisible());
        // The window carries its own small font rule, while the application-wide sheet must equal
        // the file's text byte for byte.
        QCOMPARE(window->styleSheet(), QStringLiteral("font-size: 11px;"));
        QFile css(QStringLiteral(VANTORELL_SOURCE_DIR "/Desktop/appStyle.css"));
        QVERIFY(css.open(QIODevice::ReadOnly));
        QCOMPARE(qApp->styleSheet(), QString::fromUtf8(css.readAll()));

        // The lookup is by object name, which is why the helper sets one on the button.
        QCOMPARE(session.child<QPushButton>(QStringLiteral("cmdPress")), button);
        QSignalSpy clicked(button, &QPushButton::clicked);
        QVERIFY(session.click(QStringLiteral("cmdPress")));
        QCOMPARE(clicked.count(), 1);
        // An unknown name makes click() return false instead of failing the test.
        QVERIFY(!session.click(QStringLiteral("cmdMissing")));
    }

    void anotherWindowReplacesTheFirst()
    {
        // QPointer drops to null if the widget is deleted, which is how the next lines tell
        // deletion apart from hiding.
        QPointer<QWidget> first = session.window();
        QVERIFY(first);
        QPushButton* button = nullptr;
        session.show(windowWithButton(&button));
        // Showing a second window deletes the first one, so callers must not keep raw pointers to
        // an old window.
        QVERIFY(first.isNull());
        session.closeWindow();
        QVERIFY(!session.window());
    }

    void offlineAndBackUnderAnotherLogin()
    {
        QVERIFY(session.goOffline());
        QVERIFY(!Core::network()->isConnected());
        // Without an argument signIn() uses the operator account, so this is the first time the
        // other account's login is used.
        QVERIFY(session.signIn(other.login));
        QCOMPARE(Core::network()->loginFields().displayName, other.displayName);
        // The operator's session is gone, and only the new login's address is listed.
        QCOMPARE(session.standIn().sessions(), QStringList{NetworkTest::ownAddress(other.login)});
    }
};

QTEST_MAIN(TestSession)
#include "tst_session.moc"
