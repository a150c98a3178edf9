#pragma once

#include "tools/standin/StandInServer.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

// A signed-in console core against the stand-in of the chat service, for the tests of the
// services and of the interface: the application named as start-up names it, every address
// of the service on loopback, the stand-in with its operators on a free loopback port, every
// service built by Core::initialize, and sign-ins made as the login form makes them. The
// services are singletons, so a test process has one session, started in initTestCase and
// stopped in cleanupTestCase.
class ConsoleSession
{
public:
    struct Account
    {
        QString login;
        QString password;
        QString displayName;
    };
    // The operator a session signs in as unless told otherwise.
    static Account operatorAccount();

    ConsoleSession();
    virtual ~ConsoleSession();
    ConsoleSession(const ConsoleSession&) = delete;
    ConsoleSession& operator=(const ConsoleSession&) = delete;

    // Before any service is built (start() does it): the application's names, loopback
    // addresses for every service (the chat servers as given; nothing listens on port 9, so
    // a stray request fails at once; a configuration service set in the environment stays),
    // English texts unless a language is stored.
    static void prepareApplication(const QString& chatDomain = QStringLiteral("127.0.0.1"),
                                   const QString& testChatHost = QStringLiteral("127.0.0.1"));
    // Writes login into the network service's login field, as the login form would, once the
    // service has read its own fields at initialisation (which would overwrite it).
    static bool setLogin(const QString& login);

    // The stand-in with these operators (each may sign in) listening, and the core built.
    bool start(const QList<Account>& accounts = {operatorAccount()});
    // Signs in as one of the accounts and waits until the server has confirmed the
    // availability and the sign-in reply is in.
    bool signIn(const QString& login = operatorAccount().login);
    // Goes offline and waits until the session is down.
    bool goOffline();
    // Offline, every worker thread joined, the stand-in closed; also at destruction.
    void stop();

    StandInServer& standIn() const { return *server; }
    ServiceScenario& scenario() const;
    QString passwordOf(const QString& login) const;

private:
    std::unique_ptr<StandInServer> server;
    QList<Account> accounts;
    bool stopped = false;
};

// A signed-in core with a window that an interface test builds and drives: the session
// shows whatever widget the test makes (the main window, a dialog, a single control) as
// the entry point shows its main window, with the application's style sheet, and owns it.
class InterfaceSession : public ConsoleSession
{
public:
    ~InterfaceSession() override;

    // Shows window (destroying the one shown before) and waits until it is exposed.
    template <typename Window> Window* show(Window* window)
    {
        showWindow(window);
        return window;
    }
    QWidget* window() const { return shown.data(); }
    // Destroys the shown window, as the entry point does after a pass of its loop.
    void closeWindow();

    // A child of the shown window by object name (as its form names it); null when none.
    template <typename T = QWidget> T* child(const QString& objectName) const
    {
        return shown ? shown->findChild<T*>(objectName) : nullptr;
    }
    // Clicks the named child of the shown window in its middle; false when there is none.
    bool click(const QString& objectName) const;

    // The application's style sheet as the console applies it.
    static QString styleSheet();

private:
    void showWindow(QWidget* window);

    QPointer<QWidget> shown;
};

// The bodies of the console's messages to the bare address to, oldest first: those of one
// content ("normal" chat lines, "typing" previews), or all of them when content is empty.
QStringList messageBodies(const ServiceScenario& service, const QString& to,
                          const QString& content = QString());
