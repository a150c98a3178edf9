// The language switch through the whole console: runConsole against the stand-in of the
// chat service. The operator signs in once, switches to English and back to Russian from
// the language menu, and leaves through "Exit"; every main window records what it shows.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Console.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/LanguageSelector.h"
#include "Desktop/Frame/MenuButton.h"
#include "Desktop/Frame/OnlineStateSelector.h"
#include "Network/Network.h"
#include "frame/FrameTestSupport.h"
#include "support/FirstShowRecorder.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>

#include <functional>

using namespace FrameTest;

namespace {
const QString login = QStringLiteral("restart-op");
const QString password = QStringLiteral("Pw-restart-8Lm?");

struct Pass
{
    QPointer<MainWindow> window;
    bool restarted = false;
    bool loginDialogAtShow = false;
    bool signedInAtShow = false;
    QString titleAtShow;
    QString statusAtShow;
    QString visitorsAtShow;
    QString titleLater;
    QString statusLater;
    QStringList buttons;
    QString qtCancel;
    QString language;
    QStringList tabsAtShow;
};

QVector<Pass> passes;
StandInServer* standIn = nullptr;
int sessionsStarted = 0;
bool timedOut = false;

// Runs action once cond holds, polling from the event loop.
void when(std::function<bool()> cond, std::function<void()> action)
{
    auto* timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, cond, action] {
        if (!cond())
            return;
        timer->deleteLater();
        action();
    });
    timer->start(20);
}

QAction* entry(QMenu* menu, const QString& text)
{
    for (QAction* a : menu->actions()) {
        if (a->text() == text)
            return a;
    }
    return nullptr;
}

// The availability menu: the selector's own menu.
QMenu* stateMenu(MainWindow* w)
{
    return selectorMenu(w->findChild<OnlineStateSelector*>());
}

void choose(MainWindow* w, const QString& language)
{
    entry(selectorMenu(w->findChild<LanguageSelector*>()), language)->trigger();
}

void drive(int n, MainWindow* w)
{
    Network* network = Core::network();
    switch (n) {
    case 0: // sign in, open a chat, then English
        NetworkTest::signIn(network, login, password, QStringLiteral("127.0.0.1"), standIn->port());
        // Online, and the visitor list polled once: the store holds its visitor.
        when(
            [network] { return network->state() == Network::Online && Core::visitors()->onlineCount() == 1; },
            [w] {
                emit Core::ui()->openChat(QStringLiteral("kept-visitor"), true);
                choose(w, QStringLiteral("English"));
            });
        break;
    case 1: // what the window shows after a few polls; then a state change and back to Russian
        QTimer::singleShot(2500, w, [w] {
            passes[1].titleLater = w->windowTitle();
            passes[1].statusLater = w->statusBar()->currentMessage();
            entry(stateMenu(w), QStringLiteral("2nd line"))->trigger();
            when([] { return Core::network()->state() == Network::Dnd; },
                 [w] { choose(w, QStringLiteral("Русский")); });
        });
        break;
    default: // the language in use changes nothing; then "Exit"
        choose(w, QStringLiteral("Русский"));
        QTimer::singleShot(300, w, [w] { entry(stateMenu(w), QStringLiteral("Выход"))->trigger(); });
        break;
    }
}

void recordPass(MainWindow* w)
{
    Pass pass;
    pass.window = w;
    // A window of a restarted pass is built without the login dialog, which a first pass
    // opens before the window is shown.
    pass.restarted = w->findChildren<LoginWindow*>().isEmpty();
    for (LoginWindow* l : w->findChildren<LoginWindow*>())
        pass.loginDialogAtShow = pass.loginDialogAtShow || l->isVisible();
    pass.signedInAtShow = Core::network()->isConnected();
    pass.titleAtShow = w->windowTitle();
    pass.statusAtShow = w->statusBar()->currentMessage();
    pass.visitorsAtShow = shownText(tabButton(w, QStringLiteral("Visitors")));
    for (MenuButton* b : w->findChildren<MenuButton*>())
        pass.buttons << b->findChild<QLabel*>(QStringLiteral("text"))->text();
    pass.qtCancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
    pass.language = Core::ui()->language();
    pass.tabsAtShow = stripIds(w);
    passes.append(pass);
    const int n = passes.size() - 1;
    QTimer::singleShot(0, w, [n, w] { drive(n, w); });
}

