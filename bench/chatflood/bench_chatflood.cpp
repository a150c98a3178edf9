// Visitors who each write once, as anyone may on a customer's site: every message opens a
// chat tab in the background of the real main window. The messages come from a thread of
// their own at an even pace, queued to the interface thread as the network service's are.
// Prints the longest time the interface thread's 1 ms timer could not fire during the
// flood and after it, the time of one round trip through the event loop with every tab
// open, and the memory of a tab never shown against one the operator opened (the heap
// held from malloc and the resident set, per tab). Then, for tabs that got many messages
// while in the background: the memory each message kept until the tab was shown, and the
// longest stall of the interface thread from the operator's click on such a tab until its
// transcript shows the last message, with the processor time the thread used in it and
// the most it used between two ticks anywhere (on a busy machine a stall may be the
// machine's more than the console's).
//
// First, the interface-thread time that one message to a hidden tab costs, and the delay of
// a message from a visitor in a storm of previews from 100 visitors (at each rate given).
//
//   build/bin/bench_chatflood [tabs (1500)] [seconds (10)] [tabs shown (20)]
//                             [messages of the tabs shown late (1000,10000,100000)]
//                             [previews a second in the storms (1000,10000)] [storm seconds (10)]

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Console.h"
#include "Desktop/Frame/MainTab.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/Network.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "bench/support/BenchSupport.h"
#include "frame/FrameTestSupport.h"
#include "support/ConsoleSession.h"
#include "support/ProcessMemory.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QWebFrame>
#include <QWebView>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <malloc.h>

namespace {

// The bytes held from malloc now, in the arenas and mapped alone.
double heapBytes()
{
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks) + double(info.hblkhd);
}

// Sends the visitors' messages as the network service hands them over: made on its own
// thread, moved to the interface thread, emitted, and released after every receiver ran.
class Visitors : public QThread
{
public:
    Visitors(int count, int seconds, QThread* ui) : count(count), seconds(seconds), ui(ui) {}
    std::atomic<int> sent{0};

protected:
    void run() override
    {
        QElapsedTimer clock;
        clock.start();
        Network* network = Core::network();
        for (int i = 0; i < count; ++i) {
            const qint64 due = qint64(i) * seconds * 1000 / count;
            const qint64 wait = due - clock.elapsed();
            if (wait > 0)
                QThread::msleep(wait);
            auto* message = new TextNotification;
            message->vid = QStringLiteral("flood%1").arg(i);
            message->from = message->vid + QStringLiteral("@visitor.127.0.0.1/web");
            message->id = QStringLiteral("m-") + message->vid;
            message->text = QStringLiteral("hello from visitor %1").arg(i);
            message->incoming = true;
            message->time = QDateTime::currentDateTime();
            message->moveToThread(ui);
            emit network->messageReceived(message);
            QMetaObject::invokeMethod(
                qApp, [message] { delete message; }, Qt::QueuedConnection);
            ++sent;
        }
    }

private:
    const int count;
    const int seconds;
    QThread* const ui;
};

// The web view of a chat page's transcript pane, null until the page has built it.
QWebView* transcriptOf(const QWidget* page)
{
    const auto* pane = page ? page->findChild<ChatControl*>(QStringLiteral("chat")) : nullptr;
    return pane ? pane->findChild<QWebView*>(QStringLiteral("web")) : nullptr;
}

// What the transcript's last line says, read without walking the document.
QString lastLineText(QWebView* view)
{
    return view->page()
        ->mainFrame()
        ->evaluateJavaScript(
            QStringLiteral("(function () { var t = document.getElementById('transcript');"
                           " var g = t && t.lastElementChild; var b = g && g.lastElementChild;"
                           " var l = b && b.lastElementChild; var x = l && l.querySelector('.text');"
                           " return x ? x.textContent : ''; })()"))
        .toString();
}

bool ready(QWebView* view)
{
    return view->page()
               ->mainFrame()
               ->evaluateJavaScript(
                   QStringLiteral("document.body && document.body.getAttribute('data-ready')"))
               .toString() == QLatin1String("true");
}

// The processor time the calling thread has used: what the interface thread itself did
// during a stall, apart from the time the machine gave to others.
qint64 threadNanoseconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

QString lineText(int i)
{
    return QStringLiteral("message %1 of a visitor who writes a lot").arg(i);
}

