/*
 * Prepares the process-wide environment and drives the application's core through start, sign-in
 * and shutdown against a StandInServer, and adds window helpers for interface tests. start sets up
 * the environment, registers the accounts with the server's scenario, listens on a free loopback
 * port, and only then builds the core, waiting until the network service reports it is
 * initialised. signIn and goOffline poll the network service's state until it matches or
 * signInTimeout passes. stop does its work once and also runs from the destructor.
 * InterfaceSession keeps the shown widget in a QPointer, so the widget can be closed however it
 * was destroyed.
 */
#include "support/ConsoleSession.h"

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Network/Network.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "tools/standin/StandInServer.h"

#include <QApplication>
#include <QDomElement>
#include <QFile>
#include <QTest>

namespace {
// This is in milliseconds; each wait in this file returns false once it runs out.
const int signInTimeout = 30000;
} // namespace

ConsoleSession::Account ConsoleSession::operatorAccount()
{
    return {QStringLiteral("anna"), QStringLiteral("Pw-anna-5Rt!"), QStringLiteral("Anna")};
}

ConsoleSession::ConsoleSession() = default;

ConsoleSession::~ConsoleSession()
{
    stop();
}

void ConsoleSession::prepareApplication(const QString& chatDomain, const QString& testChatHost)
{
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setOrganizationDomain(QStringLiteral("http://127.0.0.1"));
    qputenv("VANTORELL_CHAT_DOMAIN", chatDomain.toUtf8());
    qputenv("VANTORELL_TEST_CHAT_HOST", testChatHost.toUtf8());
    qputenv("VANTORELL_WEB_FRONTEND", "http://127.0.0.1:9");
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:9");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:9");
    if (qEnvironmentVariableIsEmpty("VANTORELL_CONFIG_SERVICE"))
        qputenv("VANTORELL_CONFIG_SERVICE", "http://127.0.0.1:9");
    qputenv("VANTORELL_WEBSITE", "http://127.0.0.1:9");
    // The texts the tests compare are the English ones.
    if (!Settings::language.isSet())
        Settings::language.setValue(QStringLiteral("en"));
}

bool ConsoleSession::setLogin(const QString& login)
{
    Network* network = Core::network();
    // If the network service does not initialise in time, the login field is left untouched and
    // false is returned.
    if (!QTest::qWaitFor([network] { return network->isInitialized(); }, signInTimeout))
        return false;
    network->editLoginFields([&login](Network::LoginFields& fields) { fields.user = login; });
    return true;
}

bool ConsoleSession::start(const QList<Account>& operators)
{
    // This runs before Core::initialize, as prepareApplication requires, with the default loopback
    // chat domain and host.
    prepareApplication();
    accounts = operators;
    server = std::make_unique<StandInServer>();
    for (const Account& account : operators)
        server->scenario().addOperator(account.login, account.password, account.displayName);
    if (!server->listen(QHostAddress::LocalHost, freeLoopbackPort()))
        return false;
    Core::initialize();
    return QTest::qWaitFor([] { return Core::network()->isInitialized(); }, signInTimeout);
}

ServiceScenario& ConsoleSession::scenario() const
{
    return server->scenario();
}

QString ConsoleSession::passwordOf(const QString& login) const
{
    for (const Account& account : accounts) {
        if (account.login == login)
            return account.password;
    }
    // An unknown login yields an empty password, which signIn still sends.
    return QString();
}

bool ConsoleSession::signIn(const QString& login)
{
    Network* network = Core::network();
    // Signs in to the port the server actually got, which is only known after listen.
    NetworkTest::signIn(network, login, passwordOf(login), QStringLiteral("127.0.0.1"), server->port());
    return QTest::qWaitFor(
        [network, login] {
            // All three conditions must hold, so a session still connected under another login, or
            // one still connecting, does not count.
            return network->isConnected() && !network->isConnecting() && network->loginFields().user == login;
        },
        signInTimeout);
}

bool ConsoleSession::goOffline()
{
    Network* network = Core::network();
    emit network->goOffline();
    return QTest::qWaitFor([network] { return !network->isConnected() && !network->isConnecting(); },
                           signInTimeout);
}

void ConsoleSession::stop()
{
    // A session whose start never created the server has nothing to stop.
    if (stopped || !server)
        return;
    stopped = true;
    // The result of goOffline is ignored, and the workers are stopped either way.
    if (Core::network()->isConnected())
        goOffline();
    Core::stopWorkers();
    // The server is destroyed last, after the workers have stopped.
    server.reset();
}

InterfaceSession::~InterfaceSession()
{
    // The derived destructor runs before the base one, so the window is gone before stop() brings
    // the core down.
    closeWindow();
}

QString InterfaceSession::styleSheet()
{
    // The resource when the test registered the console's resources, else the same file.
    for (const QString& path :
         {QStringLiteral(":/appStyle.css"), QStringLiteral(VANTORELL_SOURCE_DIR "/Desktop/appStyle.css")}) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            return QString::fromUtf8(file.readAll());
    }
    // If neither file opens, the sheet is empty, and showWindow tries again the next time a window
    // is shown.
    return QString();
}

void InterfaceSession::showWindow(QWidget* window)
{
    closeWindow();
    // The application's sheet is only set while it is empty, so a sheet the test set itself stays.
    if (qApp->styleSheet().isEmpty())
        qApp->setStyleSheet(styleSheet());
    shown = window;
    window->setStyleSheet(QStringLiteral("font-size: 11px;"));
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        qWarning("the window was not exposed");
}

void InterfaceSession::closeWindow()
{
    // The QPointer is null once the widget has been destroyed elsewhere, and deleting null does
    // nothing.
    delete shown.data();
}

bool InterfaceSession::click(const QString& objectName) const
{
    QWidget* target = child(objectName);
    if (!target)
        return false;
    // The centre is given in the target's own coordinates, as mouseClick expects.
    QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, target->rect().center());
    return true;
}

QStringList messageBodies(const ServiceScenario& service, const QString& to, const QString& content)
{
    QStringList bodies;
    for (const QDomElement& message : service.messages(to)) {
        if (content.isEmpty() || message.attribute(QStringLiteral("content")) == content)
            bodies << message.firstChildElement(QStringLiteral("body")).text();
    }
    return bodies;
}
