// The co-browsing view against a stranger's page: the service's page and the frames inside it
// served from loopback, in the real web engine, on a signed-in session with the stand-in of
// the chat service; what the page got out (dialogs, the desktop's browser, connections,
// messages as the operator) read back where it would arrive.

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/CobrowseObject.h"
#include "Desktop/Chat/CobrowseView.h"
#include "Network/Network.h"
#include "Network/Visitor.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/ModalDialogs.h"
#include "support/ServerElsewhere.h"
#include "support/UrlSink.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include <memory>

namespace {

// Milliseconds for every wait in these tests: load spies, QTRY loops and the sentinel's arrival.
const int timeout = 20000;

// Evaluates in the main frame only, so the script runs as the service's document. Tests that must
// act as an iframe call evaluateJavaScript on that frame instead.
QVariant js(QWebView* view, const QString& script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

// Only the content type and the UTF-8 body are set; everything else in the route keeps its
// default.
LoopbackHttpServer::Route html(const QString& body)
{
    LoopbackHttpServer::Route route;
    route.contentType = "text/html";
    route.body = body.toUtf8();
    return route;
}

// Adds a bool per entry, so an entry holding the text twice still counts once; the tests compare
// this count to how many log lines they expect.
int logged(const QString& text)
{
    int count = 0;
    for (const DebugCapture::Entry& entry : DebugCapture::entries())
        count += entry.text.contains(text);
    return count;
}

// The address of path on server, at the address it listens on.
QString at(const LoopbackHttpServer& server, const QString& path)
{
    return QStringLiteral("http://%1:%2%3")
        .arg(server.serverAddress().toString())
        .arg(server.serverPort())
        .arg(path);
}

// The requests server got for path, with their queries.
QList<QUrl> requestsFor(const LoopbackHttpServer& server, const QString& path)
{
    // The recorded path is parsed as a URL so the query is split off: a request for
    // "/beacon?confirmed=true" matches "/beacon" and keeps its query for QUrlQuery.
    QList<QUrl> found;
    for (const LoopbackHttpServer::Request& request : server.requests) {
        const QUrl url(QString::fromUtf8(request.path));
        if (url.path() == path)
            found << url;
    }
    return found;
}

// A test's own clock for the page's bounds, given back when it goes.
struct PageClock
{
    // Starts at 5000 and only moves when a test adds to it, so bounds of a second or a minute are
    // crossed exactly where the test says.
    qint64 now = 5000;
    PageClock()
    {
        // The lambda holds this object's address, so the clock must stay in place while the view
        // can read it; each test keeps it on the stack for the whole test.
        CobrowseObject::setClock([this] { return now; });
    }
    // Handing the clock back on scope exit keeps later tests from reading a destroyed object's
    // now.
    ~PageClock() { CobrowseObject::setClock(nullptr); }
};

} // namespace

// Test class for the co-browsing view. One signed-in console session is shared by every test
// function. It is started and signed in once in initTestCase and stopped in cleanupTestCase, so
// each test only makes its own servers, visitor and view.
class TestCobrowse : public QObject
{
    Q_OBJECT

    ConsoleSession session;
    // Each call to newVisitor takes the next number (cb1, cb2, ...), so messages recorded for one
    // test's visitor never mix with another's.
    int nextVisitor = 0;
    // Numbers the sentinel texts so each is unique and can be found and removed among the page's
    // own messages.
    int sentinels = 0;

    Visitor* newVisitor()
    {
        const QString id = QStringLiteral("cb%1").arg(++nextVisitor);
        Visitor* visitor = Core::visitors()->visitorById(id, true);
        visitor->jid = id + QStringLiteral("@visitor.") + session.standIn().domain();
        visitor->customName = QStringLiteral("Vera");
        visitor->state = QStringLiteral("chat");
        return visitor;
    }

    QStringList bodies(const QString& to, const QString& content = QStringLiteral("normal"))
    {
        return messageBodies(session.scenario(), to, content);
    }

