// A co-browsing page that calls qvDesktop.pushInformation() without end, its lines going to
// a transcript as in a chat tab. Prints the time of the page's script and the resident
// memory it leaves once the interface thread is idle again, against the same loop calling a
// function of the page's own, and the information lines the transcript then shows; then the
// same flood of qvDesktop.sendMessage() and the messages that went out as the operator.
//
//   build/bin/bench_cobrowseflood [lines (200000)] [bytes a line (1024)]

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/CobrowseView.h"
#include "Network/Network.h"
#include "Network/Visitor.h"
#include "bench/support/BenchSupport.h"
#include "support/ProcessMemory.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QWebFrame>
#include <QWebView>

#include <cstdio>

namespace {

using Bench::waitFor;

QVariant js(QWebView* view, const QString& script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

// Runs the flood as one script call and lets the interface thread settle; prints its time
// and the growth of the resident set.
void flood(const char* what, QWebView* page, const QString& call, int lines, int bytes)
{
    const long before = residentKilobytes();
    QElapsedTimer clock;
    clock.start();
    js(page, QStringLiteral("var line = new Array(%1).join('i');"
                            "for (var i = 0; i < %2; ++i) %3(line);")
                 .arg(bytes + 1)
                 .arg(lines)
                 .arg(call));
    const qint64 script = clock.elapsed();
    QTest::qWait(200);
    QCoreApplication::processEvents();
    std::printf("%-28s %8lld ms, resident +%ld KiB\n", what, static_cast<long long>(script),
                residentKilobytes() - before);
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, Bench::Widgets | Bench::ConsoleNames);
    const int lines = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const int bytes = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 1024;

    LoopbackHttpServer frontEnd;
    LoopbackHttpServer::Route page;
    page.contentType = "text/html";
    page.body = "<!DOCTYPE html><html><body><script>window.own = function (line) { window.last = line; };"
                "</script></body></html>";
    frontEnd.setRoute("/desktop3/index.html", page);
    if (!frontEnd.start())
        return 1;
    Bench::useLoopbackServices(frontEnd.baseUrl().toUtf8());
    Core::initialize();
    (void)waitFor([] { return Core::network()->isInitialized(); }, 30000);

    Visitor* visitor = Core::visitors()->visitorById(QStringLiteral("bench"), true);
    visitor->jid = QStringLiteral("bench@visitor.127.0.0.1");
    ChatControl chat;
    chat.setVisitor(visitor);
    CobrowseView view;
    QObject::connect(&view, &CobrowseView::pushInformation, &chat,
                     qOverload<QString>(&ChatControl::pushInformation));
    view.setVisitor(visitor);
    QWebView* transcript = chat.findChild<QWebView*>(QStringLiteral("web"));
    QWebView* cobrowsing = view.findChild<QWebView*>(QStringLiteral("web"));
    (void)waitFor(
        [&] {
            return js(transcript, QStringLiteral("document.body && document.body.getAttribute('data-ready')"))
                           .toString() == QLatin1String("true") &&
                   js(cobrowsing, QStringLiteral("typeof qvDesktop")).toString() == QLatin1String("object");
        },
        30000);
    std::printf("%d lines of %d bytes from the page\n", lines, bytes);
    flood("the page's own function", cobrowsing, QStringLiteral("window.own"), lines, bytes);
    flood("qvDesktop.pushInformation", cobrowsing, QStringLiteral("qvDesktop.pushInformation"), lines, bytes);
    std::printf("information lines in the transcript: %d\n",
                js(transcript,
                   QStringLiteral("document.querySelectorAll('#transcript .line[data-kind=info]').length"))
                    .toInt());
    // The same flood of messages to the visitor as the operator: what the page's calls cost,
    // and how many went to the network service.
    QSignalSpy sent(Core::network(), &Network::sendMessage);
    flood("qvDesktop.sendMessage", cobrowsing,
          QStringLiteral("(function (line) { qvDesktop.sendMessage('normal', line, 'true'); })"), lines,
          bytes);
    std::printf("messages sent as the operator: %d\n", static_cast<int>(sent.size()));
    view.stop();
    Core::stopWorkers();
    return 0;
}