// A visitor's message as the network service makes it.
void fill(TextNotification& message, const QString& vid, const QString& id, const QString& text,
          const QDateTime& time)
{
    message.vid = vid;
    message.from = vid + QStringLiteral("@visitor.127.0.0.1/web");
    message.id = id;
    message.text = text;
    message.incoming = true;
    message.time = time;
}

// A tab that got messages while in the background, then shown: what each message kept
// while the tab was hidden, and the longest time the 1 ms timer could not fire from the
// click until the transcript shows the last of them.
void shownLate(MainWindow* window, int messages)
{
    const QString vid = QStringLiteral("late%1").arg(messages);
    emit Core::ui()->openChat(vid, false);
    auto* page = qobject_cast<VisitorChatView*>(FrameTest::tabPage(window, vid));
    if (!page) {
        std::fprintf(stderr, "no tab for %s\n", qPrintable(vid));
        return;
    }
    malloc_trim(0);
    const double heapBefore = heapBytes();
    const long residentBefore = residentKilobytes();
    const QDateTime sent = QDateTime::currentDateTime();
    for (int i = 0; i < messages; ++i) {
        TextNotification message;
        fill(message, vid, QStringLiteral("m%1").arg(i), lineText(i), sent);
        page->deliver(&message);
    }
    malloc_trim(0);
    const double kept = (heapBytes() - heapBefore) / messages;
    const double keptResident = 1024.0 * (residentKilobytes() - residentBefore) / messages;

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0, longestWorked = 0;
    qint64 lastWorked = threadNanoseconds(), mostWorked = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 worked = threadNanoseconds();
        if (now - last > longest) {
            longest = now - last;
            longestWorked = worked - lastWorked;
        }
        mostWorked = std::max(mostWorked, worked - lastWorked);
        last = now;
        lastWorked = worked;
    });
    tick.start();
    const QString lastText = lineText(messages - 1);
    bool shown = false;
    QTimer check;
    check.setInterval(20);
    QObject::connect(&check, &QTimer::timeout,
                     [&] { shown = transcriptOf(page) && lastLineText(transcriptOf(page)) == lastText; });
    check.start();
    const qint64 clicked = clock.nsecsElapsed();
    last = clicked;
    lastWorked = threadNanoseconds();
    emit Core::ui()->activateTab(vid);
    while (!shown && clock.nsecsElapsed() - clicked < qint64(900) * 1000000000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    const qint64 done = clock.nsecsElapsed();
    tick.stop();
    check.stop();
    const int lines = transcriptOf(page) ? transcriptOf(page)
                                               ->page()
                                               ->mainFrame()
                                               ->evaluateJavaScript(QStringLiteral(
                                                   "document.querySelectorAll('#transcript .line').length"))
                                               .toInt()
                                         : 0;
    std::printf("a tab that got %d messages while hidden: %.0f bytes heap, %.0f bytes resident kept a "
                "message; shown: longest stall %.1f ms (%.1f ms of it at work), longest work between "
                "two ticks %.1f ms, all %d lines after %.2f s%s\n",
                messages, kept, keptResident, longest / 1e6, longestWorked / 1e6, mostWorked / 1e6, lines,
                (done - clicked) / 1e9, shown ? "" : " (not all shown)");
    emit Core::ui()->activateTab(QStringLiteral("Visitors"));
    emit Core::ui()->closeTab(vid);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The interface-thread time of one message to a tab in the background, the tab host's and
// every pane's part of it: the messages are emitted on the interface thread itself.
void hiddenMessageCost(int messages)
{
    const QString vid = QStringLiteral("hidden-cost");
    emit Core::ui()->openChat(vid, false);
    Network* network = Core::network();
    const QDateTime sent = QDateTime::currentDateTime();
    const qint64 before = threadNanoseconds();
    for (int i = 0; i < messages; ++i) {
        TextNotification message;
        fill(message, vid, QStringLiteral("c%1").arg(i), lineText(i), sent);
        emit network->messageReceived(&message);
    }
    const qint64 worked = threadNanoseconds() - before;
    QCoreApplication::processEvents();
    std::printf("a message to a hidden tab: %.1f us of interface-thread time (%d messages)\n",
                worked / 1e3 / messages, messages);
    emit Core::ui()->closeTab(vid);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// Previews from visitors who type all the time, sent as the network service hands them over,
// and halfway through a message from one of them: how late the tab host has it.
class Storm : public QThread
{
public:
    Storm(int visitors, int perSecond, int seconds, QThread* ui)
        : visitors(visitors), perSecond(perSecond), seconds(seconds), ui(ui)
    {
    }
    std::atomic<qint64> messageSentNs{-1};
    QElapsedTimer clock;

protected:
    void run() override
    {
        Network* network = Core::network();
        const qint64 total = qint64(perSecond) * seconds;
        for (qint64 i = 0; i < total; ++i) {
            const qint64 dueNs = i * 1000000000LL / perSecond;
            const qint64 waitNs = dueNs - clock.nsecsElapsed();
            if (waitNs > 1000000)
                QThread::usleep(waitNs / 1000);
            const QString vid = QStringLiteral("storm%1").arg(i % visitors);
            if (i == total / 2) {
                auto* message = new TextNotification;
                fill(*message, vid, QStringLiteral("storm-message"),
                     QStringLiteral("the message in the storm"), QDateTime::currentDateTime());
                message->moveToThread(ui);
                messageSentNs = clock.nsecsElapsed();
                emit network->messageReceived(message);
                QMetaObject::invokeMethod(
                    qApp, [message] { delete message; }, Qt::QueuedConnection);
            }
            auto* preview = new TypingNotification;
            preview->vid = vid;
            preview->from = vid + QStringLiteral("@visitor.127.0.0.1/web");
            preview->text = QStringLiteral("typing %1 ").arg(i) + QString(100, QLatin1Char('t'));
            preview->incoming = true;
            preview->time = QDateTime::currentDateTime();
            preview->moveToThread(ui);
            emit network->typingReceived(preview);
            QMetaObject::invokeMethod(
                qApp, [preview] { delete preview; }, Qt::QueuedConnection);
        }
    }

private:
    const int visitors;
    const int perSecond;
    const int seconds;
    QThread* const ui;
};

void previewStorm(int perSecond, int seconds)
{
    const int visitors = 100;
    Storm storm(visitors, perSecond, seconds, qApp->thread());
    qint64 receivedNs = -1;
    QObject context;
    QObject::connect(Core::network(), &Network::messageReceived, &context, [&](TextNotification* message) {
        if (message->id == QLatin1String("storm-message"))
            receivedNs = storm.clock.nsecsElapsed();
    });
    storm.clock.start();
    storm.start();
    QElapsedTimer limit;
    limit.start();
    while ((storm.isRunning() || receivedNs < 0) && limit.elapsed() < (seconds + 120) * 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    storm.wait();
    // What the storm left queued.
    QElapsedTimer drain;
    drain.start();
    bool back = false;
    QMetaObject::invokeMethod(
        qApp, [&back] { back = true; }, Qt::QueuedConnection);
    while (!back)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("%d previews a second from %d visitors for %d s: the message halfway shown %.1f ms late; "
                "%.0f ms to work off what was queued at the end\n",
                perSecond, visitors, seconds,
                receivedNs < 0 ? -1.0 : (receivedNs - storm.messageSentNs) / 1e6, drain.nsecsElapsed() / 1e6);
    for (int v = 0; v < visitors; ++v)
        emit Core::ui()->closeTab(QStringLiteral("storm%1").arg(v));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, Bench::Widgets | Bench::Offscreen | Bench::LineBuffered);
    const QStringList args = QCoreApplication::arguments();
    const int tabs = args.value(1, QStringLiteral("1500")).toInt();
    const int seconds = args.value(2, QStringLiteral("10")).toInt();
    const int shown = std::min(tabs, args.value(3, QStringLiteral("20")).toInt());
    const QStringList late = args.value(4, QStringLiteral("1000,10000,100000")).split(QLatin1Char(','));
    const QStringList storms = args.value(5, QStringLiteral("1000,10000")).split(QLatin1Char(','));
    const int stormSeconds = args.value(6, QStringLiteral("10")).toInt();

    initConsoleResources();
    ConsoleSession::prepareApplication(); // loopback addresses, the English texts
    Core::initialize();
    if (!QTest::qWaitFor([] { return Core::network()->isInitialized(); }, 30000))
        std::fprintf(stderr, "the network service did not start\n");

    auto* window = new MainWindow(nullptr, true, nullptr);
    window->resize(1280, 800);
    window->show();
    (void)QTest::qWaitForWindowExposed(window);
    // The stack holds the list's page, the warm-up's and one page per tab of the flood.
    QStackedWidget* pages = FrameTest::stack(window);
    // One tab opened and shown first, not counted: the engine's start and what the first
    // chat page brings in, which a console at work has long paid.
    emit Core::ui()->openChat(QStringLiteral("warm-up"), true);
    if (auto* page = qobject_cast<VisitorChatView*>(FrameTest::tabPage(window, QStringLiteral("warm-up"))))
        (void)QTest::qWaitFor([page] { return transcriptOf(page) && ready(transcriptOf(page)); }, 20000);
    emit Core::ui()->activateTab(QStringLiteral("Visitors"));
    QTest::qWait(300);

    hiddenMessageCost(20000);
    for (const QString& rate : storms) {
        if (rate.toInt() > 0)
            previewStorm(rate.toInt(), stormSeconds);
    }
    for (const QString& messages : late) {
        if (messages.toInt() > 0)
            shownLate(window, messages.toInt());
    }
    if (tabs <= 0) {
        delete window;
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        Core::stopWorkers();
        return 0;
    }

    QElapsedTimer clock;
    clock.start();
    qint64 last = clock.nsecsElapsed(), longest = 0, longestAt = 0;
    int longestTabs = 0;
    bool counting = false;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (now - last > longest) {
            longest = now - last;
            longestAt = now;
            longestTabs = counting ? pages->count() - 2 : 0;
        }
        last = now;
    });

    const double heapBefore = heapBytes();
    const long residentBefore = residentKilobytes();
    Visitors visitors(tabs, seconds, QCoreApplication::instance()->thread());
    last = clock.nsecsElapsed();
    tick.start();
    const qint64 started = clock.nsecsElapsed();
    counting = true;
    visitors.start();
    while (visitors.isRunning() || pages->count() < tabs + 2) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (clock.nsecsElapsed() - started > qint64(seconds + 600) * 1000000000)
            break;
    }
    const qint64 floodDone = clock.nsecsElapsed();
    QTest::qWait(1000); // what the flood left queued
    tick.stop();
    std::printf("%d tabs opened by messages over %d s: all open after %.1f s, longest stall of the "
                "interface thread %.1f ms (ending %.1f s into the flood, %d tabs open)\n",
                pages->count() - 2, seconds, (floodDone - started) / 1e9, longest / 1e6,
                (longestAt - started) / 1e9, longestTabs);

    // One round trip through the event loop, every tab open.
    QElapsedTimer trip;
    trip.start();
    bool back = false;
    QMetaObject::invokeMethod(
        qApp, [&back] { back = true; }, Qt::QueuedConnection);
    while (!back)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    std::printf("one round trip through the event loop with %d tabs: %.2f ms\n", tabs,
                trip.nsecsElapsed() / 1e6);

    malloc_trim(0);
    const double heapFlood = heapBytes();
    const long residentFlood = residentKilobytes();
    const double neverHeap = (heapFlood - heapBefore) / tabs;
    const double neverResident = 1024.0 * (residentFlood - residentBefore) / tabs;

    // The operator opens some of them, each until its transcript is ready.
    for (int i = 0; i < shown; ++i) {
        const QString id = QStringLiteral("flood%1").arg(i);
        emit Core::ui()->activateTab(id);
        auto* page = qobject_cast<VisitorChatView*>(FrameTest::tabPage(window, id));
        (void)QTest::qWaitFor(
            [page] {
                return transcriptOf(page) && transcriptOf(page)
                                                     ->page()
                                                     ->mainFrame()
                                                     ->evaluateJavaScript(QStringLiteral(
                                                         "document.querySelectorAll('.line').length"))
                                                     .toInt() > 0;
            },
            20000);
    }
    emit Core::ui()->activateTab(QStringLiteral("Visitors"));
    QTest::qWait(500);
    malloc_trim(0);
    const double shownHeap = neverHeap + (heapBytes() - heapFlood) / std::max(1, shown);
    const double shownResident =
        neverResident + 1024.0 * (residentKilobytes() - residentFlood) / std::max(1, shown);
    std::printf("a tab never shown: %.1f KiB heap, %.1f KiB resident; a shown tab: %.1f KiB heap, %.1f KiB "
                "resident (%d shown); never shown / shown: %.1f %% heap, %.1f %% resident\n",
                neverHeap / 1024, neverResident / 1024, shownHeap / 1024, shownResident / 1024, shown,
                100 * neverHeap / shownHeap, 100 * neverResident / shownResident);

    delete window;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Core::stopWorkers();
    return 0;
}