    // Whatever went to the visitor before this has arrived once it is there; its text.
    QString sentinel(Visitor* visitor)
    {
        const QString text = QStringLiteral("sentinel %1").arg(++sentinels);
        emit Core::network()->sendMessage(visitor->jid, text, QStringLiteral("normal"), true, false);
        // A sentinel that does not arrive only warns, so the test then fails on its own comparison
        // of bodies, where the difference is visible.
        if (!QTest::qWaitFor([&] { return bodies(visitor->jid).contains(text); }, timeout))
            qWarning() << "the sentinel did not arrive" << text;
        return text;
    }

    // A view started for a visitor with the web front end at frontEnd, shown, its page
    // loaded with the bridge in it.
    std::unique_ptr<CobrowseView> start(Visitor* visitor, const QString& frontEnd)
    {
        // The variable is set only around setVisitor and put back straight after, so the front end
        // address reaches this view and is not left for other tests.
        const QByteArray configured = qgetenv("VANTORELL_WEB_FRONTEND");
        qputenv("VANTORELL_WEB_FRONTEND", frontEnd.toUtf8());
        auto view = std::make_unique<CobrowseView>();
        view->resize(800, 500);
        view->show();
        // The spy is made before setVisitor so the load that call starts cannot finish unseen.
        QSignalSpy loads(view->findChild<QWebView*>(QStringLiteral("web")), &QWebView::loadFinished);
        view->setVisitor(visitor);
        qputenv("VANTORELL_WEB_FRONTEND", configured);
        // loadFinished carries one bool, true when the page loaded; on a failed or missing load
        // the caller gets nullptr and its QVERIFY fails.
        if (!loads.wait(timeout) || !loads.at(0).at(0).toBool())
            return nullptr;
        return view;
    }

    // Only the first child frame is looked at; each page in these tests frames at most one
    // document.
    static QWebFrame* childFrame(QWebView* web)
    {
        const QList<QWebFrame*> frames = web->page()->mainFrame()->childFrames();
        return frames.isEmpty() ? nullptr : frames.at(0);
    }

private slots:
    void initTestCase()
    {
        // The resource and the application setup come before the session starts, which must start
        // before it can sign in.
        Q_INIT_RESOURCE(Images);
        ConsoleSession::prepareApplication();
        QVERIFY(session.start());
        QVERIFY(session.signIn());
    }

    void cleanupTestCase() { session.stop(); }

    // A document asks 50 alerts, a confirmation and a password, and sends the answer to its
    // own server. Only the service's own page in the main frame gets the boxes.
    void dialogsOnlyForTheServicesPage_data()
    {
        // where chooses which document asks; asks is whether the operator should see its boxes.
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("asks");
        QTest::newRow("the service's page") << "main" << true;
        QTest::newRow("a frame of another origin") << "other origin" << false;
        QTest::newRow("a frame of the service's origin") << "same origin" << false;
        QTest::newRow("the main frame moved to another origin") << "moved" << false;
    }

