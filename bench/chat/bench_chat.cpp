// Two measurements of the chat tab, each against the bare part it is built on:
//  - memory: the resident memory that N open chat tabs add, against N bare web views loading
//    the same transcript page (each side in a process of its own, after the same start-up);
//  - latency: the time from the stand-in writing a visitor's message to the socket until its
//    line is in the transcript page, against the time until a bare XMPP client on the same
//    server emits its receive signal.
//
//   build/bin/bench_chat [tabs (20)] [messages (50)]

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/ChatObject.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "Network/Visitor.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/ProcessMemory.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppMessage.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

// Waits for the condition; a wait that runs out is reported, and the figures are then suspect.
template <typename Condition> bool waitFor(Condition condition, int ms)
{
    if (QTest::qWaitFor(condition, ms))
        return true;
    std::fprintf(stderr, "a wait ran out after %d ms\n", ms);
    return false;
}

void prepare()
{
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    qputenv("VANTORELL_WEB_FRONTEND", "http://127.0.0.1:9");
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:9/files");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:9/media");
    qputenv("VANTORELL_CONFIG_SERVICE", "http://127.0.0.1:9");
    qputenv("VANTORELL_WEBSITE", "http://127.0.0.1:9");
    Core::initialize();
    (void)waitFor([] { return Core::network()->isInitialized(); }, 30000);
}

bool pageShown(QWebView* view)
{
    return view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.readyState")).toString() ==
           QLatin1String("complete");
}

// One side of the memory measurement, in this process; prints the growth in KiB.
int memorySide(bool tabs, int count)
{
    prepare();
    const QUrl page = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/VisitorChat.html");
    {
        // The engine's one-time start-up is not part of either side.
        QWebView warm;
        warm.load(page);
        (void)waitFor([&] { return pageShown(&warm); }, 10000);
    }
    QTest::qWait(200);
    const long before = residentKilobytes();
    std::vector<std::unique_ptr<QWidget>> open;
    for (int i = 0; i < count; ++i) {
        if (tabs) {
            Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("bench%1").arg(i), true);
            visitor->jid = visitor->id + QStringLiteral("@visitor.127.0.0.1");
            auto tab = std::make_unique<VisitorChatView>(visitor);
            tab->resize(1000, 600);
            tab->show();
            QWebView* web = tab->findChild<ChatControl*>(QStringLiteral("chat"))->webView();
            (void)waitFor([&] { return pageShown(web); }, 10000);
            open.push_back(std::move(tab));
        } else {
            auto view = std::make_unique<QWebView>();
            view->resize(400, 450);
            view->load(page);
            view->show();
            (void)waitFor([&] { return pageShown(view.get()); }, 10000);
            open.push_back(std::move(view));
        }
    }
    QTest::qWait(500);
    std::printf("%ld\n", residentKilobytes() - before);
    Core::stopWorkers();
    return 0;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

