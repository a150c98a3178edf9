// Three measurements of the chat tab, each against the bare part it is built on:
//  - memory: the resident memory that N open chat tabs add to one tab widget, against N bare
//    web views of the same working transcript page in one tab widget (each side in a process
//    of its own, after opening one of its own);
//  - latency: the time from the stand-in writing a visitor's message to the socket until its
//    line is in the transcript page, against the time until a bare XMPP client on the same
//    server emits its receive signal;
//  - one more line in a transcript, at its start and once it holds 5,000 lines;
//  - long messages full of links, up to the bound of a message body, against plain text of
//    the same length: until the line is in the page, the pane's own time on the interface
//    thread, until every link is made, and the longest pause of the interface thread then;
//  - ten such messages of one visitor in a row, queued to the interface thread together as the
//    network service emits them while that thread is busy: the longest pause of the interface
//    thread from their arrival until every link is made.
//
//   build/bin/bench_chat [tabs (20)] [messages (50)]

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/ChatObject.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Network/Network.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Visitor.h"
#include "bench/support/BenchSupport.h"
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
#include <QTabWidget>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppMessage.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <vector>

namespace {

using Bench::waitFor;

void prepare()
{
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());
    Bench::useLoopbackServices();
    Core::initialize();
    (void)waitFor([] { return Core::network()->isInitialized(); }, 30000);
}

bool pageShown(QWebView* view)
{
    return view->page()->mainFrame()->evaluateJavaScript(QStringLiteral("document.readyState")).toString() ==
           QLatin1String("complete");
}

// Waits till the transcript page of the pane has started.
void waitForTranscript(ChatControl* pane)
{
    (void)waitFor(
        [&] {
            return pane->findChild<QWebView*>(QStringLiteral("web"))
                       ->page()
                       ->mainFrame()
                       ->evaluateJavaScript("document.body && document.body.getAttribute('data-ready')")
                       .toString() == "true";
        },
        10000);
}

// One side of the memory measurement, in this process; prints the growth in KiB. Each page
// goes into one tab widget, as the console's tabs do, and is shown once as it opens. Both sides
// show the same working page: a bare view gets a plain `qvChat` too, without which the page's
// script stops at its first line. Each side first opens one of its own, kept open and not
// counted: the one-time start-up (the engine's, and the code, fonts and caches the first chat
// tab brings in, which the console's main window has long paid) is not part of either side.
// The visitors are in the store before: a chat tab opens for a visitor already listed.
int memorySide(bool tabs, int count)
{
    prepare();
    const QUrl page = QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/VisitorChat.html");
    QTabWidget window;
    window.resize(1000, 600);
    window.show();
    std::vector<Visitor*> visitors;
    for (int i = 0; i <= count; ++i) {
        Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("bench%1").arg(i), true);
        visitor->jid = visitor->id + QStringLiteral("@visitor.127.0.0.1");
        visitors.push_back(visitor);
    }
    auto open = [&](int i) {
        QWebView* web = nullptr;
        if (tabs) {
            auto* tab = new VisitorChatView(visitors[i]);
            window.setCurrentIndex(window.addTab(tab, visitors[i]->id));
            web = tab->findChild<ChatControl*>(QStringLiteral("chat"))
                      ->findChild<QWebView*>(QStringLiteral("web"));
        } else {
            web = new QWebView;
            auto* bridge = new ChatObject(web);
            QWebFrame* frame = web->page()->mainFrame();
            QObject::connect(frame, &QWebFrame::javaScriptWindowObjectCleared, bridge, [frame, bridge] {
                frame->addToJavaScriptWindowObject(QStringLiteral("qvChat"), bridge);
            });
            web->load(page);
            window.setCurrentIndex(window.addTab(web, QString::number(i)));
        }
        (void)waitFor([&] { return pageShown(web); }, 10000);
    };
    open(count);
    QTest::qWait(200);
    const long before = residentKilobytes();
    for (int i = 0; i < count; ++i)
        open(i);
    QTest::qWait(500);
    std::printf("%ld\n", residentKilobytes() - before);
    while (window.count() > 0) {
        QWidget* tab = window.widget(0);
        window.removeTab(0);
        delete tab;
    }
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

// The cost of one more line in a chat tab's transcript, on the interface thread (the page
// draws it and scrolls to it while the bridge's call runs), at the start of a transcript and
// once it holds the given number of lines: the median of a run of lines at each, in ms.
int lineSide(int lines)
{
    prepare();
    Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("lines"), true);
    visitor->jid = QStringLiteral("lines@visitor.127.0.0.1");
    VisitorChatView tab(visitor);
    tab.resize(1000, 600);
    tab.show();
    ChatControl* pane = tab.findChild<ChatControl*>(QStringLiteral("chat"));
    waitForTranscript(pane);
    QTest::qWait(300);
    ChatObject* bridge = pane->bridge();
    int next = 0;
    QElapsedTimer clock;
    auto run = [&](int count) {
        std::vector<double> times;
        for (int i = 0; i < count; ++i, ++next) {
            const QString id = QStringLiteral("line-%1").arg(next);
            clock.start();
            emit bridge->addTextMessage(QStringLiteral("Visitor"), QStringLiteral("Vera"), id,
                                        QStringLiteral("12:00"),
                                        QStringLiteral("a line of the chat, %1").arg(next));
            times.push_back(clock.nsecsElapsed() / 1e6);
        }
        return median(times);
    };
    const int sample = 100;
    const double atStart = run(sample);
    while (next < lines)
        run(std::min(500, lines - next));
    const double atLines = run(sample);
    std::printf("one more line at 0 lines: %.3f ms, at %d lines: %.3f ms (%.2fx)\n", atStart, lines, atLines,
                atStart > 0 ? atLines / atStart : 0.0);
    Core::stopWorkers();
    return 0;
}