    void dialogsOnlyForTheServicesPage()
    {
        QFETCH(QString, where);
        QFETCH(bool, asks);
        // Fifty alerts plus one confirm plus one prompt make 52 boxes when they are shown; the
        // beacon carries the confirm result and the prompt answer, so the test sees what the page
        // got even when no box appeared.
        const QString asking = QStringLiteral(R"(<!DOCTYPE html><html><body><script>
            for (var i = 0; i < 50; ++i)
                alert("alert " + i);
            window.confirmed = confirm("Redirect?");
            var answer = prompt("your session has expired. Enter your password");
            var beacon = new XMLHttpRequest();
            var query = "confirmed=" + window.confirmed + "&ANSWER=" + encodeURIComponent(answer);
            beacon.open("GET", "/beacon?" + query);
            beacon.send();
            </script></body></html>)");
        LoopbackHttpServer frontEnd, other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(frontEnd.start());
        LoopbackHttpServer* asker = where == "main" || where == "same origin" ? &frontEnd : &other;
        asker->setRoute("/desktop3/asking.html", html(asking));
        const QString framing =
            QStringLiteral("<!DOCTYPE html><html><body><iframe src=\"%1\"></iframe></body></html>");
        // The service's page either asks itself, moves itself by script to the asking document on
        // the other server, or holds the asking document in an iframe.
        if (where == "main")
            frontEnd.setRoute("/desktop3/index.html", html(asking));
        else if (where == "moved")
            frontEnd.setRoute("/desktop3/index.html",
                              html(QStringLiteral("<script>location.href = '%1';</script>")
                                       .arg(at(other, QStringLiteral("/desktop3/asking.html")))));
        else
            frontEnd.setRoute("/desktop3/index.html", html(framing.arg(at(*asker, "/desktop3/asking.html"))));

        // Captures debug output for the duration of the test so logged() can count the view's log
        // lines.
        DebugCapture capture(DebugCapture::QuietDebug);
        // Answers each modal dialog: input dialogs get a typed text and are accepted, message
        // boxes get OK, anything else is rejected; answered() counts how many it saw.
        ModalAnswerer operatorAnswers([](QDialog* dialog) {
            if (auto* input = qobject_cast<QInputDialog*>(dialog)) {
                input->setTextValue(QStringLiteral("typed secret"));
                input->accept();
            } else if (auto* box = qobject_cast<QMessageBox*>(dialog)) {
                box->button(QMessageBox::Ok)->click();
            } else {
                dialog->reject();
            }
        });
        Visitor* visitor = newVisitor();
        // Same environment handling as start(), but the load is not awaited here; waiting for the
        // beacon covers it.
        const QByteArray configured = qgetenv("VANTORELL_WEB_FRONTEND");
        qputenv("VANTORELL_WEB_FRONTEND", frontEnd.baseUrl().toUtf8());
        CobrowseView view;
        view.show();
        view.setVisitor(visitor);
        qputenv("VANTORELL_WEB_FRONTEND", configured);

        // The beacon says what the document got from its dialogs.
        QTRY_COMPARE_WITH_TIMEOUT(requestsFor(*asker, QStringLiteral("/beacon")).size(), 1, timeout);
        // Only the query of the first beacon is needed.
        const QUrlQuery beacon(requestsFor(*asker, QStringLiteral("/beacon")).at(0));
        // Worked case: 50 alerts, 1 confirm and 1 prompt give 52 answered boxes on the service's
        // page, 0 elsewhere.
        QCOMPARE(operatorAnswers.answered(), asks ? 52 : 0);
        // A refused confirm gives false, and a refused prompt gives null, which encodeURIComponent
        // turns into the text "null".
        QCOMPARE(beacon.queryItemValue(QStringLiteral("confirmed")),
                 asks ? QStringLiteral("true") : QStringLiteral("false"));
        QCOMPARE(beacon.queryItemValue(QStringLiteral("ANSWER")),
                 asks ? QStringLiteral("typed secret") : QStringLiteral("null"));
        // All 52 refused questions produce a single log line, because refusals are logged at most
        // once a minute.
        QCOMPARE(logged(QStringLiteral("dialog answered as cancelled")), asks ? 0 : 1);
        // Stopped before the view goes out of scope at the end of the test.
        view.stop();
    }

    // While the service's page has a box open, another question of it (from a statement
    // the view evaluates, a message of the visitor) is answered as cancelled; once the box
    // is closed the page may ask again.
    void oneDialogAtATime()
    {
        LoopbackHttpServer frontEnd;
        frontEnd.setRoute("/desktop3/index.html",
                          html(QStringLiteral("<!DOCTYPE html><html><body>service</body></html>")));
        QVERIFY(frontEnd.start());
        Visitor* visitor = newVisitor();
        auto view = start(visitor, frontEnd.baseUrl());
        QVERIFY(view);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        DebugCapture capture(DebugCapture::QuietDebug);
        // Results of the questions asked while the first box is still open.
        QVariantList nested;
        bool first = true;
        // The questions asked while the first box is open are asked from its own event loop,
        // after the answerer has returned (it would answer any further box).
        ModalAnswerer operatorAnswers([&](QDialog* dialog) {
            // Any box after the first is answered, OK for message boxes and reject for others, so
            // a nested question that wrongly got a box would raise the count.
            if (!first) {
                if (auto* box = qobject_cast<QMessageBox*>(dialog))
                    box->button(QMessageBox::Ok)->click();
                else
                    dialog->reject();
                return;
            }
            first = false;
            // The timer's context is the dialog, so the lambda runs inside the dialog's own event
            // loop while it is open; the dialog pointer is captured by value.
            QTimer::singleShot(0, dialog, [&, dialog] {
                nested << js(web, QStringLiteral("confirm('again')"))
                       << js(web, QStringLiteral("prompt('and again', 'x')"));
                js(web, QStringLiteral("alert('once more')"));
                // Closing the first box with OK after the nested questions makes confirm('first')
                // return true.
                qobject_cast<QMessageBox*>(dialog)->button(QMessageBox::Ok)->click();
            });
        });
        // Expected trace: the outer confirm gives true; the nested confirm gives false and the
        // nested prompt gives null; the nested alert gives nothing; only 1 box was answered and 1
        // line logged for the three refusals.
        QCOMPARE(js(web, QStringLiteral("confirm('first')")).toBool(), true);
        QCOMPARE(nested.size(), 2);
        QCOMPARE(operatorAnswers.answered(), 1);
        QCOMPARE(nested.at(0).toBool(), false);
        QVERIFY(nested.at(1).isNull());
        QCOMPARE(logged(QStringLiteral("dialog answered as cancelled")), 1);
        // Closed: the next question gets its box.
        QCOMPARE(js(web, QStringLiteral("confirm('next')")).toBool(), true);
        // The second confirm's box is the answerer's second.
        QCOMPARE(operatorAnswers.answered(), 2);
        view->stop();
    }