void startUp()
{
    // A poll every second, so that the windows live through several.
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    Settings::visitorListInterval.setValue(1);
    recordPasses<MainWindow, LoginWindow>(qApp, recordPass);
    standIn = new StandInServer(qApp);
    standIn->scenario().addOperator(login, password, QStringLiteral("Restart Operator"));
    ServiceScenario::Visitor visitor;
    visitor.elements = {{QStringLiteral("jid"), QStringLiteral("kept-visitor@visitor.127.0.0.1")},
                        {QStringLiteral("chatState"), QStringLiteral("browse")}};
    standIn->scenario().visitors = {visitor};
    QObject::connect(standIn, &StandInServer::sessionStarted, [] { ++sessionsStarted; });
    if (!standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()))
        qFatal("the stand-in cannot listen");
    // Never hang: a console that does not end by itself is ended.
    QTimer::singleShot(90000, qApp, [] {
        timedOut = true;
        QCoreApplication::exit(0);
    });
}
} // namespace

class TestFrameRestart : public QObject
{
    Q_OBJECT
private slots:
    void languageSwitchRestartsStillSignedIn();
};

void TestFrameRestart::languageSwitchRestartsStillSignedIn()
{
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    for (const char* name : {"VANTORELL_WEB_FRONTEND", "VANTORELL_DATA_FILES", "VANTORELL_MEDIA_FILES",
                             "VANTORELL_CONFIG_SERVICE", "VANTORELL_WEBSITE"})
        qputenv(name, "http://127.0.0.1:9");
    qAddPreRoutine(startUp);
    QByteArray name("Vantorell");
    char* argv[] = {name.data(), nullptr};
    const int exitCode = runConsole(1, argv);

    QVERIFY(!timedOut);
    QCOMPARE(exitCode, 0); // "Exit": no further restart
    QCOMPARE(passes.size(), 3);
    QCOMPARE(sessionsStarted, 1); // signed in once for all three windows

    const Pass& first = passes.at(0);
    QVERIFY(!first.restarted);
    QVERIFY(first.loginDialogAtShow);
    QCOMPARE(first.language, QStringLiteral("ru"));
    QCOMPARE(first.buttons, QStringList({QStringLiteral("Настройки"), QStringLiteral("Отчёт"),
                                         QStringLiteral("О программе"), QStringLiteral("Онлайн-помощь")}));
    QCOMPARE(first.qtCancel, QStringLiteral("Отмена"));       // the toolkit's own texts too
    QCOMPARE(first.titleAtShow, QStringLiteral("Vantorell")); // not signed in yet
    QCOMPARE(first.visitorsAtShow, QStringLiteral("Посетители"));

    const Pass& english = passes.at(1);
    QVERIFY(english.restarted);
    QVERIFY(!english.loginDialogAtShow);
    QVERIFY(english.signedInAtShow);
    QCOMPARE(english.language, QStringLiteral("en"));
    QCOMPARE(english.buttons, QStringList({"Settings", "Report", "About", "Online help"}));
    QCOMPARE(english.qtCancel, QStringLiteral("Cancel"));
    // Signed in all along: the new window shows it from the start, and keeps it through the
    // polls that follow.
    QCOMPARE(english.titleAtShow, QStringLiteral("Vantorell - ") + login);
    QCOMPARE(english.statusAtShow, QStringLiteral("Connected"));
    QCOMPARE(english.visitorsAtShow, QStringLiteral("Visitors (1)"));
    QCOMPARE(english.titleLater, QStringLiteral("Vantorell - ") + login);
    QCOMPARE(english.statusLater, QStringLiteral("Connected"));
    QCOMPARE(english.tabsAtShow, QStringList{QStringLiteral("Visitors")}); // the chat tab is gone

    const Pass& russian = passes.at(2);
    QVERIFY(russian.restarted);
    QVERIFY(!russian.loginDialogAtShow);
    QVERIFY(russian.signedInAtShow);
    QCOMPARE(russian.language, QStringLiteral("ru"));
    QCOMPARE(russian.buttons, first.buttons);
    QCOMPARE(russian.qtCancel, QStringLiteral("Отмена"));
    QCOMPARE(russian.titleAtShow, QStringLiteral("Vantorell - ") + login);
    QCOMPARE(russian.statusAtShow, QStringLiteral("Подключено"));
    QCOMPARE(russian.visitorsAtShow, QStringLiteral("Посетители (1)"));
    for (const Pass& p : qAsConst(passes))
        QVERIFY(p.window.isNull());
}

int main(int argc, char** argv)
{
    TestFrameRestart test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framerestart.moc"