// Ten long messages of one visitor emitted by the network service one after the other while
// the interface thread is busy, so that all of them wait in its queue together, as when the
// service parses them faster than the page draws them: the longest time the interface
// thread's timer could not fire from then until the last line is in the page with every link
// made (the bench's own looks into the page left out), in ms.
int burstSide(int count, bool links)
{
    prepare();
    Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("burst"), true);
    visitor->jid = QStringLiteral("burst@visitor.127.0.0.1");
    VisitorChatView tab(visitor);
    tab.resize(1000, 600);
    tab.show();
    ChatControl* pane = tab.findChild<ChatControl*>(QStringLiteral("chat"));
    QWebFrame* frame = pane->findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame();
    waitForTranscript(pane);
    QTest::qWait(300);

    const int bound = 4 * 1024 * 1024;
    const int length = bound - bound / 40;
    const QString piece = links ? QStringLiteral("http://shop.example/item?id=1 ")
                                : QStringLiteral("plain words and nothing else ");
    QString body;
    body.reserve(length + piece.size());
    while (body.size() + piece.size() <= length)
        body += piece;
    const int wanted = links ? body.count(QStringLiteral("http://")) : 0;
    std::vector<TextNotification*> messages;
    for (int i = 0; i < count; ++i) {
        auto* message = new TextNotification;
        message->vid = visitor->id, message->incoming = true, message->id = QStringLiteral("burst-%1").arg(i);
        message->time = QDateTime::currentDateTime();
        message->text = body;
        message->text.detach(); // each parsed on its own
        messages.push_back(message);
    }

    // Connected after the page's own handlers: counts the lines drawn.
    int shown = 0;
    QObject::connect(pane->bridge(), &ChatObject::addTextMessage, [&] { ++shown; });
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0, longest = 0;
    const auto pause = [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    };
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, pause);

    std::atomic<bool> emitted{false};
    Network* network = Core::network();
    QMetaObject::invokeMethod(
        network,
        [&] {
            for (TextNotification* message : messages)
                emit network->messageReceived(message);
            emitted = true;
        },
        Qt::QueuedConnection);
    // This thread stays busy till the service has emitted them all.
    while (!emitted)
        QThread::usleep(200);
    const qint64 start = clock.nsecsElapsed();
    last = start;
    tick.start();
    qint64 shownAt = -1, linkedAt = -1;
    QEventLoop loop;
    QTimer look;
    look.setInterval(200);
    QObject::connect(&look, &QTimer::timeout, [&] {
        pause();
        if (shown >= count && shownAt < 0)
            shownAt = clock.nsecsElapsed();
        if (shown >= count) {
            const int made =
                frame
                    ->evaluateJavaScript("var l = document.querySelectorAll('#transcript .line');"
                                         "l.length ? l[l.length - 1].querySelectorAll('a').length : 0")
                    .toInt();
            if (made >= wanted) {
                linkedAt = clock.nsecsElapsed();
                loop.quit();
            }
        }
        if (clock.nsecsElapsed() - start > 300e9)
            loop.quit();
        last = clock.nsecsElapsed(); // the look itself is not the pane's
    });
    look.start();
    loop.exec();
    tick.stop();
    std::printf("  %d x %-24s longest pause %7.1f ms; all lines after %8.1f ms, every link after %8.1f ms\n",
                count, links ? "3.9 MiB of links" : "3.9 MiB of plain text", longest / 1e6,
                (shownAt - start) / 1e6, (linkedAt - start) / 1e6);
    qDeleteAll(messages);
    Core::stopWorkers();
    return 0;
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

    // Runs before the chat tab's pane hears of a message (connected before the tab is made).
    QElapsedTimer clock;
    clock.start();
    qint64 handedAt = -1;
    QObject here;
    QObject::connect(Core::network(), &Network::messageReceived, &here,
                     [&] { handedAt = clock.nsecsElapsed(); });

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
    waitForTranscript(pane);
    QTest::qWait(300);

    qint64 sentAt = 0, shownAt = -1, receivedAt = -1, paneDoneAt = -1;
    // Runs after the pane has drawn the message.
    QObject::connect(Core::network(), &Network::messageReceived, &tab,
                     [&] { paneDoneAt = clock.nsecsElapsed(); });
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
    const int lines = pane->findChild<QWebView*>(QStringLiteral("web"))
                          ->page()
                          ->mainFrame()
                          ->evaluateJavaScript("document.querySelectorAll('.line').length")
                          .toInt();
    const double tabMedian = median(tabTimes), bareMedian = median(bareTimes);
    std::printf("latency, median of %d messages (%d lines in the page):\n", messages, lines);
    std::printf("  socket to line in the chat tab's page: %8.3f ms\n", tabMedian);
    std::printf("  socket to a bare QXmpp client's signal: %8.3f ms\n", bareMedian);
    std::printf("  ratio: %.2f\n", bareMedian > 0 ? tabMedian / bareMedian : 0.0);

    // Long messages: the bound of a body, and on the way there.
    service->clientJid = consoleJid;
    struct Long
    {
        const char* name;
        int length;
        bool links;
    };
    const int bound = 4 * 1024 * 1024;
    const Long longs[] = {{"256 KiB of links", 256 * 1024, true},
                          {"1 MiB of links", 1024 * 1024, true},
                          {"3.9 MiB of links", bound - bound / 40, true},
                          {"3.9 MiB of plain text", bound - bound / 40, false}};
    std::printf("long messages: until the line is in the page (from the socket), the pane's time on the\n"
                "interface thread, until every link is made, the longest pause of that thread meanwhile:\n");
    for (const Long& message : longs) {
        const QString piece = message.links ? QStringLiteral("http://shop.example/item?id=1 ")
                                            : QStringLiteral("plain words and nothing else ");
        QString body;
        body.reserve(message.length + piece.size());
        while (body.size() + piece.size() <= message.length)
            body += piece;
        const int wanted = message.links ? body.count(QStringLiteral("http://")) : 0;
        const QMap<QString, QString> attributes{{QStringLiteral("time"), service->serverTime()}};
        shownAt = handedAt = paneDoneAt = -1;
        sentAt = clock.nsecsElapsed();
        service->sendMessage(visitor->jid + QStringLiteral("/web"), body, attributes);
        while (shownAt < 0 && clock.nsecsElapsed() - sentAt < 60e9)
            loop.exec();
        (void)waitFor([&] { return paneDoneAt >= 0; }, 10000);
        // Until every link is there, with the longest time the thread's timer could not fire
        // (the bench's own look into the page left out).
        qint64 last = 0, longest = 0, linkedAt = -1;
        QTimer tick;
        tick.setInterval(5);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            longest = std::max(longest, now - last);
            last = now;
        });
        QWebFrame* frame = pane->findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame();
        while (clock.nsecsElapsed() - sentAt < 60e9) {
            const int made = frame
                                 ->evaluateJavaScript("document.querySelector('#transcript .line:last-child')"
                                                      ".querySelectorAll('a').length")
                                 .toInt();
            if (made >= wanted) {
                linkedAt = clock.nsecsElapsed();
                break;
            }
            last = clock.nsecsElapsed();
            tick.start();
            QTest::qWait(100);
            tick.stop();
        }
        std::printf(
            "  %-22s line %8.1f ms, pane %8.1f ms, %6d links after %8.1f ms, longest pause %6.1f ms\n",
            message.name, (shownAt - sentAt) / 1e6, (paneDoneAt - handedAt) / 1e6, wanted,
            (linkedAt - sentAt) / 1e6, longest / 1e6);
    }

    bare.disconnectFromServer();
    emit Core::network()->goOffline();
    (void)waitFor([] { return !Core::network()->isConnected(); }, 10000);
    Core::stopWorkers();
    return 0;
}

} // namespace