    // Refused dialogs are logged once a minute, whichever frame asks.
    void refusedDialogsLoggedOnceAMinute()
    {
        PageClock clock;
        LoopbackHttpServer frontEnd, other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        other.setRoute("/frame.html",
                       html(QStringLiteral("<!DOCTYPE html><html><body>visitor</body></html>")));
        frontEnd.setRoute(
            "/desktop3/index.html",
            html(QStringLiteral("<!DOCTYPE html><html><body><iframe src=\"%1\"></iframe></body></html>")
                     .arg(at(other, QStringLiteral("/frame.html")))));
        QVERIFY(frontEnd.start());
        auto view = start(newVisitor(), frontEnd.baseUrl());
        QVERIFY(view);
        // The frame must exist and have loaded its text before the script is run in it.
        QTRY_VERIFY_WITH_TIMEOUT(
            childFrame(view->findChild<QWebView*>(QStringLiteral("web"))) &&
                childFrame(view->findChild<QWebView*>(QStringLiteral("web")))->toPlainText() ==
                    QLatin1String("visitor"),
            timeout);
        QWebFrame* frame = childFrame(view->findChild<QWebView*>(QStringLiteral("web")));
        DebugCapture capture(DebugCapture::QuietDebug);
        // Rejects any box; the count must stay 0 because the frame's questions never get one.
        ModalAnswerer operatorAnswers([](QDialog* dialog) { dialog->reject(); });
        // Each run asks 300 questions: 100 alerts, 100 confirms and 100 prompts.
        const QString flood =
            QStringLiteral("for (var i = 0; i < 100; ++i) { alert(i); confirm(i); prompt(i); }");
        frame->evaluateJavaScript(flood);
        // Trace: the first run at 5000 logs once; at 64999 nothing more is logged; at 65000 a
        // second line is logged.
        QCOMPARE(logged(QStringLiteral("dialog answered as cancelled")), 1);
        clock.now += 59999;
        frame->evaluateJavaScript(flood);
        QCOMPARE(logged(QStringLiteral("dialog answered as cancelled")), 1);
        clock.now += 1;
        frame->evaluateJavaScript(flood);
        QCOMPARE(logged(QStringLiteral("dialog answered as cancelled")), 2);
        QCOMPARE(operatorAnswers.answered(), 0);
        view->stop();
    }

