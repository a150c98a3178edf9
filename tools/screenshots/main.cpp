// vantorell-screenshots --language en|ru --output FILE.png
//
// Builds the real main window in the given interface language, signs it in to a stand-in
// of the chat service on loopback (in this process), opens a few chat tabs through the
// interface hub, lets one visitor write so that the tab is highlighted, and saves what the
// window shows. Run it with a private HOME (tools/screenshots.sh does), as it writes the
// language to the settings.
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Application.h"
#include "Desktop/Console.h"
#include "Desktop/Frame/MainWindow.h"
#include "Desktop/Frame/TabBar.h"
#include "Desktop/Frame/TabButton.h"
#include "Network/Network.h"
#include "tools/standin/FreePort.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QTextStream>
#include <QThread>

#include <functional>

namespace {
// The predicate is checked first, so a true one returns at once. Otherwise events are processed
// for up to 50 ms with 10 ms sleeps until it holds or the deadline passes, which gives false. With
// a predicate that is always false, it simply pumps events for the given time.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

struct DemoVisitor
{
    const char* id;
    const char* name;
    const char* state;
    const char* page;
};
// v1001 to v1003 are opened as tabs and v1002 sends the message. v1004 has an empty name and an
// ampersand in its page title.
const DemoVisitor visitors[] = {{"v1001", "Vera Sokolova", "chat", "Pricing"},
                                {"v1002", "Oleg", "chat", "Delivery"},
                                {"v1003", "Anna K.", "browse", "Contacts"},
                                {"v1004", "", "browse", "Shop & deals"},
                                {"v1005", "Ivan", "chat", "Checkout"}};
} // namespace

int main(int argc, char** argv)
{
    // Every endpoint on loopback; nothing listens on port 9.
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    // These are set before the Application and Core are created. Port 9 on loopback gets no
    // answer, so these endpoints stay local.
    for (const char* name : {"VANTORELL_WEB_FRONTEND", "VANTORELL_DATA_FILES", "VANTORELL_MEDIA_FILES",
                             "VANTORELL_CONFIG_SERVICE", "VANTORELL_WEBSITE"})
        qputenv(name, "http://127.0.0.1:9");
    initConsoleResources();
    Application app(argc, argv);
    // The names are set before any setting is written below.
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());

    QCommandLineParser parser;
    // The language defaults to "en". Output has no default, so its absence is rejected with exit
    // status 2; later failures return 1.
    const QCommandLineOption languageOption(QStringLiteral("language"), QStringLiteral("en or ru"),
                                            QStringLiteral("code"), QStringLiteral("en"));
    const QCommandLineOption outputOption(QStringLiteral("output"), QStringLiteral("PNG file"),
                                          QStringLiteral("file"));
    parser.addOptions({languageOption, outputOption});
    parser.process(app);
    QTextStream err(stderr);
    if (!parser.isSet(outputOption)) {
        err << "--output is required\n";
        return 2;
    }
    Settings::language.setValue(parser.value(languageOption));
    Settings::visitorListInterval.setValue(1);
    app.setStyleSheet(applicationStyleSheet());

    StandInServer standIn;
    standIn.scenario().addOperator(QStringLiteral("demo"), QStringLiteral("demo"), QStringLiteral("Demo"));
    // For example, "v1002" gives "v1002@visitor.<domain>", the same form used for the sender of
    // the message.
    const auto address = [&standIn](const QString& id) {
        return id + QStringLiteral("@visitor.") + standIn.domain();
    };
    for (const DemoVisitor& v : visitors) {
        ServiceScenario::Visitor record;
        // Names are read as UTF-8; ids, states and page titles as Latin-1.
        record.elements = {{QStringLiteral("jid"), address(QString::fromLatin1(v.id))},
                           {QStringLiteral("customName"), QString::fromUtf8(v.name)},
                           {QStringLiteral("chatState"), QString::fromLatin1(v.state)},
                           {QStringLiteral("currentPageTitle"), QString::fromLatin1(v.page)}};
        standIn.scenario().visitors.append(record);
    }
    if (!standIn.listen(QHostAddress::LocalHost, freeLoopbackPort())) {
        err << "the stand-in cannot listen\n";
        return 1;
    }

    Core::initialize();
    Network* network = Core::network();
    if (!waitFor([network] { return network->isInitialized(); }, 30000)) {
        err << "the network service did not start\n";
        return 1;
    }

    int status = 0;
    {
        // The window lives in this block, so it is destroyed before Core::stopWorkers runs.
        MainWindow window(nullptr, true, nullptr);
        window.setStyleSheet(QStringLiteral("font-size: 11px;"));
        window.show();
        network->editLoginFields([&standIn](Network::LoginFields& fields) {
            fields.user = QStringLiteral("demo");
            fields.password = QStringLiteral("demo");
            fields.host = QStringLiteral("127.0.0.1");
            fields.port = standIn.port();
        });
        emit network->login();
        // count is 5. Both waits must succeed before any tab is opened.
        const int count = int(sizeof visitors / sizeof visitors[0]);
        if (!waitFor([network] { return network->state() == Network::Online; }, 30000) ||
            !waitFor([count] { return Core::visitors()->onlineCount() == count; }, 30000)) {
            err << "not signed in, or no visitor list\n";
            status = 1;
        } else {
            UIHelper* hub = Core::ui();
            for (const char* id : {"v1003", "v1002", "v1001"})
                emit hub->openChat(QString::fromLatin1(id), false);
            // v1001 is activated last, so v1002's tab is in the background when its message
            // arrives.
            emit hub->activateTab(QStringLiteral("v1001"));
            // Oleg writes while the operator reads Vera's tab.
            standIn.scenario().clientJid = standIn.sessions().value(0);
            standIn.scenario().sendMessage(address(QStringLiteral("v1002")) + QStringLiteral("/web"),
                                           QStringLiteral("Hello, is delivery free?"),
                                           {{QStringLiteral("time"), standIn.scenario().serverTime()},
                                            {QStringLiteral("displayName"), QStringLiteral("Oleg")}});
            auto* bar = window.findChild<TabBar*>(QStringLiteral("Bar"));
            const bool highlighted = waitFor(
                [bar] {
                    // The button may not exist yet. Only a panel whose "highlighted" property is
                    // true ends the wait.
                    TabButton* b = bar->button(QStringLiteral("v1002"));
                    QWidget* panel = b ? b->findChild<QWidget*>(QStringLiteral("panel")) : nullptr;
                    return panel && panel->property("highlighted").toBool();
                },
                30000);
            waitFor([] { return false; }, 500); // let the last layouts and paints run
            if (!highlighted) {
                err << "the visitor's message did not arrive\n";
                status = 1;
            } else if (!window.grab().save(parser.value(outputOption))) {
                err << "cannot write " << parser.value(outputOption) << "\n";
                status = 1;
            }
        }
        // The console goes offline whatever the status. The 5 s wait's result is not checked.
        emit network->goOffline();
        waitFor([network] { return !network->isConnected(); }, 5000);
    }
    Core::stopWorkers();
    return status;
}