// Each kind of the ten long messages in a row, in a process of its own.
int burst()
{
    std::printf("ten long messages of one visitor in a row, queued together:\n");
    for (const char* kind : {"links", "plain"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--burst-side"), QStringLiteral("10"), QLatin1String(kind)});
        child.waitForFinished(600000);
        std::printf("%s", child.readAllStandardOutput().constData());
    }
    return 0;
}

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, Bench::Widgets | Bench::Offscreen | Bench::LineBuffered);
    Q_INIT_RESOURCE(Images);
    Q_INIT_RESOURCE(Business);
    const QStringList args = QCoreApplication::arguments();
    if (args.value(1) == QLatin1String("--memory-side"))
        return memorySide(args.value(2) == QLatin1String("tabs"), args.value(3).toInt());
    if (args.value(1) == QLatin1String("--line-side"))
        return lineSide(args.value(2).toInt());
    if (args.value(1) == QLatin1String("--burst-side"))
        return burstSide(args.value(2).toInt(), args.value(3) == QLatin1String("links"));
    if (args.value(1) == QLatin1String("--burst"))
        return burst();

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
    std::printf("chat tabs %d: %ld KiB a tab, %.2fx bare views (%ld KiB a bare view)\n", tabs,
                tabsKiB / qMax(1, tabs), bareKiB > 0 ? double(tabsKiB) / bareKiB : 0.0,
                bareKiB / qMax(1, tabs));
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--line-side"), QStringLiteral("5000")});
        child.waitForFinished(300000);
        std::printf("%s", child.readAllStandardOutput().constData());
    }
    const int failed = latency(messages);
    return failed ? failed : burst();
}