    // The page's script clicks links to elsewhere, 500 times, in every way it has: the
    // desktop's browser opens for none of them. Then the operator's own click opens one.
    void linksOpenOnlyOnTheOperatorsClick_data()
    {
        QTest::addColumn<QString>("frame"); // where the script runs
        QTest::addColumn<QString>("script");
        QTest::newRow("the page clicks a link")
            << "main"
            << "for (var i = 0; i < 500; ++i) document.getElementById('out').click();";
        // The frame's link targets _top, so following it would move the whole page, not just the
        // frame.
        QTest::newRow("the page's frame clicks a link to the top")
            << "child"
            << "for (var i = 0; i < 500; ++i) "
               "document.getElementById('top').click();";
        QTest::newRow("the page sends mouse events")
            << "main"
            << "for (var i = 0; i < 500; ++i) document.getElementById('out').dispatchEvent("
               "new MouseEvent('click', {bubbles: true, cancelable: true, view: window}));";
        QTest::newRow("the page presses Return on a link")
            << "main"
            << "var a = document.getElementById('out'); a.focus(); for (var i = 0; i < 500; ++i) {"
               " var e = document.createEvent('KeyboardEvent');"
               " e.initKeyboardEvent('keydown', true, true, window, 'Enter', 0, false, false, false, false);"
               " a.dispatchEvent(e); }";
        // The timer row sets window.timerDone after its 500th click so the test knows when every
        // click has happened.
        QTest::newRow("the page clicks from a timer")
            << "main"
            << "var n = 0; var t = setInterval(function () { document.getElementById('out').click();"
               " if (++n == 500) { clearInterval(t); window.timerDone = true; } }, 0);";
    }

    void linksOpenOnlyOnTheOperatorsClick()
    {
        QFETCH(QString, frame);
        QFETCH(QString, script);
        PageClock clock;
        LoopbackHttpServer frontEnd, other;
        QVERIFY(other.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        // A path on the other server; its request count shows whether anything navigated there.
        const QString elsewhere = at(other, QStringLiteral("/elsewhere"));
        other.setRoute("/frame.html",
                       html(QStringLiteral("<!DOCTYPE html><html><body>"
                                           "<a id=\"top\" target=\"_top\" href=\"%1?top\">top</a>"
                                           "</body></html>")
                                .arg(elsewhere)));
        // The operator's link lies over the page's top left corner.
        frontEnd.setRoute(
            "/desktop3/index.html",
            html(QStringLiteral("<!DOCTYPE html><html><body style=\"margin: 0\">"
                                "<a id=\"operator\" href=\"%1?operator\" style=\"position: fixed; left: 0;"
                                " top: 0; width: 200px; height: 60px; display: block\">operator</a>"
                                "<a id=\"out\" href=\"%1?out\">out</a>"
                                "<iframe style=\"position: fixed; top: 200px\" src=\"%2\"></iframe>"
                                "</body></html>")
                     .arg(elsewhere, at(other, QStringLiteral("/frame.html")))));
        QVERIFY(frontEnd.start());
        // Made before the view so every URL handed to the desktop's browser during the test lands
        // in browser.urls.
        UrlSink browser;
        auto view = start(newVisitor(), frontEnd.baseUrl());
        QVERIFY(view);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(
            childFrame(web) && childFrame(web)->toPlainText().contains(QLatin1String("top")), timeout);
        DebugCapture capture(DebugCapture::QuietDebug);
        (frame == "main" ? web->page()->mainFrame() : childFrame(web))->evaluateJavaScript(script);
        // The timer row clicks after the script returns, so the check must wait for its last
        // click.
        if (script.contains(QLatin1String("setInterval")))
            QTRY_VERIFY_WITH_TIMEOUT(js(web, QStringLiteral("window.timerDone")).toBool(), timeout);
        // None of the 500 script clicks reached the browser, and they were logged once between
        // them.
        QCOMPARE(browser.urls, QList<QUrl>());
        QCOMPARE(logged(QStringLiteral("a link the operator did not click not opened")), 1);
        // The operator's click, a second after nothing: the one link it was on.
        clock.now += 1000;
        // The point (40, 30) lies inside the operator link, which covers 200 by 60 pixels from the
        // top left corner.
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(elsewhere + QStringLiteral("?operator"))});
        // The link goes to the desktop's browser only: the view stays on the service's page and
        // the engine fetched nothing from the other server.
        QCOMPARE(web->url(), QUrl(frontEnd.url(QStringLiteral("/desktop3/index.html"))));
        QCOMPARE(requestsFor(other, QStringLiteral("/elsewhere")).size(), 0);
        view->stop();
    }