int latency(int messages)
{
    prepare();
    StandInServer standIn;
    standIn.scenario().addOperator(QStringLiteral("bench-op"), QStringLiteral("Pw-bench-1!"),
                                   QStringLiteral("Bench"));
    standIn.scenario().addOperator(QStringLiteral("bare-op"), QStringLiteral("Pw-bare-2!"),
                                   QStringLiteral("Bare"));
    if (!standIn.listen(QHostAddress::LocalHost, freeLoopbackPort()))
        return 1;
    const quint16 port = standIn.port();
    NetworkTest::signIn(Core::network(), QStringLiteral("bench-op"), QStringLiteral("Pw-bench-1!"),
                        QStringLiteral("127.0.0.1"), port);
    if (!waitFor([] { return Core::network()->state() == Network::Online; }, 30000))
        return 1;
    const QString consoleJid = standIn.sessions().value(0);

    QXmppClient bare;
    QXmppConfiguration configuration;
    configuration.setHost(QStringLiteral("127.0.0.1"));
    configuration.setPort(port);
    configuration.setDomain(standIn.domain());
    configuration.setUser(QStringLiteral("bare-op"));
    configuration.setPassword(QStringLiteral("Pw-bare-2!"));
    configuration.setResource(QStringLiteral("bench"));
    bare.connectToServer(configuration);
    if (!waitFor([&] { return bare.isAuthenticated(); }, 30000))
        return 1;
    (void)waitFor([&] { return standIn.sessions().size() == 2; }, 10000);
    QString bareJid;
    for (const QString& session : standIn.sessions()) {
        if (session != consoleJid)
            bareJid = session;
    }

    Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("bench"), true);
    visitor->jid = QStringLiteral("bench@visitor.") + standIn.domain();
    VisitorChatView tab(visitor);
    tab.show();
    auto* pane = tab.findChild<ChatControl*>(QStringLiteral("chat"));
    (void)waitFor(
        [&] {
            return pane->webView()
                       ->page()
                       ->mainFrame()
                       ->evaluateJavaScript("document.body && "
                                            "document.body.getAttribute('data-ready')")
                       .toString() == "true";
        },
        10000);
    QTest::qWait(300);

    QElapsedTimer clock;
    clock.start();
    qint64 sentAt = 0, shownAt = -1, receivedAt = -1;
    // Connected after the page's own handlers: it runs once the line has been drawn.
    // A plain event loop, not a polling wait, so that neither side waits for a poll.
    QEventLoop loop;
    QTimer limit;
    limit.setInterval(10000);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start();
    QObject::connect(pane->bridge(), &ChatObject::addTextMessage, [&] {
        shownAt = clock.nsecsElapsed();
        loop.quit();
    });
    QObject::connect(&bare, &QXmppClient::messageReceived, [&] {
        receivedAt = clock.nsecsElapsed();
        loop.quit();
    });

    std::vector<double> tabTimes, bareTimes;
    ServiceScenario* service = &standIn.scenario();
    for (int i = 0; i < messages; ++i) {
        const QString body = QStringLiteral("message %1").arg(i);
        const QMap<QString, QString> attributes{{QStringLiteral("time"), service->serverTime()}};
        shownAt = receivedAt = -1;
        service->clientJid = consoleJid;
        sentAt = clock.nsecsElapsed();
        service->sendMessage(visitor->jid + QStringLiteral("/web"), body, attributes);
        if (shownAt < 0)
            loop.exec();
        tabTimes.push_back((shownAt - sentAt) / 1e6);

        service->clientJid = bareJid;
        sentAt = clock.nsecsElapsed();
        service->sendMessage(visitor->jid + QStringLiteral("/web"), body, attributes);
        if (receivedAt < 0)
            loop.exec();
        bareTimes.push_back((receivedAt - sentAt) / 1e6);
    }
    const int lines = pane->webView()
                          ->page()
                          ->mainFrame()
                          ->evaluateJavaScript("document.querySelectorAll('.line').length")
                          .toInt();
    const double tabMedian = median(tabTimes), bareMedian = median(bareTimes);
    std::printf("latency, median of %d messages (%d lines in the page):\n", messages, lines);
    std::printf("  socket to line in the chat tab's page: %8.3f ms\n", tabMedian);
    std::printf("  socket to a bare QXmpp client's signal: %8.3f ms\n", bareMedian);
    std::printf("  ratio: %.2f\n", bareMedian > 0 ? tabMedian / bareMedian : 0.0);
    bare.disconnectFromServer();
    emit Core::network()->goOffline();
    (void)waitFor([] { return !Core::network()->isConnected(); }, 10000);
    Core::stopWorkers();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(Images);
    Q_INIT_RESOURCE(Business);
    const QStringList args = app.arguments();
    if (args.value(1) == QLatin1String("--memory-side"))
        return memorySide(args.value(2) == QLatin1String("tabs"), args.value(3).toInt());

    const int tabs = args.value(1, QStringLiteral("20")).toInt();
    const int messages = args.value(2, QStringLiteral("50")).toInt();
    auto side = [&](const QString& kind) {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--memory-side"), kind, QString::number(tabs)});
        child.waitForFinished(300000);
        const QList<QByteArray> out = child.readAllStandardOutput().trimmed().split('\n');
        return out.last().trimmed().toLong();
    };
    const long bareKiB = side(QStringLiteral("bare"));
    const long tabsKiB = side(QStringLiteral("tabs"));
    std::printf("memory of %d open pages:\n", tabs);
    std::printf("  chat tabs:        %8ld KiB (%ld KiB each)\n", tabsKiB, tabsKiB / qMax(1, tabs));
    std::printf("  bare web views:   %8ld KiB (%ld KiB each)\n", bareKiB, bareKiB / qMax(1, tabs));
    std::printf("  ratio: %.2f\n", bareKiB > 0 ? double(tabsKiB) / bareKiB : 0.0);
    return latency(messages);
}