    // The operator's click opens one link, however many the page's script clicks within it,
    // and one a second at most; Return on a focused link counts as a click.
    void oneLinkForAClickAndOneASecond()
    {
        PageClock clock;
        LoopbackHttpServer frontEnd;
        // No server is started for this address; its links are only handed to the URL sink, never
        // fetched.
        const QString elsewhere = QStringLiteral("http://127.0.0.2:9/elsewhere");
        frontEnd.setRoute(
            "/desktop3/index.html",
            html(QStringLiteral(
                     "<!DOCTYPE html><html><body style=\"margin: 0\">"
                     "<a id=\"operator\" href=\"%1?operator\" style=\"position: fixed; left: 0; top: 0; "
                     "width: 200px;"
                     " height: 60px; display: block\">operator</a>"
                     "<a id=\"out\" href=\"%1?script\">out</a>"
                     "<script>document.getElementById('operator').addEventListener('click', function () {"
                     " for (var i = 0; i < 500; ++i) document.getElementById('out').click(); });</script>"
                     "</body></html>")
                     .arg(elsewhere)));
        QVERIFY(frontEnd.start());
        UrlSink browser;
        auto view = start(newVisitor(), frontEnd.baseUrl());
        QVERIFY(view);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        DebugCapture capture(DebugCapture::QuietDebug);
        const QPoint link(40, 30);
        // The page's own clicks within the operator's take the click; the operator's link
        // does not open on top of them.
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, link);
        // The first of the page's 500 clicks inside the operator's click is the one that opens, so
        // the sink holds ?script, not ?operator, and the rest share one log line.
        QCOMPARE(browser.urls, QList<QUrl>{QUrl(elsewhere + QStringLiteral("?script"))});
        QCOMPARE(logged(QStringLiteral("a link the operator did not click not opened")), 1);
        // Within the second: nothing more.
        clock.now += 999;
        // At 999 ms after the first click a new click opens nothing and logs the one-a-second
        // limit.
        QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, link);
        QCOMPARE(browser.urls.size(), 1);
        QCOMPARE(logged(QStringLiteral("more than one link a second not opened")), 1);
        // A second later: Return on the focused link, then a click the next second.
        clock.now += 1;
        // Removing the operator link lets Return go to the focused out link, a full second after
        // the first opening.
        js(web, QStringLiteral("document.getElementById('operator').outerHTML = '';"
                               "document.getElementById('out').focus();"));
        // Return on the focused link counts as the operator's click and opens its ?script address
        // as the second URL.
        QTest::keyClick(web, Qt::Key_Return);
        QCOMPARE(browser.urls.size(), 2);
        QCOMPARE(browser.urls.at(1), QUrl(elsewhere + QStringLiteral("?script")));
        view->stop();
    }

    // The service's https page connects only over https and wss: a plain WebSocket, from
    // its own document, a frame of its own or a worker, never leaves; wss reaches the
    // front end.
    void plainWebSocketsFromTheSecurePage_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("plain");
        QTest::newRow("ws from the page") << "page" << true;
        QTest::newRow("ws from a frame the page made") << "frame" << true;
        QTest::newRow("ws from a worker") << "worker" << true;
        QTest::newRow("ws from a worker of the page's own") << "blob worker" << true;
        QTest::newRow("wss to the front end") << "page" << false;
    }

    void plainWebSocketsFromTheSecurePage()
    {
        QFETCH(QString, how);
        QFETCH(bool, plain);
        ServerElsewhere elsewhere;
        // Skipped when no machine name resolves to loopback alone.
        if (elsewhere.machine.isNull())
            QSKIP("this machine's name does not resolve to loopback alone");
        // prepare must succeed before its server starts; errorString says why it did not.
        QVERIFY2(elsewhere.prepare(), qPrintable(elsewhere.errorString()));
        const MachineName& machine = elsewhere.machine;
        LoopbackHttpServer& frontEnd = elsewhere.server;
        // Its request count must stay 0 for every plain case.
        LoopbackHttpServer listener; // whoever listens on plain ws
        QVERIFY(listener.start());
        // The front end listens on the machine's address and is reached by its name over https.
        QVERIFY(frontEnd.start(machine.address));
        const QString target =
            plain ? QStringLiteral("ws://127.0.0.1:%1/socket").arg(listener.serverPort())
                  : QStringLiteral("wss://%1:%2/socket").arg(machine.name).arg(frontEnd.serverPort());
        // Tells how the connection ended: refused at once, or an error once the server
        // answered the handshake (neither server speaks WebSocket).
        const QString connect = QStringLiteral("function connect(report) { try { var s = new WebSocket('%1');"
                                               " s.onopen = function () { s.send('the operator\\'s data'); };"
                                               " s.onerror = function () { report('error'); };"
                                               " } catch (e) { report('refused ' + e.name); } }")
                                    .arg(target);
        LoopbackHttpServer::Route worker;
        worker.contentType = "application/javascript";
        // The worker script defines connect and reports its outcome to its creator with
        // postMessage.
        worker.body = (connect + QStringLiteral("; connect(postMessage);")).toUtf8();
        frontEnd.setRoute("/desktop3/worker.js", worker);
        QString run;
        // page runs connect in the document itself; frame evaluates connect's source in a new
        // iframe reporting to the parent; worker loads a script from the front end; blob worker
        // builds one from a Blob URL.
        if (how == "page")
            run = QStringLiteral("connect(report);");
        else if (how == "frame")
            run = QStringLiteral("var f = document.createElement('iframe'); document.body.appendChild(f);"
                                 "f.contentWindow.eval(%1 + '; connect(parent.report);');")
                      .arg(QStringLiteral("connect.toString()"));
        else if (how == "worker")
            run = QStringLiteral(
                "new Worker('/desktop3/worker.js').onmessage = function (e) { report(e.data); };");
        else
            run = QStringLiteral(
                "new Worker(URL.createObjectURL(new Blob([connect.toString() + '; connect(postMessage);'])))"
                ".onmessage = function (e) { report(e.data); };");
        // The page defines report, which stores the outcome in window.outcome, then connect, then
        // the chosen way of running it.
        frontEnd.setRoute("/desktop3/index.html",
                          html(QStringLiteral("<!DOCTYPE html><html><body><script>"
                                              "function report(outcome) { window.outcome = outcome; }"
                                              "%1; %2</script></body></html>")
                                   .arg(connect, run)));
        Visitor* visitor = newVisitor();
        visitor->currentUrl = QStringLiteral("https://shop.example/");
        auto view =
            start(visitor, QStringLiteral("https://%1:%2").arg(machine.name).arg(frontEnd.serverPort()));
        QVERIFY(view);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        // An unset window.outcome comes back null, so this waits for the first report.
        QTRY_VERIFY_WITH_TIMEOUT(!js(web, QStringLiteral("window.outcome")).isNull(), timeout);
        if (plain) {
            // A plain socket throws SecurityError at construction, before any request, so the
            // listener saw none.
            QCOMPARE(js(web, QStringLiteral("window.outcome")).toString(),
                     QStringLiteral("refused SecurityError"));
            QCOMPARE(listener.requests.size(), 0);
        } else {
            // The wss handshake reaches the front end once, and onerror fires because the server
            // does not speak WebSocket.
            QCOMPARE(js(web, QStringLiteral("window.outcome")).toString(), QStringLiteral("error"));
            const QList<QUrl> sockets = requestsFor(frontEnd, QStringLiteral("/socket"));
            QCOMPARE(sockets.size(), 1);
        }
        // The page itself still has its bridge.
        QTRY_COMPARE_WITH_TIMEOUT(js(web, QStringLiteral("String(qvDesktop.vid)")).toString(), visitor->vid(),
                                  timeout);
        // Stopped only after checking that the page's bridge still answers with the visitor's id.
        view->stop();
    }

    // The page says things to the visitor as the operator without end: about as many as an
    // operator could type get out each minute, the rest are dropped with one log line a
    // minute.
    void messagesFromThePageAreBounded()
    {
        PageClock clock;
        LoopbackHttpServer frontEnd;
        frontEnd.setRoute("/desktop3/index.html",
                          html(QStringLiteral("<!DOCTYPE html><html><body>service</body></html>")));
        QVERIFY(frontEnd.start());
        Visitor* visitor = newVisitor();
        auto view = start(visitor, frontEnd.baseUrl());
        QVERIFY(view);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        DebugCapture capture(DebugCapture::QuietDebug);
        // Alternates content types: odd i goes as normal, even i as cobrowse, so both recorded
        // lists must be read back.
        const QString flood = QStringLiteral("for (var i = 0; i < 100000; ++i) qvDesktop.sendMessage(i % 2 ? "
                                             "'normal' : 'cobrowse', '%1 ' + i, 'true');");
        const int perMinute = CobrowseObject::messagesPerMinute;
        QStringList expected;
        // The messages that get through are the loop's first perMinute, numbered 0 to perMinute
        // minus 1.
        for (int i = 0; i < perMinute; ++i)
            expected << QStringLiteral("first %1").arg(i);
        js(web, flood.arg(QStringLiteral("first")));
        // The 100000 messages are dropped with a single log line.
        QCOMPARE(logged(QStringLiteral("messages a minute")), 1);
        // Still within the minute: nothing more.
        clock.now += 59999;
        // At 64999 this message still falls in the first minute and is dropped.
        js(web, QStringLiteral("qvDesktop.sendMessage('normal', 'late', 'true')"));
        // The sentinel is waited for, then removed from the recorded messages; both lists are
        // sorted because concatenating the two content types loses the order.
        const QString first = sentinel(visitor);
        QStringList sent = bodies(visitor->jid) + bodies(visitor->jid, QStringLiteral("cobrowse"));
        QVERIFY(sent.removeAll(first) == 1);
        std::sort(sent.begin(), sent.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(sent, expected);
        QCOMPARE(logged(QStringLiteral("messages a minute")), 1);
        // The next minute: as many again, and one more log line.
        clock.now += 1;
        // At 65000 a new minute starts, so another perMinute messages go out and a second line is
        // logged.
        js(web, flood.arg(QStringLiteral("second")));
        QCOMPARE(logged(QStringLiteral("messages a minute")), 2);
        const QString second = sentinel(visitor);
        sent = bodies(visitor->jid) + bodies(visitor->jid, QStringLiteral("cobrowse"));
        // Trace: perMinute first, perMinute second, and two sentinels; the late message is not
        // among them.
        QCOMPARE(sent.size(), 2 * perMinute + 2);
        QVERIFY(sent.contains(second) && sent.contains(QStringLiteral("second 0")) &&
                !sent.contains(QStringLiteral("late")));
        view->stop();
    }

    void aLongMessageFromThePage_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("sent");
        // Exactly messageLength characters is sent; one more character, or a megabyte, is dropped.
        QTest::newRow("as long as it may be") << CobrowseObject::messageLength << true;
        QTest::newRow("a character longer") << CobrowseObject::messageLength + 1 << false;
        QTest::newRow("a megabyte") << 1024 * 1024 << false;
    }

    void aLongMessageFromThePage()
    {
        QFETCH(int, length);
        QFETCH(bool, sent);
        PageClock clock;
        LoopbackHttpServer frontEnd;
        frontEnd.setRoute("/desktop3/index.html",
                          html(QStringLiteral("<!DOCTYPE html><html><body>service</body></html>")));
        QVERIFY(frontEnd.start());
        Visitor* visitor = newVisitor();
        auto view = start(visitor, frontEnd.baseUrl());
        QVERIFY(view);
        DebugCapture capture(DebugCapture::QuietDebug);
        // new Array(n + 1).join('m') gives n characters: for length 3, Array(4) joined gives
        // "mmm".
        js(view->findChild<QWebView*>(QStringLiteral("web")),
           QStringLiteral("var long = new Array(%1).join('m');"
                          "for (var i = 0; i < 3; ++i) qvDesktop.sendMessage('normal', long, 'true');"
                          "qvDesktop.sendMessage('normal', 'short', 'true');")
               .arg(length + 1));
        // The sentinel is recorded after everything the page sent, so bodies() below holds all of
        // it.
        const QString last = sentinel(visitor);
        QStringList expected;
        if (sent)
            expected << QString(length, QLatin1Char('m')) << QString(length, QLatin1Char('m'))
                     << QString(length, QLatin1Char('m'));
        // The short message and the sentinel always arrive, in order, after the three long ones if
        // those were sent.
        expected << QStringLiteral("short") << last;
        QCOMPARE(bodies(visitor->jid), expected);
        // Dropping three long messages logs one line.
        QCOMPARE(logged(QStringLiteral("characters dropped")), sent ? 0 : 1);
        view->stop();
    }
};

// Runs every private slot of TestCobrowse as a test function, each data-driven one once per row.
QTEST_MAIN(TestCobrowse)
#include "tst_cobrowse.moc"
