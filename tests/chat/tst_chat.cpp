// The chat tab on a real session: the network service signed in to the stand-in of the chat
// service on loopback, the transcript and co-browsing pages in the real web engine, read back
// through their documents, and what the console sent read back on the stand-in's side.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/OperatorHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/ChatObject.h"
#include "Desktop/Chat/CobrowseObject.h"
#include "Desktop/Chat/CobrowseView.h"
#include "Desktop/Chat/MessageEditor.h"
#include "Desktop/Chat/RedirectWindow.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/MachineName.h"
#include "support/ModalDialogs.h"
#include "support/NetworkTest.h"
#include "support/ServerElsewhere.h"
#include "support/TestAuthority.h"
#include "support/UrlSink.h"
#include "tools/standin/LoopbackHttpServer.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDropEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSslKey>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QWebElement>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {
// The operator who signs in: initTestCase registers these credentials with the scenario and signs
// in with them once for the whole run, and displayName is what the operator's own lines must show
// as their sender.
const QString login = QStringLiteral("chat-op1");
const QString password = QStringLiteral("Pw-chat-4Rt!");
const QString displayName = QStringLiteral("Chat Operator");
// Milliseconds for most QTRY waits; steps that wait on the 20-second delivery deadline, the
// sign-in or a 3000-line replay pass 30000 or 60000 instead.
const int timeout = 20000;

// Evaluates in the main frame of the view's current document, so after a reload it reads the new
// document; callers test isNull() on the result to tell an unset page variable from an empty
// string.
QVariant js(QWebView* view, const QString& script)
{
    return view->page()->mainFrame()->evaluateJavaScript(script);
}

// The transcript as the page shows it: one object per line.
QJsonArray lines(QWebView* view)
{
    // Each .line under #transcript becomes one object: kind and source from its data attributes,
    // the text of its .time, .sender, .text and .name children (empty when a child is missing),
    // and the raw href attribute of every anchor in it, in document order.
    const QString script = QStringLiteral(
        "JSON.stringify(Array.prototype.map.call(document.querySelectorAll('#transcript .line'), function "
        "(l) {"
        "  function part(c) { var e = l.querySelector('.' + c); return e ? e.textContent : ''; }"
        "  return { kind: l.getAttribute('data-kind'), source: l.getAttribute('data-source') || '',"
        "           time: part('time'), sender: part('sender'), text: part('text'),"
        "           name: part('name'),"
        "           links: Array.prototype.map.call(l.querySelectorAll('a'), function (a) {"
        "               return a.getAttribute('href'); }) }; }))");
    // The page hands back a JSON string that is parsed here; if the script throws or the page has
    // no transcript yet, the result is unparsable or "[]", and callers see an empty array.
    return QJsonDocument::fromJson(js(view, script).toString().toUtf8()).array();
}

// Keeps the transcript's order, so index 0 is the earliest line of that kind.
QJsonArray linesOf(QWebView* view, const QString& kind)
{
    QJsonArray found;
    for (const QJsonValue& line : lines(view)) {
        if (line.toObject().value(QStringLiteral("kind")).toString() == kind)
            found.append(line);
    }
    return found;
}

// Compares the whole text exactly, with no trimming, so a line holding more than the expected text
// does not count.
bool hasLine(QWebView* view, const QString& kind, const QString& text)
{
    for (const QJsonValue& line : linesOf(view, kind)) {
        if (line.toObject().value(QStringLiteral("text")).toString() == text)
            return true;
    }
    return false;
}

// The transcript page marks itself ready with data-ready="true" on its body; before a body exists
// the expression yields null, which never converts to "true".
bool ready(QWebView* view)
{
    return js(view, QStringLiteral("document.body && document.body.getAttribute('data-ready')")).toString() ==
           QLatin1String("true");
}

// Exactly two digits, a colon and two digits: "09:05" passes, "9:05" and "09:05:30" fail.
bool clockTime(const QString& text)
{
    return QRegularExpression(QStringLiteral("^\\d\\d:\\d\\d$")).match(text).hasMatch();
}

} // namespace

// All test functions share one signed-in session and one web front end set up by initTestCase;
// each test makes its own visitors through newVisitor, so their transcripts and recorded messages
// never mix.
class TestChat : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInServer> standIn;
    // Serves the file-server and front-end routes; initTestCase points the console's environment
    // at its URLs, and tests add routes to it and read its recorded requests.
    std::unique_ptr<LoopbackHttpServer> http;
    // Tests read browser.urls as the addresses of these three schemes handed to the desktop, and
    // clear it before each check.
    UrlSink browser{{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file")}};
    // Names proposed to the save dialog hook set in initTestCase, in call order; the hook answers
    // each with an empty string.
    QStringList saveDialogs;
    // Only ever increases, so ids are cv1, cv2, and so on across the whole run, data rows
    // included.
    int nextVisitor = 0;

    ServiceScenario* service() { return &standIn->scenario(); }

    // For id "cv3" this is "cv3@visitor." followed by the scenario's domain; the visitor's own
    // messages come from this address plus "/web".
    QString address(const QString& id) const { return id + QStringLiteral("@visitor.") + standIn->domain(); }

    // A fresh visitor of the store in the given state, so that tests never share a transcript.
    Visitor* newVisitor(const QString& state = QStringLiteral("chat"),
                        const QString& name = QStringLiteral("Vera"))
    {
        // Prefix increment: the first visitor of the run is cv1.
        const QString id = QStringLiteral("cv%1").arg(++nextVisitor);
        // The result is used without a null check, so this call with true must give a visitor for
        // every new id.
        Visitor* visitor = Core::visitors()->visitorById(id, true);
        visitor->jid = address(id);
        visitor->customName = name;
        // A plain field assignment, outside the property system; enablingByState later changes the
        // state through setProperty instead.
        visitor->state = state;
        return visitor;
    }

    // Shown at a fixed 1000×600 so the web views lay out and positions inside them stay stable;
    // the unique_ptr closes the tab when a test returns.
    std::unique_ptr<VisitorChatView> openTab(Visitor* visitor)
    {
        auto view = std::make_unique<VisitorChatView>(visitor);
        view->resize(1000, 600);
        view->show();
        return view;
    }

    // The chat tab's own button (the co-browsing view has a "cmdRedirect" too).
    template <typename T = QPushButton> static T* control(VisitorChatView* view, const char* name)
    {
        // The search starts at the parent of the ChatControl named "chat", which holds the editor
        // and the buttons, so the co-browsing view's widgets are never reached.
        return view->findChild<ChatControl*>("chat")->parentWidget()->findChild<T*>(name);
    }

    static QWebView* transcript(VisitorChatView* view)
    {
        // The transcript page lives in the web view named "web" inside the ChatControl; the
        // co-browsing view has a "web" too, hence the narrower search root.
        return view->findChild<ChatControl*>("chat")->findChild<QWebView*>(QStringLiteral("web"));
    }

    void sendFromVisitor(Visitor* visitor, const QString& body, const QMap<QString, QString>& extra = {})
    {
        // Every message carries the scenario's server time; the extras are inserted afterwards, so
        // an extra "time" replaces it, and "content" values such as "partial", "cobrowse" or
        // "mouse" choose how the console treats the body.
        QMap<QString, QString> attributes{{QStringLiteral("time"), service()->serverTime()}};
        for (auto it = extra.begin(); it != extra.end(); ++it)
            attributes.insert(it.key(), it.value());
        // Sent through the scenario from the visitor's "/web" resource, so it reaches the console
        // over the real connection like a site visitor's message.
        QVERIFY(service()->sendMessage(visitor->jid + QStringLiteral("/web"), body, attributes));
    }

    // Counts the messages the scenario recorded for this address whose content attribute is
    // "typing", whatever their body.
    int typingNotices(const QString& to)
    {
        int count = 0;
        for (const QDomElement& message : service()->messages(to)) {
            if (message.attribute(QStringLiteral("content")) == QLatin1String("typing"))
                ++count;
        }
        return count;
    }

    QStringList bodies(const QString& to, const QString& content)
    {
        // The bodies of the messages recorded for this address with that content, in the order the
        // scenario got them.
        return messageBodies(*service(), to, content);
    }

    // A co-browsing view started for a visitor while the web front end is at frontEnd (the
    // address its page comes from), with its page's loads.
    struct Cobrowsing
    {
        // Members are built in declaration order, view before loads, so the view already exists
        // when loads' initializer hands it the visitor; swapping the two member lines would make
        // startedFor use an unconstructed view.
        explicit Cobrowsing(Visitor* visitor) : loads(startedFor(view, visitor), &QWebView::loadFinished) {}
        CobrowseView view;
        // Spies on the page's web view from the moment it exists, before the event loop runs, so
        // the first loadFinished and its ok flag are caught.
        QSignalSpy loads;

        // The view makes its form, the page's web view in it, when it gets its visitor; the
        // page it starts loading then finishes later, in the event loop.
        static QWebView* startedFor(CobrowseView& view, Visitor* visitor)
        {
            // Giving the visitor is what creates the form and its web view; before this call
            // findChild finds no "web".
            view.setVisitor(visitor);
            return view.findChild<QWebView*>(QStringLiteral("web"));
        }
    };
    // The front end's address matters only while the view is made: the variable is set for the
    // construction and put back right after, so other tests keep the loopback server's base URL
    // from initTestCase.
    static std::unique_ptr<Cobrowsing> startCobrowsing(Visitor* visitor, const QString& frontEnd)
    {
        const QByteArray configured = qgetenv("VANTORELL_WEB_FRONTEND");
        qputenv("VANTORELL_WEB_FRONTEND", frontEnd.toUtf8());
        auto cobrowsing = std::make_unique<Cobrowsing>(visitor);
        qputenv("VANTORELL_WEB_FRONTEND", configured);
        return cobrowsing;
    }

private slots:
    void initTestCase()
    {
        // The image and business resources are compiled in and must be registered before anything
        // loads from them.
        Q_INIT_RESOURCE(Images);
        Q_INIT_RESOURCE(Business);
        // Started before the environment is set, since the variables below are built from its
        // URLs.
        http = std::make_unique<LoopbackHttpServer>();
        QVERIFY(http->start());
        ConsoleSession::prepareApplication();
        // The file servers and the web front end are this test's.
        qputenv("VANTORELL_WEB_FRONTEND", http->baseUrl().toUtf8());
        // Received files are looked for under /files and media under /media on the loopback
        // server; tests add routes such as /files/a/report.txt there.
        qputenv("VANTORELL_DATA_FILES", http->url(QStringLiteral("/files")).toUtf8());
        qputenv("VANTORELL_MEDIA_FILES", http->url(QStringLiteral("/media")).toUtf8());
        // English, so the notices compared in the tests match; tests that switch language put
        // English back with a scope guard.
        Settings::language.setValue(QStringLiteral("en"));

        standIn = std::make_unique<StandInServer>();
        // Six operators, the signed-in login first; the states cover online, do-not-disturb, away,
        // offline and one the redirect menu treats as unknown, and both the wait for six items and
        // redirectMenuOfOperators depend on this table.
        service()->operators = {{login, displayName, "", "online", "", "true", ""},
                                {"bob", "Bob Online", "", "online", "", "true", ""},
                                {"dina", "Dina Second", "", "dnd", "", "true", ""},
                                {"anna", "Anna Away", "", "away", "", "true", ""},
                                {"oleg", "Oleg Offline", "", "offline", "", "true", ""},
                                {"zed", "Zed Unknown", "", "busy", "", "true", ""}};
        // The first of the list is the one who signs in.
        standIn->scenario().addOperator(login, password, displayName);
        // A port found free on loopback at run time.
        QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));

        Core::initialize();
        // Sign-in is possible only once the network layer reports it is initialized, which may
        // take longer than the usual timeout.
        QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), 30000);
        const quint16 port = standIn->port();
        NetworkTest::signIn(Core::network(), login, password, QStringLiteral("127.0.0.1"), port);
        QTRY_COMPARE_WITH_TIMEOUT(Core::network()->state(), Network::Online, 30000);
        // The operator list is asked for explicitly; the wait below needs all six rows before any
        // test reads the redirect menu.
        Core::operators()->update();
        QTRY_VERIFY_WITH_TIMEOUT(Core::operators()->items() && Core::operators()->items()->size() == 6,
                                 timeout);

        // Every save dialog the console opens is answered here: the proposed name is recorded and
        // an empty QString comes back as the choice.
        Core::files()->setSaveDialog([this](const QString&, const QString& proposed) {
            saveDialogs << proposed;
            return QString();
        });
    }

    void cleanupTestCase()
    {
        // Going offline first and waiting for the disconnect, then stopping the workers, and
        // destroying the server last keeps the connection closing against a server that still
        // answers.
        emit Core::network()->goOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnected(), 10000);
        Core::stopWorkers();
        standIn.reset();
    }

    // One visitor line, one operator answer and a message from another visitor: the transcript
    // shows the first two in order with sender, source and time, the scenario records the answer,
    // and the third never appears.
    void visitorMessageAndTheOperatorsAnswer()
    {
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        // Waiting for the page first means the lines below arrive over the live path, not from a
        // backlog handed over at readiness.
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);

        sendFromVisitor(visitor, QStringLiteral("Do you ship to Kazan?"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QJsonObject line = linesOf(web, "text").at(0).toObject();
        QCOMPARE(line.value("source").toString(), QStringLiteral("Visitor"));
        QCOMPARE(line.value("sender").toString(), visitor->DisplayName(false, false));
        QCOMPARE(line.value("text").toString(), QStringLiteral("Do you ship to Kazan?"));
        QVERIFY(clockTime(line.value("time").toString()));
        // The line's time may belong to the minute before the check: a message shown at 12:00:59.9
        // and read at 12:01:00.1 shows "12:00", which equals before, not now.
        const QString now = QTime::currentTime().toString("hh:mm");
        const QString before = QTime::currentTime().addSecs(-60).toString("hh:mm");
        QVERIFY(line.value("time").toString() == now || line.value("time").toString() == before);

        // The answer: the local echo at once, the message on the stand-in's side.
        auto* editor = tab->findChild<MessageEditor*>("txtMessage");
        // The editor needs focus for keyClicks to type into it.
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("Yes, we do"));
        QTest::keyClick(editor, Qt::Key_Return);
        // The editor is cleared synchronously on Return, before the echo line is waited for.
        QCOMPARE(editor->toPlainText(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 2, timeout);
        line = linesOf(web, "text").at(1).toObject();
        QCOMPARE(line.value("source").toString(), QStringLiteral("Operator"));
        QCOMPARE(line.value("sender").toString(), displayName);
        QCOMPARE(line.value("text").toString(), QStringLiteral("Yes, we do"));
        // Exactly one normal body: the answer went out once and nothing else went to this visitor.
        QTRY_COMPARE_WITH_TIMEOUT(bodies(visitor->jid, "normal"), QStringList{"Yes, we do"}, timeout);
        // The messages of another visitor stay out of this transcript.
        sendFromVisitor(newVisitor(), QStringLiteral("not for this tab"));
        sendFromVisitor(visitor, QStringLiteral("sentinel"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 3, timeout);
        QCOMPARE(linesOf(web, "text").at(2).toObject().value("text").toString(), QStringLiteral("sentinel"));
    }

    // Return, Shift+Return and Ctrl+Enter all send; Up asks for the quick responses; a letter does
    // neither.
    void keysOfTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("sends");
        QTest::addColumn<bool>("up");
        QTest::newRow("return") << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false;
        QTest::newRow("shift+return") << int(Qt::Key_Return) << int(Qt::ShiftModifier) << true << false;
        QTest::newRow("ctrl+enter") << int(Qt::Key_Enter) << int(Qt::ControlModifier) << true << false;
        QTest::newRow("up") << int(Qt::Key_Up) << int(Qt::NoModifier) << false << true;
        QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << false << false;
    }

    void keysOfTheEditor()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, sends);
        QFETCH(bool, up);
        // A bare editor, outside any tab, so only its own key handling is tested.
        MessageEditor editor;
        // "one\ntwo" has 3 + 1 + 3 = 7 characters, so the caret at the end sits at position 7, the
        // value checked after the key.
        editor.setPlainText(QStringLiteral("one\ntwo"));
        QTextCursor cursor = editor.textCursor();
        cursor.movePosition(QTextCursor::End);
        editor.setTextCursor(cursor);
        QSignalSpy sent(&editor, &MessageEditor::sendMessage);
        QSignalSpy opened(&editor, &MessageEditor::sendUp);
        // The int columns are cast back to the key and modifier types QTest expects.
        QTest::keyClick(&editor, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QCOMPARE(sent.size(), sends ? 1 : 0);
        QCOMPARE(opened.size(), up ? 1 : 0);
        // A letter changes the text, so text and caret are checked only for keys that send or open
        // the popup.
        if (sends || up) {
            QCOMPARE(editor.toPlainText(), QStringLiteral("one\ntwo")); // no line break, caret kept
            QCOMPARE(editor.textCursor().position(), 7);
        }
    }

    // Blank-only texts, including a no-break space U+00A0, each sent twice, by Return or by the
    // Send button as the row says.
    void nothingSentWithoutText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("button");
        QTest::newRow("return in an empty editor") << "" << false;
        QTest::newRow("send in an empty editor") << "" << true;
        QTest::newRow("return on blanks and tabs") << " \t  " << false;
        QTest::newRow("send on line breaks") << "\n \r\n" << true;
        QTest::newRow("return on a no-break space") << QString(QChar(0xa0)) << false;
    }

    void nothingSentWithoutText()
    {
        QFETCH(QString, text);
        QFETCH(bool, button);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        // control<> finds the chat tab's own editor, not a same-named widget elsewhere in the
        // view.
        auto* editor = control<MessageEditor>(tab.get(), "txtMessage");
        editor->setFocus();
        // Sends the way the row says: a click on cmdSend or Return in the editor.
        auto send = [&] {
            if (button)
                QTest::mouseClick(control(tab.get(), "cmdSend"), Qt::LeftButton);
            else
                QTest::keyClick(editor, Qt::Key_Return);
        };
        // Two sends on the blank text, then one on a real word: had a blank text gone out, it
        // would reach the scenario before the word.
        editor->setPlainText(text);
        send();
        send();
        editor->setPlainText(QStringLiteral("a word"));
        send();
        // The stanzas go out in order: whatever went before the word has arrived with it.
        QTRY_VERIFY_WITH_TIMEOUT(!bodies(visitor->jid, "normal").isEmpty(), timeout);
        // A short pause after the word has arrived, so a late echo line would also be drawn before
        // the counts.
        QTest::qWait(200);
        QCOMPARE(bodies(visitor->jid, "normal"), QStringList{"a word"});
        QCOMPARE(linesOf(web, "text").size(), 1);
        QCOMPARE(linesOf(web, "text").at(0).toObject().value("text").toString(), QStringLiteral("a word"));
    }

    // An empty visitor message is received and logged by the pane but draws no line; the sentinel
    // sent after it proves the empty one has been handled.
    void emptyTextsStayOutOfTheTranscript()
    {
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        // The log's size before the messages; only entries added after it are read.
        const int logged = Log::items()->size();
        sendFromVisitor(visitor, QStringLiteral(""));
        sendFromVisitor(visitor, QStringLiteral("sentinel"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QCOMPARE(linesOf(web, "text").at(0).toObject().value("text").toString(), QStringLiteral("sentinel"));
        // The pane had the empty message (its log entry says so) and drew no line for it.
        QStringList entries;
        // entries collects the log texts from the baseline on; the expected one is the pane's
        // messageReceived entry with nothing between its parentheses.
        for (int i = logged; i < Log::items()->size(); ++i)
            entries << Log::items()->at(i)->text;
        QVERIFY2(entries.contains(QStringLiteral("ChatControl::messageReceived()")),
                 qPrintable(entries.join('|')));
    }

    // The page shows a text line once per id, however many lines it holds already; lines
    // without an id all show, and a new document starts with none shown.
    void aShownIdShowsOnce_data()
    {
        QTest::addColumn<QStringList>("ids"); // of the lines sent, in order
        QTest::addColumn<int>("before");      // lines of other ids sent first
        QTest::addColumn<int>("shown");
        // "a", "b", "a" shows 2: the second "a" is dropped.
        QTest::newRow("a duplicate id") << QStringList{"a", "b", "a"} << 0 << 2;
        // 2000 lines with ids other-0 to other-1999 go first, then x, y, x, y: 2000 + 2 = 2002, so
        // a repeat is found however far back its first line lies.
        QTest::newRow("a duplicate after many lines") << QStringList{"x", "y", "x", "y"} << 2000 << 2002;
        // This row sends "first" before the 1500 filler lines and again at the end: 1 + 1500
        // shown, the repeat dropped.
        QTest::newRow("the first line's id again at the end") << QStringList{"first"} << 1500 << 1501;
        // Empty ids never count as repeats: all three lines show.
        QTest::newRow("no ids") << QStringList{"", "", ""} << 0 << 3;
        // Ids that match names every script object already has are still tracked as ids: the
        // repeated "__proto__" is dropped, "constructor" shows, 2 in all.
        QTest::newRow("ids the page's objects know")
            << QStringList{"__proto__", "constructor", "__proto__"} << 0 << 2;
    }
    void aShownIdShowsOnce()
    {
        QFETCH(QStringList, ids);
        QFETCH(int, before);
        QFETCH(int, shown);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        // The pane's ChatObject is the page's bridge; emitting its addTextMessage signal puts
        // lines on the page directly, without the network.
        ChatObject* bridge = tab->findChild<ChatControl*>("chat")->bridge();
        const auto line = [bridge](const QString& id, const QString& text) {
            emit bridge->addTextMessage(QStringLiteral("Visitor"), QStringLiteral("Vera"), id,
                                        QStringLiteral("12:00"), text);
        };
        if (!ids.isEmpty() && ids.first() == QLatin1String("first"))
            line(QStringLiteral("first"), QStringLiteral("the first line"));
        for (int i = 0; i < before; ++i)
            line(QStringLiteral("other-%1").arg(i), QStringLiteral("line %1").arg(i));
        for (const QString& id : ids)
            line(id, QStringLiteral("line of ") + id);
        // Counts the transcript's text lines by their data-kind attribute.
        const auto count = [web] {
            return js(web,
                      QStringLiteral("document.querySelectorAll('#transcript [data-kind=\"text\"]').length"))
                .toInt();
        };
        // Compared at once, without waiting: each emit is expected to reach the page before it
        // returns.
        QCOMPARE(count(), shown);
        // A new document shows them again.
        web->reload();
        // The new document, once the pane has given it the conversation (the history's mark).
        QTRY_VERIFY_WITH_TIMEOUT(ready(web) && count() == 0 &&
                                     js(web, "document.querySelectorAll('.history-mark').length").toInt() ==
                                         1,
                                 timeout);
        // The bridge is looked up again for the new document instead of keeping the earlier
        // pointer.
        bridge = tab->findChild<ChatControl*>("chat")->bridge();
        // Two lines with id "a" in the new document: one shows, although "a" was already shown in
        // the document before.
        line(QStringLiteral("a"), QStringLiteral("again"));
        line(QStringLiteral("a"), QStringLiteral("again"));
        QCOMPARE(count(), 1);
    }

    // The quick responses popup opens on Up in the editor, is a focusless popup, places itself
    // above its button or at the top of the screen, and a chosen response replaces the message.
    void quickResponsesPopupOverTheEditor()
    {
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QuickResponsesMenuPopup* popup = tab->popup();
        auto* editor = control<MessageEditor>(tab.get(), "txtMessage");
        QVERIFY(!popup->isVisible());
        QTest::keyClick(editor, Qt::Key_Up);
        QVERIFY(popup->isVisible());
        QVERIFY(popup->windowFlags() & Qt::Popup);
        // NoFocus keeps keystrokes going to the editor while the popup is open.
        QCOMPARE(popup->focusPolicy(), Qt::NoFocus);
        popup->hide();
        // Taller than the room above the button: placed at the top of the screen.
        const QPoint button = control(tab.get(), "cmdQuickResponses")->mapToGlobal(QPoint(0, 0));
        // The button must be more than 20 pixels down so the two placements below differ.
        QVERIFY(button.y() > 20);
        // Lifts any maximum height so setFixedHeight can make the popup taller than the room above
        // the button.
        popup->setMaximumHeight(QWIDGETSIZE_MAX);
        // A button at y = 300 gives a popup 350 high: it does not fit above, so its top goes to 0.
        popup->setFixedHeight(button.y() + 50);
        // The popup places itself on heightChanged, so the signal is emitted by hand after each
        // height change.
        emit popup->heightChanged();
        QCOMPARE(popup->y(), 0);
        popup->setFixedHeight(10);
        emit popup->heightChanged();
        // A 10-pixel popup fits: its bottom meets the button's top, at (button.x, button.y − 10),
        // y = 290 for a button at 300.
        QCOMPARE(popup->pos(), QPoint(button.x(), button.y() - 10));
        // A chosen response replaces the message, caret at its end.
        editor->setPlainText(QStringLiteral("hel"));
        emit popup->responseSelected(QStringLiteral("Hello! How can I help you?"));
        QCOMPARE(editor->toPlainText(), QStringLiteral("Hello! How can I help you?"));
        QCOMPARE(editor->textCursor().position(), editor->toPlainText().size());
    }

    // Which controls each visitor state enables: editor and Send together, Redirect, and Seize.
    void enablingByState_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<bool>("edit");
        QTest::addColumn<bool>("redirect");
        QTest::addColumn<bool>("seize");
        QTest::newRow("chat") << "chat" << true << true << false;
        QTest::newRow("browse") << "browse" << true << false << true;
        QTest::newRow("busy") << "busy" << false << false << true;
        QTest::newRow("offline") << "offline" << true << false << false;
    }

    void enablingByState()
    {
        QFETCH(QString, state);
        QFETCH(bool, edit);
        QFETCH(bool, redirect);
        QFETCH(bool, seize);
        // The visitor starts in a state other than the row's ("busy", or "chat" for the busy row),
        // so setting the row's state below is always a change.
        Visitor* visitor = newVisitor(state == "busy" ? "chat" : "busy");
        auto tab = openTab(visitor);
        // Through the property system, unlike the field assignment in newVisitor; the checks run
        // right after, without waiting.
        visitor->setProperty("state", state);
        QCOMPARE(control<QWidget>(tab.get(), "txtMessage")->isEnabled(), edit);
        QCOMPARE(control<QWidget>(tab.get(), "cmdSend")->isEnabled(), edit);
        QCOMPARE(control<QWidget>(tab.get(), "cmdRedirect")->isEnabled(), redirect);
        QCOMPARE(control<QWidget>(tab.get(), "cmdSeize")->isEnabled(), seize);
        // A state the tab does not know leaves everything as it was.
        visitor->setProperty("state", QStringLiteral("invited"));
        QCOMPARE(control<QWidget>(tab.get(), "txtMessage")->isEnabled(), edit);
        QCOMPARE(control<QWidget>(tab.get(), "cmdRedirect")->isEnabled(), redirect);
        QCOMPARE(control<QWidget>(tab.get(), "cmdSeize")->isEnabled(), seize);
    }

    void visitorWhoLeftIsNotRedirected_data()
    {
        // The visitor leaves either before any redirect is started or while the redirect dialog is
        // open, after the operator has chosen whom to send them to.
        QTest::addColumn<bool>("whileTheDialogIsOpen");
        QTest::newRow("left before") << false;
        QTest::newRow("left while the dialog is open") << true;
    }

    void visitorWhoLeftIsNotRedirected()
    {
        QFETCH(bool, whileTheDialogIsOpen);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        // As the tab host keeps a tab's visitor, through a drop from the list.
        VisitorHelper* store = Core::visitors();
        // Marking the visitor used and holding it for the tab, as the tab host does, is what lets
        // the store's update reach this tab; the guard unmarks it when the test returns.
        store->markVisitorAsUsed(visitor->id);
        store->holdVisitor(visitor, tab.get());
        const auto unused = qScopeGuard([store, id = visitor->id] { store->markVisitorAsUnused(id); });
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        QVERIFY(control(tab.get(), "cmdRedirect")->isEnabled());

        // A poll without the visitor: gone from the site.
        const auto leave = [store] { store->NewVisitorsFromUpdater({}, {}); };
        if (whileTheDialogIsOpen) {
            bool asked = false;
            // The dialog is answered from inside its own exec: the visitor leaves first, then a
            // message is typed and OK pressed, so the redirect is confirmed for a visitor already
            // gone.
            answerNextModal<RedirectWindow>([&](RedirectWindow* dialog) {
                asked = true;
                leave();
                QTest::keyClicks(dialog->findChild<QTextEdit*>("txtMessage"), "please take her");
                dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
            });
            QTest::mouseClick(control(tab.get(), "cmdRedirect"), Qt::LeftButton);
            // The Redirect button opens the operator menu; its first action is the first listed
            // operator other than the signed-in one.
            QTRY_VERIFY_WITH_TIMEOUT(tab->operatorMenu()->isVisible(), timeout);
            tab->operatorMenu()->actions().at(0)->trigger();
            // Hidden by hand, since the action was triggered directly rather than clicked.
            tab->operatorMenu()->hide();
            QVERIFY(asked);
            // The redirect confirmed for a visitor who has left ends in this info line instead of
            // a request.
            QTRY_VERIFY_WITH_TIMEOUT(
                hasLine(web, "info", QStringLiteral("Not redirected: the chat with the visitor has ended")),
                timeout);
        } else {
            leave();
        }

        // The tab follows the drop at once: writing stays, redirect and seize go.
        QCOMPARE(visitor->state, QStringLiteral("offline"));
        QVERIFY(!control(tab.get(), "cmdRedirect")->isEnabled());
        QVERIFY(!control(tab.get(), "cmdSeize")->isEnabled());
        QVERIFY(control(tab.get(), "cmdSend")->isEnabled());
        QVERIFY(control<QWidget>(tab.get(), "txtMessage")->isEnabled());
        // A click on the disabled Redirect button must not open the menu.
        QTest::mouseClick(control(tab.get(), "cmdRedirect"), Qt::LeftButton);
        QVERIFY(!tab->operatorMenu()->isVisible());

        // Nothing went to the visitor but what the operator wrote after.
        auto* editor = control<MessageEditor>(tab.get(), "txtMessage");
        editor->setPlainText(QStringLiteral("sentinel"));
        QTest::keyClick(editor, Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(bodies(visitor->jid, "normal"), QStringList{"sentinel"}, timeout);
        // Redirect requests go out as bodies starting ":r " (as redirectRoundTrip shows); no
        // message to this visitor may start that way.
        for (const QDomElement& message : service()->messages(visitor->jid))
            QVERIFY2(!message.firstChildElement("body").text().startsWith(":r "),
                     qPrintable(message.firstChildElement("body").text()));
        QVERIFY(!visitor->isRedirecting);
        QCOMPARE(linesOf(web, "startRedirect").size(), 0);
        // The offline notice line may come after the state change, so it is waited for.
        QTRY_VERIFY_WITH_TIMEOUT(hasLine(web, "info", QStringLiteral("Visitor has gone offline")), timeout);
    }

    // The visitor's preview stays till the visitor sends what it led to (a message or a
    // file) or leaves; what the operator sends leaves it. Also in a tab shown only after.
    void typingPreviewEnds_data()
    {
        // Each row names what follows the visitor's typing preview; hidden rows deliver both to a
        // tab first shown afterwards.
        QTest::addColumn<QString>("then");
        QTest::addColumn<bool>("hidden"); // the tab is first shown after both
        QTest::addColumn<bool>("ends");
        QTest::newRow("the visitor leaves") << "leave" << false << true;
        QTest::newRow("the visitor leaves, the tab hidden") << "leave" << true << true;
        QTest::newRow("the visitor's message") << "text" << false << true;
        QTest::newRow("the visitor's message, the tab hidden") << "text" << true << true;
        QTest::newRow("the visitor's file") << "file" << false << true;
        QTest::newRow("the visitor's file, the tab hidden") << "file" << true << true;
        QTest::newRow("the operator's answer") << "answer" << false << false;
        QTest::newRow("the operator's file") << "sent file" << false << false;
        QTest::newRow("the operator's file, the tab hidden") << "sent file" << true << false;
    }

    void typingPreviewEnds()
    {
        QFETCH(QString, then);
        QFETCH(bool, hidden);
        QFETCH(bool, ends);
        Visitor* visitor = newVisitor();
        // Not shown yet: hidden rows must have the preview and its follow-up delivered before the
        // first show.
        auto tab = std::make_unique<VisitorChatView>(visitor);
        tab->resize(1000, 600);
        VisitorHelper* store = Core::visitors();
        // The store must know this tab holds the visitor so that the empty update in the "leave"
        // row reaches it; the guard undoes the mark.
        store->markVisitorAsUsed(visitor->id);
        store->holdVisitor(visitor, tab.get());
        const auto unused = qScopeGuard([store, id = visitor->id] { store->markVisitorAsUnused(id); });
        const QString typed = QStringLiteral("are you th");
        TypingNotification preview;
        // Comma expressions set several fields in one statement; the preview holds the same text
        // the shown rows send as a partial message.
        preview.vid = visitor->id, preview.text = typed;
        TextNotification text;
        text.vid = visitor->id, text.incoming = true, text.id = "after-the-preview";
        text.text = "are you there?", text.time = QDateTime::currentDateTime();
        FileNotification file;
        // Incoming only for the "file" row; "sent file" is the operator's own file, incoming
        // false.
        file.vid = visitor->id, file.incoming = then == "file", file.time = QDateTime::currentDateTime();
        file.url = http->url("/files/" + visitor->id + "/report.pdf"), file.fileName = "report.pdf";
        // Hidden rows hand the notification to deliver() directly; shown rows go through the
        // network or the files helper, the way a live tab gets them.
        const auto follow = [&] {
            if (then == "leave") {
                store->NewVisitorsFromUpdater({}, {}); // gone from the site
            } else if (then == "text") {
                if (hidden)
                    tab->deliver(&text);
                else
                    sendFromVisitor(visitor, text.text);
            } else if (then == "answer") {
                auto* editor = control<MessageEditor>(tab.get(), "txtMessage");
                editor->setPlainText(QStringLiteral("one moment"));
                QTest::keyClick(editor, Qt::Key_Return);
            } else if (hidden) {
                tab->deliver(&file);
            } else {
                // The files helper's signal for this visitor: the way a shown tab hears of a file.
                emit Core::files()->newFileReceived(visitor, &file);
            }
        };
        QWebView* web = nullptr;
        // Reads the text of the #typing element; empty while no preview shows.
        const auto shownPreview = [&web] {
            return js(web, QStringLiteral("document.getElementById('typing').textContent")).toString();
        };
        // Hidden: preview and follow-up both arrive before the page exists, so the page gets them
        // from the pane's backlog once it is ready.
        if (hidden) {
            tab->deliver(&preview);
            follow();
            tab->show();
            web = transcript(tab.get());
            QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        } else {
            tab->show();
            web = transcript(tab.get());
            QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
            // content "partial" makes this a typing preview, not a message; the wait confirms the
            // preview shows before the follow-up.
            sendFromVisitor(visitor, typed, {{QStringLiteral("content"), QStringLiteral("partial")}});
            QTRY_COMPARE_WITH_TIMEOUT(shownPreview(), typed, timeout);
            follow();
        }
        // The text and answer rows each give one text line, the file rows one file line; "leave"
        // has no line to wait for.
        if (then == "text" || then == "answer")
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        else if (then != "leave")
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "file").size(), 1, timeout);
        // Whatever the pane had for the page, the preview after its lines included, comes
        // before a line pushed now.
        tab->findChild<ChatControl*>(QStringLiteral("chat"))->pushInformation(QStringLiteral("sentinel"));
        // The sentinel is pushed after everything else, so once it shows, the preview checked next
        // is in its final state.
        QTRY_VERIFY_WITH_TIMEOUT(hasLine(web, "info", QStringLiteral("sentinel")), timeout);
        QCOMPARE(shownPreview(), ends ? QString() : typed);
    }

    // A name with direction controls, a line separator and a paragraph separator shows as the
    // sender on one line: the controls are dropped and each separator becomes a space.
    void visitorNameInTheTranscriptOnOneLine()
    {
        Visitor* visitor = newVisitor(QStringLiteral("chat"),
                                      QStringLiteral("Ann\u202Eexe.gpj\u202C\u2028SECOND\u2029LINE"));
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        sendFromVisitor(visitor, QStringLiteral("hello"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QCOMPARE(linesOf(web, "text").at(0).toObject().value("sender").toString(),
                 QStringLiteral("Annexe.gpj SECOND LINE"));
    }

    // Two visitors whose receipts never come and one whose receipt comes at once: each lost
    // message is sent again and finally named in an info line, in the language current when it is
    // given up.
    void undeliveredMessagesNamedInTheTranscript()
    {
        // Two visitors whose receipts never come, one whose receipt comes at once.
        Visitor* lost = newVisitor();
        Visitor* lostToo = newVisitor();
        Visitor* reached = newVisitor();
        // -1 makes the scenario hold back this address's receipts for good.
        service()->receiptDelays.insert(lost->jid, -1);
        service()->receiptDelays.insert(lostToo->jid, -1);
        auto tabLost = openTab(lost);
        auto tabLostToo = openTab(lostToo);
        auto tabReached = openTab(reached);
        for (VisitorChatView* tab : {tabLost.get(), tabLostToo.get(), tabReached.get()})
            QTRY_VERIFY_WITH_TIMEOUT(ready(transcript(tab)), timeout);
        auto type = [](VisitorChatView* tab, const QString& text) {
            auto* editor = control<MessageEditor>(tab, "txtMessage");
            editor->setPlainText(text);
            QTest::keyClick(editor, Qt::Key_Return);
        };
        // Markup and an ampersand in the lost text must come back literally in the notice.
        type(tabLost.get(), QStringLiteral("lost <b>words</b> & more"));
        type(tabReached.get(), QStringLiteral("arrives"));
        // Its verdict comes seconds after the first: once the first has been sent again.
        QTRY_COMPARE_WITH_TIMEOUT(bodies(lost->jid, "normal").size(), 2, timeout);
        type(tabLostToo.get(), QStringLiteral("lost as well"));

        // Sent at 0, 5, 10 and 15 seconds, given up at 20.
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(transcript(tabLost.get()), "info").size(), 1, 30000);
        QCOMPARE(linesOf(transcript(tabLost.get()), "info").at(0).toObject().value("text").toString(),
                 QStringLiteral("Message was not delivered: lost <b>words</b> & more"));
        // Four sends in all to the lost visitor before it gives up.
        QCOMPARE(bodies(lost->jid, "normal").size(), 4);
        // The second message's verdict has not come yet when the first's has.
        QCOMPARE(linesOf(transcript(tabLostToo.get()), "info").size(), 0);
        // The next verdict comes in the language of that moment.
        Settings::language.setValue(QStringLiteral("ru"));
        // Setting the language alone is not enough; installLanguage applies it, and the guard
        // switches back to English the same way.
        Core::ui()->installLanguage();
        const auto english = qScopeGuard([] {
            Settings::language.setValue(QStringLiteral("en"));
            Core::ui()->installLanguage();
        });
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(transcript(tabLostToo.get()), "info").size(), 1, timeout);
        QCOMPARE(linesOf(transcript(tabLostToo.get()), "info").at(0).toObject().value("text").toString(),
                 QString::fromUtf8("Сообщение не доставлено: lost as well"));
        // The visitor whose receipt came gets no notice and exactly one body.
        QCOMPARE(linesOf(transcript(tabReached.get()), "info").size(), 0);
        QCOMPARE(bodies(reached->jid, "normal"), QStringList{"arrives"});
    }

    void historyBeforeAndAfterReadiness_data()
    {
        QTest::addColumn<bool>("afterReady");
        QTest::newRow("before the page is ready") << false;
        QTest::newRow("after the page is ready") << true;
    }

    // A history loaded before or after the page is ready shows the same lines, and a null record
    // in it is skipped.
    void historyBeforeAndAfterReadiness()
    {
        QFETCH(bool, afterReady);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        if (afterReady)
            QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        else
            QVERIFY(!ready(web));

        // The history and its records are heap objects the test owns and frees right after the
        // emit.
        auto* history = new QVector<BaseNotification*>;
        auto* theirs = new TextNotification;
        theirs->vid = visitor->id, theirs->incoming = true, theirs->id = "h1", theirs->text = "from history";
        // 9:05 must show as "09:05", with a leading zero.
        theirs->time = QDateTime(QDate(2026, 3, 4), QTime(9, 5));
        auto* ours = new TextNotification;
        // Not incoming, with an operator name: an operator line named after that operator, not the
        // signed-in one.
        ours->vid = visitor->id, ours->operatorName = "Earlier Operator", ours->id = "h2",
        ours->text = "answer";
        ours->time = QDateTime(QDate(2026, 3, 4), QTime(9, 7));
        auto* file = new FileNotification;
        file->vid = visitor->id, file->incoming = true, file->fileName = "scan.pdf";
        file->url = http->url("/files/h/scan.pdf"), file->time = QDateTime(QDate(2026, 3, 4), QTime(9, 8));
        *history << theirs << nullptr << ours << file;
        // Emitted on the network object as this visitor's history, the way a loaded history
        // arrives.
        emit Core::network()->historyLoaded(visitor->id, history);
        // The pane keeps copies: the records may go at once.
        qDeleteAll(*history);
        delete history;

        // The page gets the lines a slice at a time: every line of the history, then read.
        const auto kinds = [web] {
            QStringList found;
            for (const QJsonValue& line : lines(web))
                found << line.toObject().value("kind").toString();
            return found;
        };
        // Two text lines and one file line, in the history's order.
        QTRY_COMPARE_WITH_TIMEOUT(kinds(), (QStringList{"text", "text", "file"}), timeout);
        const QJsonArray text = linesOf(web, "text");
        QCOMPARE(text.at(0).toObject().value("source").toString(), QStringLiteral("Visitor"));
        // The visitor's line is named with the name newVisitor gives by default.
        QCOMPARE(text.at(0).toObject().value("sender").toString(), QStringLiteral("Vera"));
        QCOMPARE(text.at(0).toObject().value("time").toString(), QStringLiteral("09:05"));
        QCOMPARE(text.at(1).toObject().value("sender").toString(), QStringLiteral("Earlier Operator"));
        QCOMPARE(text.at(1).toObject().value("source").toString(), QStringLiteral("Operator"));
        const QJsonArray files = linesOf(web, "file");
        QCOMPARE(files.size(), 1);
        QCOMPARE(files.at(0).toObject().value("name").toString(), QStringLiteral("scan.pdf"));
        // The file line's text is trimmed before comparing, so whitespace in the page's markup
        // around it does not matter.
        QCOMPARE(files.at(0).toObject().value("text").toString().trimmed(),
                 QStringLiteral("File transferred from visitor:"));
        // The page adds exactly one .history-mark element after the history, outside the .line
        // elements.
        QCOMPARE(linesOf(web, "history").size(), 0); // the mark is no .line
        QCOMPARE(js(web, "document.querySelectorAll('.history-mark').length").toInt(), 1);
    }

    // A history kept in the scenario is asked for by the tab when it opens and shown as text
    // lines.
    void historyFromTheStandIn()
    {
        Visitor* visitor = newVisitor();
        ServiceScenario::HistoryItem item;
        item.from = visitor->jid;
        item.to = login + "@" + standIn->domain();
        item.content = "normal";
        item.time = service()->serverTime();
        item.mid = "m-1";
        item.body = "an old question";
        // Stored before the tab opens, under the visitor's id, so the tab's first request finds
        // it.
        service()->histories.insert(visitor->id, {item});
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QCOMPARE(linesOf(web, "text").at(0).toObject().value("text").toString(),
                 QStringLiteral("an old question"));
        // Asked once, for this visitor, for its last seven items.
        QStringList asked;
        // Every history query the scenario received; only those naming this visitor count.
        for (const QDomElement& iq : service()->queries("consultant:history")) {
            const QDomElement query = iq.firstChildElement("query");
            if (query.attribute("jid") == visitor->id)
                asked << query.attribute("limit");
        }
        // Exactly one request for this visitor, with limit "7".
        QCOMPARE(asked, QStringList{"7"});
    }

    // Information lines pushed before the page is ready are held and shown once, in order; a
    // reload shows them again and later lines follow them.
    void informationLinesQueuedShownAndAfterReload()
    {
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        emit Core::visitors()->pushInformation(visitor->id, QStringLiteral("Visitor went offline"));
        // Pushed for another visitor id: this tab must ignore it.
        emit Core::visitors()->pushInformation(QStringLiteral("someone-else"), QStringLiteral("not here"));
        // Checked right after opening, so both pushes certainly came before readiness.
        QVERIFY(!ready(web));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "info").size(), 1, timeout);
        QCOMPARE(linesOf(web, "info").at(0).toObject().value("text").toString(),
                 QStringLiteral("Visitor went offline"));
        QVERIFY(clockTime(linesOf(web, "info").at(0).toObject().value("time").toString()));
        // Shown once, though two calls reported the page ready: a line pushed after both
        // comes after anything they gave the page.
        const auto texts = [web] {
            QStringList found;
            for (const QJsonValue& line : linesOf(web, "info"))
                found << line.toObject().value("text").toString();
            return found;
        };
        // Pushed after the held line has shown; the exact list next proves the held one appeared
        // once.
        emit Core::visitors()->pushInformation(visitor->id, QStringLiteral("sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains("sentinel"), timeout);
        QCOMPARE(texts(), (QStringList{"Visitor went offline", "sentinel"}));

        // Read in the new document only, once it has had every line.
        js(web, "document.body.setAttribute('data-replaced', 'no')");
        web->reload();
        QTRY_VERIFY_WITH_TIMEOUT(ready(web) &&
                                     js(web, "document.body.getAttribute('data-replaced')").isNull() &&
                                     texts().size() == 2,
                                 timeout);
        // A line pushed after the reload must follow the two replayed ones.
        emit Core::visitors()->pushInformation(visitor->id, QStringLiteral("second sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(texts().contains("second sentinel"), timeout);
        QCOMPARE(texts(), (QStringList{"Visitor went offline", "sentinel", "second sentinel"}));
    }

    // Clicking a file link asks where to save a file not yet downloaded, offers a three-button
    // action box for a downloaded one, and any other http link goes to the desktop browser while
    // the pane stays on its page.
    void filesAndLinks()
    {
        LoopbackHttpServer::Route file;
        file.body = "file contents";
        // The only route a file really has here; missing.txt has none.
        http->setRoute("/files/a/report.txt", file);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        auto* pane = tab->findChild<ChatControl*>("chat");
        QWebView* web = pane->findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);

        // A file that is not on the disk yet: "Save file as".
        FileNotification notice;
        notice.vid = visitor->id, notice.incoming = true, notice.time = QDateTime::currentDateTime();
        notice.url = http->url("/files/b/missing.txt"), notice.fileName = "missing.txt";
        emit Core::files()->newFileReceived(visitor, &notice);
        // The same notice with no visitor: no second file line may result.
        emit Core::files()->newFileReceived(nullptr, &notice);
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "file").size(), 1, timeout);
        // The file line's first link is the file's own URL.
        QCOMPARE(linesOf(web, "file").at(0).toObject().value("links").toArray().at(0).toString(), notice.url);
        saveDialogs.clear();
        // A click on the link in the page, not a call into the console.
        js(web, "document.querySelector('.file a').click()");
        QTRY_COMPARE_WITH_TIMEOUT(saveDialogs.size(), 1, timeout);
        // The proposed name ends in the file's name; the hook's empty answer means nothing is
        // saved.
        QVERIFY(saveDialogs.at(0).endsWith("missing.txt"));

        // Downloaded: the action box instead.
        FileNotification present = FileNotification();
        present.vid = visitor->id, present.incoming = true, present.time = QDateTime::currentDateTime();
        present.url = http->url("/files/a/report.txt"), present.fileName = "report.txt";
        emit Core::files()->newFileReceived(visitor, &present);
        // Waits until the files helper has the file, so the next click takes the downloaded
        // branch.
        QTRY_VERIFY_WITH_TIMEOUT(Core::files()->isFileExist(present.url), timeout);
        bool boxShown = false;
        // The box is recognised by object name, title, text and a count of three buttons, then its
        // Cancel is clicked.
        answerNextModal<QMessageBox>([&](QMessageBox* box) {
            boxShown = box->objectName() == "fileActions" && box->windowTitle() == "Open file" &&
                       box->text() == "Choose action" && box->buttons().size() == 3;
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == "Cancel")
                    b->click();
            }
        });
        saveDialogs.clear();
        browser.urls.clear();
        // The second file line's link: the first file line in the transcript is still missing.txt.
        js(web, "document.querySelectorAll('.file a')[1].click()");
        QTRY_VERIFY_WITH_TIMEOUT(boxShown, timeout);
        QVERIFY(saveDialogs.isEmpty());
        // Cancel neither opens a save dialog nor hands the file to the browser.
        QVERIFY(browser.urls.isEmpty()); // Cancel does nothing

        // Any other web address goes to the desktop's browser; the pane stays on its page.
        const QUrl pageUrl = web->url();
        // Port 1 on loopback, where nothing serves; the link only has to be recorded by the
        // browser sink.
        sendFromVisitor(visitor, QStringLiteral("see http://127.0.0.1:1/shop?id=5 please"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QCOMPARE(linesOf(web, "text").at(0).toObject().value("links").toArray().at(0).toString(),
                 QStringLiteral("http://127.0.0.1:1/shop?id=5"));
        js(web, "document.querySelector('.text a').click()");
        QTRY_COMPARE_WITH_TIMEOUT(browser.urls.size(), 1, timeout);
        QCOMPARE(browser.urls.at(0), QUrl("http://127.0.0.1:1/shop?id=5"));
        // Gives any navigation in the pane time to start before its URL is compared.
        QTest::qWait(100);
        QCOMPARE(web->url(), pageUrl);
    }

    // Rows list a text, the links expected in it in order, and the text as the line shows it when
    // that differs.
    void linksInTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<QString>("shown"); // the text as the line shows it, when not the text
        QTest::newRow("none") << "no address here" << QStringList() << QString();
        QTest::newRow("at the start and at the end")
            << "http://a.example/x and https://b.example/y"
            << QStringList{"http://a.example/x", "https://b.example/y"} << QString();
        // Scheme capitals are kept in the link as written.
        QTest::newRow("capitals") << "see HTTP://A.EXAMPLE/X" << QStringList{"HTTP://A.EXAMPLE/X"}
                                  << QString();
        // An angle bracket, a double quote and a single quote each end an address and are not part
        // of it.
        QTest::newRow("ended by markup and quotes")
            << "<http://a.example/1>\"http://a.example/2\"'http://a.example/3'"
            << QStringList{"http://a.example/1", "http://a.example/2", "http://a.example/3"} << QString();
        // An address glued to the end of a word is not linked.
        QTest::newRow("inside a word") << "xhttp://a.example/" << QStringList() << QString();
        // Only http and https become links.
        QTest::newRow("other schemes")
            << "javascript:alert(1) ftp://a.example/ file:///etc/passwd data:text/html,x" << QStringList()
            << QString();
        QTest::newRow("no address after the scheme") << "http:// https://" << QStringList() << QString();
        QTest::newRow("the full stop after it belongs to it")
            << "go to http://a.example/x." << QStringList{"http://a.example/x."} << QString();
        // Both \n and \r\n end an address.
        QTest::newRow("line breaks") << "http://a.example/1\nhttp://a.example/2\r\n"
                                     << QStringList{"http://a.example/1", "http://a.example/2"} << QString();

        // Longer than any block the page cuts a text into, at every kind of place it may cut.
        QString text;
        QStringList links;
        auto add = [&](const QString& before, const QString& link, const QString& after) {
            text += before + link + after;
            links << link;
        };
        for (int i = 0; i < 3000; ++i)
            add(QStringLiteral("line %1 ").arg(i), QStringLiteral("http://a.example/%1").arg(i), "\n");
        for (int i = 0; i < 3000; ++i)
            add(QString(), QStringLiteral("https://b.example/%1").arg(i), " ");
        // The one long address follows "x." directly, after a full stop rather than a blank, and
        // ends at the quote.
        add("x.", "http://c.example/" + QString(40000, 'c'), "'");
        for (int i = 0; i < 3000; ++i)
            add(QString(), QStringLiteral("http://d.example/%1").arg(i), "<");
        QTest::newRow("long") << text << links << QString();

        // An address with direction controls would read otherwise than it opens.
        QTest::newRow("direction controls in an address")
            << QString::fromUtf8("see http://a.example/photo\u202Egpj.exe\u202C now and "
                                 "\u2067https://b.example/\u200Fx\u2069")
            << QStringList{"http://a.example/photogpj.exe", "https://b.example/x"}
            << QString::fromUtf8("see http://a.example/photogpj.exe now and \u2067https://b.example/x");
    }

    // A text handed straight to the pane must show each expected address once, in order, as a link
    // showing its own address, with the line's text as the row expects.
    void linksInTexts()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, links);
        QFETCH(QString, shown);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        auto* pane = tab->findChild<ChatControl*>("chat");
        QWebView* web = pane->findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        TextNotification message;
        message.vid = visitor->id, message.incoming = true, message.id = "links";
        message.time = QDateTime::currentDateTime(), message.text = text;
        // Called on the pane directly, bypassing the network.
        pane->messageReceived(&message);
        // The sentinel goes through the network; two text lines mean the direct message has been
        // handled too.
        sendFromVisitor(visitor, "sentinel");
        auto lineShown = [&] { return linesOf(web, "text"); };
        QTRY_COMPARE_WITH_TIMEOUT(lineShown().size(), 2, timeout);
        // Every address in order, once, each link showing its own address.
        auto hrefs = [&] {
            QStringList found;
            for (const QJsonValue& link : lineShown().at(0).toObject().value("links").toArray())
                found << link.toString();
            return found;
        };
        // Waited for, since a long text may be linked a block at a time after its line first
        // appears.
        QTRY_COMPARE_WITH_TIMEOUT(hrefs().size(), links.size(), timeout);
        QCOMPARE(hrefs(), links);
        // The anchors of the first line's .text element: each shows exactly its own address.
        QCOMPARE(js(web, "Array.prototype.map.call(document.querySelector('#transcript .line .text')"
                         ".querySelectorAll('a'), function (a) { return a.textContent; })")
                     .toStringList(),
                 links);
        QCOMPARE(lineShown().at(0).toObject().value("text").toString(), shown.isEmpty() ? text : shown);
        QCOMPARE(lineShown().at(1).toObject().value("text").toString(), QStringLiteral("sentinel"));
    }

    // The notice for a file too large for the disk, in English and in Russian.
    void downloadRefusedForLackOfSpace_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("notice");
        QTest::newRow("en") << "en"
                            << "Not enough free space to download huge.iso";
        QTest::newRow("ru") << "ru"
                            << QString::fromUtf8("Недостаточно места на диске, чтобы скачать huge.iso");
    }

    void downloadRefusedForLackOfSpace()
    {
        QFETCH(QString, language);
        QFETCH(QString, notice);
        // The file server takes the size request and never answers: the test gives the size.
        const QByteArray path = "/files/space-" + language.toUtf8() + "/huge.iso";
        LoopbackHttpServer::Route silent;
        // A silent route takes the request and never answers, so the only size the console learns
        // is the one emitted below.
        silent.silent = true;
        http->setRoute(path, silent);
        const QString url = http->url(QString::fromUtf8(path));
        // Counts the loopback server's requests for this file's path.
        auto requests = [&] {
            int count = 0;
            for (const LoopbackHttpServer::Request& r : http->requests)
                count += r.path == path;
            return count;
        };
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        // A second tab, for another visitor, that must hear nothing of this file.
        auto other = openTab(newVisitor());
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web) && ready(transcript(other.get())), timeout);
        Settings::language.setValue(language);
        Core::ui()->installLanguage();
        const auto english = qScopeGuard([] {
            Settings::language.setValue(QStringLiteral("en"));
            Core::ui()->installLanguage();
        });

        // A message whose text is the file server URL becomes a file line, and the console asks
        // the file server about it once.
        sendFromVisitor(visitor, url);
        QTRY_COMPARE_WITH_TIMEOUT(requests(), 1, timeout);
        // 2^60 bytes, about 1.15 × 10^18.
        emit Core::network()->remoteFileSize(url, qint64(1) << 60); // more than any disk holds
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "info").size(), 1, timeout);
        QCOMPARE(linesOf(web, "info").at(0).toObject().value("text").toString(), notice);
        // Below the file's own line; nothing is fetched; no other transcript hears of it.
        QStringList kinds;
        for (const QJsonValue& line : lines(web))
            kinds << line.toObject().value("kind").toString();
        // The notice comes right after the file's line.
        QCOMPARE(kinds, (QStringList{"file", "info"}));
        // Time for a download to start if one were going to; the request count must still be one.
        QTest::qWait(200);
        QCOMPARE(requests(), 1);
        QCOMPARE(linesOf(transcript(other.get()), "info").size(), 0);
    }

    // A file server answering with 404, or with a redirect to a file: address, each told as its
    // own notice.
    void failedDownloadIsToldInTheTranscript_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<QString>("notice");
        QTest::newRow("missing file") << 404 << QByteArray()
                                      << "The file missing.txt could not be downloaded: the file server did "
                                         "not give it.";
        QTest::newRow("redirect to a local file")
            << 301 << QByteArray("file:///etc/passwd")
            << "The file missing.txt could not be downloaded: the file server sent it on to an address that "
               "is not safe.";
    }

    void failedDownloadIsToldInTheTranscript()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, location);
        QFETCH(QString, notice);
        // A path per status, so the rows' routes never mix.
        const QByteArray path = "/files/failed-" + QByteArray::number(status) + "/missing.txt";
        LoopbackHttpServer::Route route;
        route.status = status;
        route.contentType = "text/html";
        route.body = "<html>not the file</html>";
        // Only the redirect row sends a Location header.
        if (!location.isEmpty())
            route.headers.append({"Location", location});
        http->setRoute(path, route);
        const QString url = http->url(QString::fromUtf8(path));
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);

        // The URL is sent as the visitor's message, as in downloadRefusedForLackOfSpace.
        sendFromVisitor(visitor, url);
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "info").size(), 1, timeout);
        QCOMPARE(linesOf(web, "info").at(0).toObject().value("text").toString(), notice);
        QStringList kinds;
        for (const QJsonValue& line : lines(web))
            kinds << line.toObject().value("kind").toString();
        QCOMPARE(kinds, (QStringList{"file", "info"}));
        // Nothing of the answer is kept as the file.
        QVERIFY(!Core::files()->isFileExist(url));
        QCOMPARE(Core::files()->getLocalUrl(url), QString());
    }

    // Texts with markup, scripts, handlers, entities, separators and a NUL, each used as the
    // visitor's name and in every kind of line.
    void hostileTextsRunNothing_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("image error handler") << "<img src=x onerror=\"window.pwned=1\">";
        QTest::newRow("script end") << "</script><script>window.pwned=1</script>";
        QTest::newRow("script link") << "javascript:window.pwned=1";
        QTest::newRow("anchor")
            << "<a href=\"javascript:window.pwned=1\">click</a> http://x\"onmouseover=\"window.pwned=1";
        QTest::newRow("svg") << "<svg onload=\"window.pwned=1\"></svg>";
        QTest::newRow("entities and separators")
            << QString::fromUtf8("&lt;b&gt; \xe2\x80\xa8 ' \" \\ ") + QChar(0);
        QTest::newRow("comments, sections and references")
            << "<!-- a --> <![CDATA[ <b>b</b> ]]> &#60;i&#62; &amp;amp; &nbsp; </span></div>x";
        QTest::newRow("line breaks of every kind") << "\na\rb\r\nc\r";
    }

    void hostileTextsRunNothing()
    {
        QFETCH(QString, text);
        // The text is also the visitor's name, so the sender field is covered too.
        Visitor* visitor = newVisitor(QStringLiteral("chat"), text);
        auto tab = openTab(visitor);
        auto* pane = tab->findChild<ChatControl*>("chat");
        QWebView* web = pane->findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);

        // The same text as a message, as a typing preview, as an information line, as a file name
        // with a javascript: URL, and as a seize line.
        sendFromVisitor(visitor, text);
        sendFromVisitor(visitor, text, {{"content", "partial"}});
        emit Core::visitors()->pushInformation(visitor->id, text);
        FileNotification file;
        file.vid = visitor->id, file.incoming = true, file.time = QDateTime::currentDateTime();
        file.url = "javascript:window.pwned=1", file.fileName = text;
        emit Core::files()->newFileReceived(visitor, &file);
        tab->findChild<ChatControl*>("chat")->seize(text);

        // The second information line: the file's address names no file server that answers.
        QTRY_VERIFY_WITH_TIMEOUT(linesOf(web, "text").size() == 1 && linesOf(web, "info").size() == 2 &&
                                     js(web, "document.getElementById('typing').textContent").toString() !=
                                         "",
                                 timeout);
        // A NUL may be dropped on the way; a shown text equal to the row's text with NULs removed
        // also counts.
        const QString stripped = QString(text).remove(QChar(0));
        auto same = [&](const QString& shown) { return shown == text || shown == stripped; };
        const QJsonObject line = linesOf(web, "text").at(0).toObject();
        QVERIFY2(same(line.value("text").toString()), qPrintable(line.value("text").toString()));
        // The sender compares with shownName(), the one-line form of the name.
        QCOMPARE(line.value("sender").toString(), visitor->shownName()); // as text, on one line
        QVERIFY(same(linesOf(web, "info").at(0).toObject().value("text").toString()));
        // A file's name as names show: on one line.
        QCOMPARE(linesOf(web, "file").at(0).toObject().value("name").toString(), Visitor::shownText(text));
        // The javascript: file address gives no link at all.
        QVERIFY(linesOf(web, "file").at(0).toObject().value("links").toArray().isEmpty());
        QVERIFY(same(js(web, "document.getElementById('typing').textContent").toString()));
        QVERIFY(same(linesOf(web, "seize").at(0).toObject().value("text").toString()));
        // Nothing but text and web links came in.
        QCOMPARE(js(web, "document.querySelectorAll('#transcript img, #transcript script, #transcript svg, "
                         "#transcript [onerror], #transcript [onload]').length")
                     .toInt(),
                 0);
        const QVariantList hrefs =
            js(web,
               "Array.prototype.map.call(document.querySelectorAll('a'), function (a) { return a.href; })")
                .toList();
        for (const QVariant& href : hrefs)
            QVERIFY2(href.toString().startsWith("http://") || href.toString().startsWith("https://"),
                     qPrintable(href.toString()));
        // Hovers over every anchor and span, so a handler slipped into them would run now.
        js(web, "Array.prototype.forEach.call(document.querySelectorAll('a, span'), function (e) {"
                " e.dispatchEvent(new MouseEvent('mouseover', {bubbles: true})); })");
        QTest::qWait(100);
        // None of the texts' scripts set window.pwned.
        QCOMPARE(js(web, "typeof window.pwned").toString(), QStringLiteral("undefined"));
    }

    // A seize in the busy or browse state, answered ok, refused or with an error; only ok seizes.
    void seizeRoundTrip_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("seized");
        QTest::newRow("busy, ok") << "busy"
                                  << "ok" << true;
        QTest::newRow("browsing, ok") << "browse"
                                      << "ok" << true;
        QTest::newRow("refused") << "busy"
                                 << "refused" << false;
        QTest::newRow("error") << "busy"
                               << "error" << false;
    }

    void seizeRoundTrip()
    {
        QFETCH(QString, state);
        QFETCH(QString, answer);
        QFETCH(bool, seized);
        Visitor* visitor = newVisitor(state);
        visitor->currentOperator = QStringLiteral("bob");
        // The scenario answers this visitor's seize query with the row's answer.
        service()->seizeAnswers.insert(visitor->id, answer);
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        // The count before the click, since earlier rows' queries stay recorded.
        const int before = service()->queries("consultant:seizevisitor").size();
        QTest::mouseClick(control(tab.get(), "cmdSeize"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(service()->queries("consultant:seizevisitor").size(), before + 1, timeout);
        // The query's text is the login of the operator the visitor is taken from.
        QCOMPARE(service()->queries("consultant:seizevisitor").last().text(), QStringLiteral("bob"));
        if (seized) {
            QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "seize").size(), 1, timeout);
            QCOMPARE(linesOf(web, "seize").at(0).toObject().value("text").toString(),
                     QStringLiteral("Visitor is transferred to you"));
            // On success the visitor belongs to the signed-in operator.
            QCOMPARE(visitor->currentOperator, login);
            // The operator writes at once, without waiting for the next poll.
            QCOMPARE(visitor->state, QStringLiteral("chat"));
            QVERIFY(control<QWidget>(tab.get(), "txtMessage")->isEnabled());
            QVERIFY(control(tab.get(), "cmdSend")->isEnabled());
            QVERIFY(!control(tab.get(), "cmdSeize")->isEnabled());
        } else {
            // Both "refused" and "error" give the same info line.
            QTRY_VERIFY_WITH_TIMEOUT(hasLine(web, "info", QStringLiteral("The seize was refused")), timeout);
            QCOMPARE(linesOf(web, "seize").size(), 0);
            QCOMPARE(visitor->currentOperator, QStringLiteral("bob"));
            // Nothing about the visitor changes on failure, and Seize stays available for another
            // try.
            QCOMPARE(visitor->state, state);
            QVERIFY(control(tab.get(), "cmdSeize")->isEnabled());
            QVERIFY(!control(tab.get(), "cmdSend")->isEnabled());
        }
    }

    // The redirect menu lists the other operators in the table's order, enabled or not and with or
    // without an icon by their state, each action carrying the login as its data.
    void redirectMenuOfOperators()
    {
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QMenu* menu = tab->operatorMenu();
        QStringList names;
        // Each entry as its text plus "+" or "-" for enabled and "i" when it has an icon: the away
        // operator's entry ends "-i", disabled with an icon; the unknown-state one ends "+",
        // enabled without an icon.
        for (QAction* action : menu->actions())
            names << action->text() + (action->isEnabled() ? "+" : "-") +
                         (action->icon().isNull() ? "" : "i");
        // Our own login is never listed; away and offline are listed disabled; unknown states
        // without icon.
        QCOMPARE(names, (QStringList{"Bob Online+i", "Dina Second+i", "Anna Away-i", "Oleg Offline-i",
                                     "Zed Unknown+"}));
        // The action's data is the login, not the display name.
        QCOMPARE(menu->actions().at(0)->data().toString(), QStringLiteral("bob"));
    }

    // The visitor's side answers a redirect with ":ok" or ":fail" followed by "redirect" and the
    // login; each gives its own line kind and notice.
    void redirectRoundTrip_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("notice");
        QTest::newRow("ok") << ":ok redirect bob"
                            << "confirmRedirect"
                            << "Redirection was successful";
        QTest::newRow("fail") << ":fail redirect bob"
                              << "failRedirect"
                              << "Redirection failed";
    }

    void redirectRoundTrip()
    {
        QFETCH(QString, answer);
        QFETCH(QString, kind);
        QFETCH(QString, notice);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);

        QString label;
        // The dialog is read and answered inside its exec: its label, a message with markup typed
        // in, then OK.
        answerNextModal<RedirectWindow>([&](RedirectWindow* dialog) {
            label = dialog->findChild<QLabel*>("label")->text();
            QTest::keyClicks(dialog->findChild<QTextEdit*>("txtMessage"), "please take <b>her</b>");
            dialog->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QTest::mouseClick(control(tab.get(), "cmdRedirect"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(tab->operatorMenu()->isVisible(), timeout);
        tab->operatorMenu()->actions().at(0)->trigger();
        tab->operatorMenu()->hide();
        // The label names the chosen operator's login.
        QCOMPARE(label, QStringLiteral("Redirect visitor to operator bob"));
        // Set as soon as the dialog is accepted, before any answer.
        QVERIFY(visitor->isRedirecting);
        QTRY_VERIFY_WITH_TIMEOUT(!linesOf(web, "startRedirect").isEmpty(), timeout);
        // The start line shows the message's markup as text.
        QCOMPARE(linesOf(web, "startRedirect").at(0).toObject().value("text").toString(),
                 QStringLiteral("Visitor was redirected to bob with message please take <b>her</b>"));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The request body is ":r ", the login and the message as typed, markup included.
                for (const QDomElement& m : service()->messages(visitor->jid))
                    if (m.firstChildElement("body").text() == ":r bob please take <b>her</b>")
                        return true;
                return false;
            }(),
            timeout);

        // The answer arrives as an ordinary visitor message.
        sendFromVisitor(visitor, answer);
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, kind).size(), 1, timeout);
        QCOMPARE(linesOf(web, kind).at(0).toObject().value("text").toString(), notice);
        QVERIFY(!visitor->isRedirecting);
        // A second answer finds no redirect under way: no line.
        sendFromVisitor(visitor, answer);
        sendFromVisitor(visitor, "sentinel");
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 1, timeout);
        QCOMPARE(linesOf(web, kind).size(), 1);
    }

    // A ":notify redirect" message tells this operator the visitor was redirected here, and the
    // visitor becomes theirs.
    void redirectedToUs()
    {
        Visitor* visitor = newVisitor();
        // The visitor starts with another operator.
        visitor->currentOperator = QStringLiteral("bob");
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        sendFromVisitor(visitor, QStringLiteral(":notify redirect bob please take her"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "redirected").size(), 1, timeout);
        QVERIFY(linesOf(web, "redirected")
                    .at(0)
                    .toObject()
                    .value("text")
                    .toString()
                    .startsWith("Visitor was redirected to you with message: "));
        QCOMPARE(visitor->currentOperator, login);
    }

    // The redirect dialog on its own: title "Redirect", an empty message, Escape rejects, OK
    // accepts even with nothing typed.
    void redirectDialogCancelSendsNothing()
    {
        RedirectWindow dialog(QStringLiteral("bob"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Redirect"));
        QCOMPARE(dialog.message(), QString());
        // The same dialog object runs twice; each answerNextModal handles only the next exec.
        answerNextModal<RedirectWindow>([](RedirectWindow* d) { QTest::keyClick(d, Qt::Key_Escape); });
        QCOMPARE(dialog.exec(), int(QDialog::Rejected));
        answerNextModal<RedirectWindow>([](RedirectWindow* d) {
            d->findChild<QDialogButtonBox*>("buttonBox")->button(QDialogButtonBox::Ok)->click();
        });
        QCOMPARE(dialog.exec(), int(QDialog::Accepted)); // an empty message is accepted
    }

    // Rows give how long to keep typing, whether to send at once, and the least and most typing
    // notices allowed.
    void typingNotices_data()
    {
        QTest::addColumn<int>("typeForMs");
        QTest::addColumn<bool>("sendAtOnce");
        QTest::addColumn<int>("least");
        QTest::addColumn<int>("most");
        // One keystroke gives exactly one notice.
        QTest::newRow("one change") << 0 << false << 1 << 1;
        // Typing for three seconds against a timer of about one second gives at least 2 and at
        // most 4 notices, however the ticks fall.
        QTest::newRow("typing for three seconds") << 3000 << false << 2 << 4;
        // Sending before the first second is out gives no notice at all.
        QTest::newRow("sent within the second") << 0 << true << 0 << 0;
    }

    void typingNotices()
    {
        QFETCH(int, typeForMs);
        QFETCH(bool, sendAtOnce);
        QFETCH(int, least);
        QFETCH(int, most);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        auto* editor = tab->findChild<MessageEditor*>("txtMessage");
        editor->setFocus();
        // The notices as the tab asks for them, and when the first was asked for.
        QSignalSpy asked(Core::network(), &Network::sendTyping);
        QElapsedTimer clock;
        qint64 firstAt = -1;
        // A context object for the connection below, so it ends with the test function.
        QObject here;
        connect(Core::network(), &Network::sendTyping, &here, [&] {
            if (firstAt < 0)
                firstAt = clock.elapsed();
        });
        clock.start();
        // The first keystroke; the clock started just before it measures the first notice against
        // it.
        QTest::keyClick(editor, Qt::Key_H);
        // Ends on a change: no events ran since, so the timer it started still runs.
        while (clock.elapsed() < typeForMs) {
            QTest::qWait(100);
            QTest::keyClick(editor, Qt::Key_I);
        }
        if (sendAtOnce) {
            QTest::keyClick(editor, Qt::Key_Return);
        } else {
            // After the last change one more notice is due: then none can follow.
            const int before = asked.size();
            // Waits for the one notice due after the last change.
            QTRY_COMPARE_WITH_TIMEOUT(asked.size(), before + 1, timeout);
            // Nothing before the first second (a coarse timer may fire a little early).
            QVERIFY2(firstAt >= 940, qPrintable(QString::number(firstAt)));
        }
        // After it, everything sent before has arrived.
        emit Core::network()->sendMessage(visitor->jid, "sentinel", "normal", true, false);
        QTRY_VERIFY_WITH_TIMEOUT(bodies(visitor->jid, "normal").contains("sentinel"), timeout);
        const int count = typingNotices(visitor->jid);
        // Every notice the tab asked for reached the scenario, and no other.
        QCOMPARE(count, asked.size());
        QVERIFY2(count >= least && count <= most, qPrintable(QString::number(count)));
    }

    // Nothing takes the transcript to another document, and a new document of its own page
    // (a reload) shows the whole conversation again; later lines show in either case.
    void transcriptKeepsTheConversation_data()
    {
        // Steps that try to take the transcript elsewhere or reload it, one or two per row.
        QTest::addColumn<QString>("action");
        QTest::newRow("a link dropped on it") << "drop";
        QTest::newRow("its script moves it") << "script";
        QTest::newRow("a form sent") << "form";
        QTest::newRow("reloaded from its menu") << "reload";
        QTest::newRow("reloaded twice") << "reload reload";
    }
    void transcriptKeepsTheConversation()
    {
        QFETCH(QString, action);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        auto* pane = tab->findChild<ChatControl*>("chat");
        QWebView* web = pane->findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        const QUrl pageUrl = web->url();
        // On the stack; its records are freed right after the emit.
        QVector<BaseNotification*> history;
        auto* old = new TextNotification;
        old->vid = visitor->id, old->incoming = true, old->id = "h1", old->text = "from history";
        old->time = QDateTime::currentDateTime();
        history << old;
        emit Core::network()->historyLoaded(visitor->id, &history);
        qDeleteAll(history);
        const auto texts = [web] {
            QStringList found;
            for (const QJsonValue& line : linesOf(web, "text"))
                found << line.toObject().value("text").toString();
            return found;
        };
        sendFromVisitor(visitor, "earlier");
        // The two lines every row must still show first.
        const QStringList before{"from history", "earlier"};
        QTRY_COMPARE_WITH_TIMEOUT(texts(), before, timeout);
        emit Core::visitors()->pushInformation(visitor->id, QStringLiteral("Visitor went offline"));
        // A seize line put straight on the pane.
        pane->seize(QStringLiteral("Visitor is transferred to you"));
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "seize").size(), 1, timeout);

        // "reload reload" splits into two reloads.
        for (const QString& step : action.split(' ')) {
            // A new document clears the frame's window object; the spy tells when that happened.
            QSignalSpy started(web->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared);
            // A link dropped on the view through hand-made drag enter, move and drop events.
            if (step == "drop") {
                QMimeData data;
                data.setUrls({QUrl("http://127.0.0.1:1/elsewhere")});
                data.setText("http://127.0.0.1:1/elsewhere");
                const QPoint at = web->rect().center();
                QDragEnterEvent enter(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                                      Qt::NoModifier);
                QApplication::sendEvent(web, &enter);
                QDragMoveEvent move(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton,
                                    Qt::NoModifier);
                QApplication::sendEvent(web, &move);
                QDropEvent drop(at, Qt::CopyAction | Qt::LinkAction, &data, Qt::LeftButton, Qt::NoModifier);
                QApplication::sendEvent(web, &drop);
            } else if (step == "script") {
                // The page's own script navigating away.
                js(web, "window.location.href = 'about:blank'");
            } else if (step == "form") {
                // A GET form to an address nothing serves, submitted by script.
                js(web, "var f = document.createElement('form'); f.method = 'get';"
                        " f.action = 'http://127.0.0.1:1/sent'; document.body.appendChild(f); f.submit();");
            } else {
                // The page's own reload action; the new document must start and become ready
                // before the next step.
                web->page()->triggerAction(QWebPage::Reload);
                QVERIFY(started.wait(timeout));
                QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
            }
        }
        sendFromVisitor(visitor, "later");
        QTRY_COMPARE_WITH_TIMEOUT(texts(), before + QStringList{"later"}, timeout);
        // Both the view and its main frame still show the transcript page.
        QCOMPARE(web->url(), pageUrl);
        QCOMPARE(web->page()->mainFrame()->url(), pageUrl);
        // The view refuses drops.
        QVERIFY(!web->acceptDrops());
        QCOMPARE(linesOf(web, "info").size(), 1);
        QCOMPARE(linesOf(web, "info").at(0).toObject().value("text").toString(),
                 QStringLiteral("Visitor went offline"));
        QCOMPARE(linesOf(web, "seize").size(), 1);
        QCOMPARE(js(web, "document.querySelectorAll('.history-mark').length").toInt(), 1);
        // The conversation in the order it came.
        QStringList kinds;
        for (const QJsonValue& line : lines(web))
            kinds << line.toObject().value("kind").toString();
        // History, live text, info, seize, then the line sent after the steps.
        QCOMPARE(kinds, (QStringList{"text", "text", "info", "seize", "text"}));
    }

    // A tab that got many lines while it was hidden shows them a slice at a time, the events
    // of the interface running between: the history first, then every line once, in order,
    // and the newest typing preview.
    void aTabShownLateGetsEveryLineInOrder()
    {
        const int count = 3000;
        Visitor* visitor = newVisitor();
        // On the stack and not shown: deliver() gives it every notification before its page
        // exists.
        VisitorChatView view(visitor);
        view.resize(1000, 600);
        for (int i = 0; i < count; ++i) {
            TextNotification message;
            message.vid = visitor->id, message.incoming = true, message.id = QStringLiteral("late-%1").arg(i);
            message.text = QStringLiteral("line %1").arg(i), message.time = QDateTime::currentDateTime();
            view.deliver(&message);
            if (i == count / 2)
                view.deliverInformation(QStringLiteral("Visitor went offline"));
        }
        TypingNotification preview;
        preview.vid = visitor->id, preview.text = "still typ";
        view.deliver(&preview);

        // Only now does the tab make its transcript.
        view.show();
        QWebView* web = transcript(&view);
        QVERIFY(web);
        // The history holds the first of them too.
        QVector<BaseNotification*> history;
        // The history's "late-0" repeats the first delivered line's id; the total expected is 1
        // older line + 3000 delivered + 1 info = 3002 = count + 2, so late-0 shows once.
        for (const QString& id : {QStringLiteral("old"), QStringLiteral("late-0")}) {
            auto* item = new TextNotification;
            item->vid = visitor->id, item->incoming = true, item->id = id;
            item->text = id == "old" ? QStringLiteral("an older line") : QStringLiteral("line 0");
            item->time = QDateTime::currentDateTime();
            history << item;
        }
        emit Core::network()->historyLoaded(visitor->id, &history);
        qDeleteAll(history);

        // Read back at every turn of the event loop while the page fills: some turns come
        // between the history's lines and the last one.
        const auto shown = [web] {
            return js(web, "document.querySelectorAll('#transcript .line').length").toInt();
        };
        QList<int> seen;
        // An interval of 0 fires at every turn of the event loop while the wait below runs.
        QTimer sample;
        sample.setInterval(0);
        connect(&sample, &QTimer::timeout, [&] { seen << shown(); });
        sample.start();
        // Up to 60 seconds for 3002 lines.
        QTRY_COMPARE_WITH_TIMEOUT(shown(), count + 2, 60000);
        sample.stop();
        // A sample strictly between 2 and 3002 shows the page held only part of the lines at some
        // turn, so they came in more than one slice.
        QVERIFY2(std::any_of(seen.cbegin(), seen.cend(), [](int n) { return n > 2 && n < count + 2; }),
                 "the lines came in one piece");

        const QJsonArray all = lines(web);
        QCOMPARE(all.size(), count + 2);
        // The older history line first, although the history was emitted after the deliveries.
        QStringList expected{"an older line"};
        for (int i = 0; i < count; ++i) {
            expected << QStringLiteral("line %1").arg(i);
            if (i == count / 2)
                expected << QStringLiteral("Visitor went offline");
        }
        QStringList texts;
        for (const QJsonValue& line : all)
            texts << line.toObject().value("text").toString();
        QCOMPARE(texts, expected);
        QCOMPARE(js(web, "document.querySelectorAll('.history-mark').length").toInt(), 1);
        // Only the newest preview text shows.
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "document.getElementById('typing').textContent").toString(),
                                  QStringLiteral("still typ"), timeout);
    }

    // A file's name shows as the file that opens is named: without the direction controls
    // that would show it in another order.
    void fileNamesShownAsTheyOpen_data()
    {
        // Direction overrides, embeddings, isolates and marks are all dropped from the shown name.
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("shown");
        QTest::newRow("plain") << "report.txt"
                               << "report.txt";
        QTest::newRow("an override") << QString::fromUtf8("invoice\u202Efdp.desktop") << "invoicefdp.desktop";
        QTest::newRow("embeddings, isolates and marks")
            << QString::fromUtf8("a\u202Ab\u202C\u2067c\u2069\u200Fd\u200E\u061C.txt") << "abcd.txt";
    }
    void fileNamesShownAsTheyOpen()
    {
        QFETCH(QString, fileName);
        QFETCH(QString, shown);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        FileNotification file;
        file.vid = visitor->id, file.incoming = true, file.time = QDateTime::currentDateTime();
        // A path per row, from the hash of the name, so rows never share a URL.
        file.url = http->url("/files/n/" + QString::number(qHash(fileName))), file.fileName = fileName;
        emit Core::files()->newFileReceived(visitor, &file);
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "file").size(), 1, timeout);
        QCOMPARE(linesOf(web, "file").at(0).toObject().value("name").toString(), shown);
        // The page shows the same name the file would be saved under.
        QCOMPARE(shown, FilesHelper::safeFileName(fileName)); // the name it is saved under
        // The same name as the page would show it, whoever passes it on.
        emit tab->findChild<ChatControl*>("chat")->bridge()->addFileMessage("12:00", "File:", fileName,
                                                                            file.url);
        QCOMPARE(linesOf(web, "file").size(), 2);
        QCOMPARE(linesOf(web, "file").at(1).toObject().value("name").toString(), shown);
    }

    // The tab is closed, or its page reloaded, while a history replay is under way.
    void tabClosedDuringTheReplay_data()
    {
        QTest::addColumn<bool>("reload");
        QTest::newRow("tab closed") << false;
        QTest::newRow("page reloaded") << true;
    }

    void tabClosedDuringTheReplay()
    {
        QFETCH(bool, reload);
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        auto* pane = tab->findChild<ChatControl*>("chat");
        QWebView* web = pane->findChild<QWebView*>(QStringLiteral("web"));
        // The stand-in's (empty) history goes into the first page.
        auto marks = [web] { return js(web, "document.querySelectorAll('.history-mark').length").toInt(); };
        // Ready with one history mark: the first document has had its history.
        QTRY_VERIFY_WITH_TIMEOUT(ready(web) && marks() == 1, timeout);

        // A longer one waits for the next page, and its replay lets events run.
        QVector<BaseNotification*> history;
        // 35 history lines, so the replay spans more than one slice and lets events run between
        // slices.
        for (int i = 0; i < 35; ++i) {
            auto* item = new TextNotification;
            item->vid = visitor->id, item->incoming = true, item->id = QString::number(i);
            item->text = QStringLiteral("line %1").arg(i), item->time = QDateTime::currentDateTime();
            history << item;
        }
        // The first page already had its history, so this one waits for the next document.
        emit Core::network()->historyLoaded(visitor->id, &history);
        qDeleteAll(history);
        // Goes null once the tab is destroyed.
        QPointer<VisitorChatView> guard(tab.get());
        bool closed = false, restarted = false;
        // Fires at the first events let through once the replay has drawn a line.
        QTimer trigger;
        trigger.setInterval(0);
        // Runs at every event loop turn from the reload on, doing nothing until the replay has
        // drawn a text line.
        connect(&trigger, &QTimer::timeout, [&, web] {
            if (linesOf(web, "text").isEmpty())
                return;
            trigger.stop();
            if (reload) {
                // The next document starts before the replay goes on.
                QSignalSpy started(web->page()->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared);
                // The new document starts inside this timer call, while the replay is between
                // slices.
                web->reload();
                restarted = started.wait(timeout);
            } else {
                // Destroys the tab from within a turn the replay let through.
                tab.reset();
                closed = true;
            }
        });
        // Starts the replay of the longer history into a new document.
        web->reload();
        trigger.start();
        if (!reload) {
            QTRY_VERIFY_WITH_TIMEOUT(closed, timeout);
            // The tab is gone and the test ends here; the replay must not touch it afterwards.
            QVERIFY(!guard);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(!trigger.isActive(), timeout);
        // The second document really started inside the replay.
        QVERIFY(restarted);
        // The page started under the replay gets the whole history: never a part, never twice.
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(web, "text").size(), 35, timeout);
        // Whatever the pane had for the page comes before a line pushed now.
        pane->pushInformation(QStringLiteral("sentinel"));
        QTRY_VERIFY_WITH_TIMEOUT(hasLine(web, "info", QStringLiteral("sentinel")), timeout);
        const QJsonArray shown = linesOf(web, "text");
        QCOMPARE(shown.size(), 35);
        // All 35, in order, each once.
        for (int i = 0; i < shown.size(); ++i)
            QCOMPARE(shown.at(i).toObject().value("text").toString(), QStringLiteral("line %1").arg(i));
    }

    // Values that would break a single-quoted script string if put in raw.
    void scriptStrings_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << "it's \"quoted\"";
        QTest::newRow("backslashes") << "C:\\path\\';alert(1);//";
        QTest::newRow("line breaks") << "a\nb\rc";
        QTest::newRow("separators") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029) + "c";
        QTest::newRow("nul and controls") << QString("a") + QChar(0) + "b" + QChar(0x1b) + QChar(0x7f);
        QTest::newRow("markup") << "</script><script>x=1</script>";
    }

    void scriptStrings()
    {
        QFETCH(QString, value);
        QWebView web;
        // The escaped value inside single quotes forms a complete script statement.
        const QString statement = "'" + CobrowseView::scriptString(value) + "'";
        // No raw line break, line separator or NUL may remain in the statement.
        QVERIFY(!statement.contains('\n') && !statement.contains(QChar(0x2028)) &&
                !statement.contains(QChar(0)));
        // Evaluated in a bare web view, the statement gives back the exact value.
        QCOMPARE(web.page()->mainFrame()->evaluateJavaScript(statement).toString(), value);
    }

    // Mouse bodies pass only as comma-separated numbers, with blanks around them, decimals and
    // minus signs allowed.
    void mouseBodies_data()
    {
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("passed");
        QTest::newRow("two numbers") << "10,20" << true;
        QTest::newRow("blanks and decimals") << " 10 , -20.5 ,3 " << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("call") << "10);alert(1" << false;
        QTest::newRow("name") << "x" << false;
        QTest::newRow("trailing comma") << "1,2," << false;
    }

    void mouseBodies()
    {
        QFETCH(QString, body);
        QFETCH(bool, passed);
        // A static check; no view is needed.
        QCOMPARE(CobrowseView::isMouseBody(body), passed);
    }

    // The page's scheme follows the visitor's current URL: only one starting with lowercase
    // "https" gives an https page; capitals and an empty address give http.
    void pageAddresses_data()
    {
        QTest::addColumn<QString>("currentUrl");
        QTest::addColumn<QString>("scheme");
        QTest::newRow("https") << "https://shop.example/"
                               << "https";
        QTest::newRow("capitals") << "HTTPS://shop.example/"
                                  << "http";
        QTest::newRow("http") << "http://shop.example/"
                              << "http";
        QTest::newRow("empty") << ""
                               << "http";
    }

    void pageAddresses()
    {
        QFETCH(QString, currentUrl);
        QFETCH(QString, scheme);
        Visitor* visitor = newVisitor();
        // Set before setVisitor, which chooses the page.
        visitor->currentUrl = currentUrl;
        CobrowseView view;
        view.setVisitor(visitor);
        // The requested URL is read at once, before the load finishes.
        QCOMPARE(
            view.findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame()->requestedUrl().scheme(),
            scheme);
        QCOMPARE(view.findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame()->requestedUrl().path(),
                 QStringLiteral("/desktop3/index.html"));
        // Stops the view before it goes out of scope.
        view.stop();
    }

    // The co-browsing view starts only when its tab is opened, loads its page once, hands it the
    // visitor's properties intact, passes data and numeric mouse positions, and its buttons follow
    // the page's state.
    void cobrowsingStatementsAndButtons()
    {
        Visitor* visitor = newVisitor();
        // Quote, backslash, double quote, line separator, newline and NUL in one address, all of
        // which must reach the page unchanged.
        const QString hostileUrl =
            QString("http://shop.example/it's\\here\"") + QChar(0x2028) + "\n" + QChar(0) + "x";
        visitor->currentUrl = hostileUrl;
        auto tab = openTab(visitor);
        auto* view = tab->findChild<CobrowseView*>("Cobrowse");
        // Started lazily: not even its form, let alone a web page, until the operator opens
        // the tab.
        QVERIFY(!view->findChild<QWebView*>(QStringLiteral("web")));
        QVERIFY(!view->findChild<QWebPage*>());
        // Only the requests from opening the page on are counted.
        http->requests.clear();
        // Index 1 of tabDetails is the co-browsing tab.
        tab->findChild<QTabWidget*>("tabDetails")->setCurrentIndex(1);
        QWebView* web = view->findChild<QWebView*>(QStringLiteral("web"));
        QVERIFY(web);
        // The page it starts loading finishes later, in the event loop.
        QSignalSpy loads(web, &QWebView::loadFinished);
        // Switching away and back must not load the page a second time.
        tab->findChild<QTabWidget*>("tabDetails")->setCurrentIndex(0);
        tab->findChild<QTabWidget*>("tabDetails")->setCurrentIndex(1);
        // The page is usable once its properties function exists and it has a currentUrl.
        QTRY_VERIFY_WITH_TIMEOUT(js(web, "typeof qvDesktop.properties").toString() == "function" &&
                                     !js(web, "qvDesktop.currentUrl").isNull(),
                                 timeout);
        const QJsonObject properties =
            QJsonDocument::fromJson(js(web, "qvDesktop.properties()").toString().toUtf8()).object();
        QCOMPARE(properties.value("WTF").toString(), QStringLiteral("Qt"));
        QCOMPARE(properties.value("vid").toString(), visitor->vid());
        QCOMPARE(properties.value("language").toString(), QStringLiteral("en"));
        // The address comes back through the page's properties exactly as set.
        QCOMPARE(properties.value("currentUrl").toString(), hostileUrl);
        int pages = 0;
        for (const LoopbackHttpServer::Request& r : http->requests) {
            if (r.path == "/desktop3/index.html") {
                ++pages;
                // Each index request carries a fixed marker in its user-agent header.
                QVERIFY(r.headers.value("user-agent").contains("Viruzezu3 Awesomium"));
            }
        }
        // At least one; the load count checked after the pause is what proves a single load.
        QVERIFY(pages >= 1);
        QTest::qWait(200);
        QCOMPARE(loads.size(), 1); // loaded once, however often the tabs switch

        // Data from the visitor, intact; mouse data only when it is numbers.
        const QString data =
            QString("{\"dom\":\"<p onclick='x'>\\\\ \"}") + QChar(0x2028) + QString::fromUtf8("ж");
        sendFromVisitor(visitor, data, {{"content", "cobrowse"}});
        // Data for another visitor must not reach this page.
        sendFromVisitor(newVisitor(), "{\"other\":1}", {{"content", "cobrowse"}});
        // A mouse body that is not numbers is dropped; the numeric one next goes through.
        sendFromVisitor(visitor, "alert(1)", {{"content", "mouse"}});
        sendFromVisitor(visitor, "10, 20", {{"content", "mouse"}});
        // window.cobrowseReceived, kept by the page served from the loopback server, lists the
        // calls the page got with their arguments.
        auto received = [&] {
            return QJsonDocument::fromJson(
                       js(web, "JSON.stringify(window.cobrowseReceived)").toString().toUtf8())
                .array();
        };
        // Two calls, the data and the mouse move; the other visitor's data and the non-numeric
        // mouse body are absent.
        QTRY_COMPARE_WITH_TIMEOUT(received().size(), 2, timeout);
        QCOMPARE(received().at(0).toObject().value("call").toString(), QStringLiteral("messageReceived"));
        QCOMPARE(received().at(0).toObject().value("args").toArray().at(0).toString(), data);
        QCOMPARE(received().at(1).toObject().value("call").toString(), QStringLiteral("moveMouse"));
        // The mouse position arrives as numbers, not as the body text.
        QCOMPARE(received().at(1).toObject().value("args").toArray(), (QJsonArray{10, 20}));
        // The stand-in's side saw the same.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                int recorded = 0;
                for (const LoopbackHttpServer::Request& r : http->requests)
                    recorded += r.path == "/desktop3/record";
                return recorded == 2;
            }(),
            timeout);

        // A changed address goes again; the buttons follow the page's state.
        visitor->setProperty("currentUrl", QStringLiteral("https://shop.example/a'b"));
        QCOMPARE(js(web, "qvDesktop.currentUrl").toString(), QStringLiteral("https://shop.example/a'b"));
        auto* follow = view->findChild<QPushButton*>("cmdFollow");
        auto* redirect = view->findChild<QPushButton*>("cmdRedirect");
        // Icons are compared as 16-pixel images, the default arrow against the checked one.
        const QImage followDefault = QIcon(":/Images/Cobrowse/arrow_default.png").pixmap(16).toImage();
        const QImage followChecked = QIcon(":/Images/Cobrowse/arrow_checked.png").pixmap(16).toImage();
        QCOMPARE(follow->icon().pixmap(16).toImage(), followDefault);
        QVERIFY(redirect->isEnabled());
        // Each click on Follow toggles its icon.
        QTest::mouseClick(follow, Qt::LeftButton);
        QCOMPARE(follow->icon().pixmap(16).toImage(), followChecked);
        QTest::mouseClick(follow, Qt::LeftButton);
        QCOMPARE(follow->icon().pixmap(16).toImage(), followDefault);

        // The page's redirect question; Yes goes back to the page, which tells the visitor and
        // the transcript.
        answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Yes)->click(); });
        QTest::mouseClick(redirect, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!redirect->isEnabled(), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!bodies(visitor->jid, "cobrowse").isEmpty(), timeout);
        // The visitor gets "redirect " followed by the current address as a cobrowse message.
        QCOMPARE(bodies(visitor->jid, "cobrowse").at(0), QStringLiteral("redirect https://shop.example/a'b"));
        QWebView* chat = transcript(tab.get());
        // And one info line in the chat transcript.
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(chat, "info").size(), 1, timeout);
    }

    // Where a page moves and how: only the service's own origin loads inside the view by link;
    // other hosts and ports go to the desktop browser, other schemes nowhere, and a page's own
    // script loads inside but without the bridge.
    void cobrowsingBridgeOnlyForTheServicesOrigin_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("inside");
        QTest::addColumn<bool>("toBrowser");
        QTest::newRow("link within the service's origin") << "service"
                                                          << "link" << true << false;
        QTest::newRow("link to another host") << "host"
                                              << "link" << false << true;
        QTest::newRow("link to another port") << "port"
                                              << "link" << false << true;
        QTest::newRow("link into a new window") << "host"
                                                << "new window" << false << true;
        QTest::newRow("link of another scheme") << "data"
                                                << "link" << false << false;
        QTest::newRow("the page's script moves to another host") << "host"
                                                                 << "script" << true << false;
    }

    void cobrowsingBridgeOnlyForTheServicesOrigin()
    {
        QFETCH(QString, where);
        QFETCH(QString, how);
        QFETCH(bool, inside);
        QFETCH(bool, toBrowser);
        // The same page on the service's origin and on two others: it tells whether it found
        // the bridge, tries it, and keeps what the console hands its own `qvDesktop`.
        LoopbackHttpServer::Route probe;
        probe.contentType = "text/html";
        probe.body = R"(<!DOCTYPE html><html><body><script>
            window.bridge = typeof qvDesktop;
            try { qvDesktop.sendMessage("normal", "from the probe", "true"); } catch (e) {}
            try { qvDesktop.pushInformation("from the probe"); } catch (e) {}
            if (window.bridge === "undefined")
                window.qvDesktop = {};
            qvDesktop.messageReceived = function (data) { window.leaked = atob(data); };
            </script></body></html>)";
        LoopbackHttpServer otherHost, otherPort;
        QVERIFY(otherHost.start(QHostAddress(QStringLiteral("127.0.0.2"))));
        QVERIFY(otherPort.start());
        for (LoopbackHttpServer* server : {http.get(), &otherHost, &otherPort})
            server->setRoute("/desktop3/probe.html", probe);
        const QString path = QStringLiteral("/desktop3/probe.html");
        // The service's own URL, the other host, the other port, or a data: page.
        const QString target =
            where == "service" ? http->url(path)
            : where == "host"  ? QStringLiteral("http://127.0.0.2:%1%2").arg(otherHost.serverPort()).arg(path)
            : where == "port"  ? otherPort.url(path)
                               : QStringLiteral("data:text/html,<p>elsewhere</p>");
        // Collects data: addresses handed out; it must stay empty.
        UrlSink otherSchemes{{QStringLiteral("data")}};

        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        // The view makes its form, and the page's web view in it, once the operator opens it.
        tab->findChild<QTabWidget*>("tabDetails")->setCurrentIndex(1);
        QWebView* web =
            tab->findChild<CobrowseView*>("Cobrowse")->findChild<QWebView*>(QStringLiteral("web"));
        QVERIFY(web);
        QTRY_VERIFY_WITH_TIMEOUT(js(web, "typeof qvDesktop.properties").toString() == "function" &&
                                     js(web, "qvDesktop.vid").toString() == visitor->vid(),
                                 timeout);
        browser.urls.clear();
        QSignalSpy loads(web, &QWebView::loadFinished);
        // The page's clock, so that the sentinel's click is not within the second of the first.
        qint64 now = 1000000;
        CobrowseObject::setClock([&now] { return now; });
        const auto restore = qScopeGuard([] { CobrowseObject::setClock(nullptr); });
        // Clicked by the operator's hand: a link in the page, over everything else.
        const auto click = [web](const QString& address, bool newWindow) {
            js(web, "var a = document.createElement('a'); a.href = '" + address + "';" +
                        (newWindow ? "a.target = '_blank';" : "") +
                        "a.textContent = 'elsewhere'; a.style.cssText = 'position: fixed; left: 0; top: 0;"
                        " width: 200px; height: 60px; display: block; z-index: 99999; background: white';"
                        "document.body.appendChild(a);");
            QTest::mouseClick(web, Qt::LeftButton, Qt::NoModifier, QPoint(40, 30));
        };
        // The script row moves the page itself; the others click a link.
        if (how == "script")
            js(web, "location.href = '" + target + "'");
        else
            click(target, how == "new window");

        if (!inside) {
            // The other host, other port and new-window rows hand the target to the desktop
            // browser.
            if (toBrowser)
                QTRY_COMPARE_WITH_TIMEOUT(browser.urls, QList<QUrl>{QUrl(target)}, timeout);
            // A link clicked after it is handled after it.
            const QUrl sentinel(QStringLiteral("http://127.0.0.3:1/sentinel"));
            // From 1000000 to 1002000 ms.
            now += 2000;
            click(sentinel.toString(), false);
            QTRY_VERIFY_WITH_TIMEOUT(browser.urls.contains(sentinel), timeout);
            // The data: row hands nothing to the browser, so only the sentinel is there.
            QCOMPARE(browser.urls.size(), toBrowser ? 2 : 1);
            QVERIFY(otherSchemes.urls.isEmpty());
            // No load, still on the index page, and no request reached either other server.
            QCOMPARE(loads.size(), 0);
            QCOMPARE(web->url().path(), QStringLiteral("/desktop3/index.html"));
            QVERIFY(otherHost.requests.isEmpty() && otherPort.requests.isEmpty());
            return;
        }
        // Inside rows load the target in the view.
        QTRY_VERIFY_WITH_TIMEOUT(!loads.isEmpty() && web->url() == QUrl(target), timeout);
        QTRY_VERIFY_WITH_TIMEOUT(!js(web, "window.bridge").isNull(), timeout);
        // Only the service's origin gets the bridge, even among pages shown inside the view.
        const bool bridged = where == "service";
        QCOMPARE(js(web, "window.bridge").toString(),
                 bridged ? QStringLiteral("object") : QStringLiteral("undefined"));
        QVERIFY(browser.urls.isEmpty());
        // The statements and the visitor's co-browsing data reach the service's page only.
        sendFromVisitor(visitor, "co-browsing data", {{"content", "cobrowse"}});
        // A normal message after the cobrowse data: once it shows, the data has been handled.
        sendFromVisitor(visitor, "sentinel");
        QWebView* chat = transcript(tab.get());
        QTRY_COMPARE_WITH_TIMEOUT(linesOf(chat, "text").size(), 1, timeout);
        // Only a bridged page receives the visitor's data, decoded from base64 by the probe.
        QCOMPARE(js(web, "String(window.leaked)").toString(),
                 bridged ? QStringLiteral("co-browsing data") : QStringLiteral("undefined"));
        QCOMPARE(js(web, "String(qvDesktop.vid)").toString(),
                 bridged ? visitor->vid() : QStringLiteral("undefined"));
        // What the page tried through the bridge: a message to the visitor as the operator, a
        // line in the transcript. Whatever was sent before the sentinel has arrived with it.
        emit Core::network()->sendMessage(visitor->jid, "sentinel", "normal", true, false);
        // Once this sentinel is recorded, any message the probe sent earlier has been too.
        QTRY_VERIFY_WITH_TIMEOUT(bodies(visitor->jid, "normal").contains("sentinel"), timeout);
        QCOMPARE(bodies(visitor->jid, "normal").contains("from the probe"), bridged);
        // The probe's info line reached the transcript only when bridged.
        QCOMPARE(linesOf(chat, "info").size(), bridged ? 1 : 0);
    }

    // A page enumerating the bridge, calling every function with odd arguments and overwriting
    // every other member, twice across a navigation, leaves the bridge with only the expected
    // callables, its name intact and its signals working.
    void aPageCannotFreeRenameOrMisuseTheBridge()
    {
        // A page that takes every member it finds on the bridge and calls it many times with
        // odd arguments, or writes it, then starts its document again and does it once more.
        LoopbackHttpServer frontEnd;
        LoopbackHttpServer::Route hostile;
        hostile.contentType = "text/html";
        hostile.body = R"(<!DOCTYPE html><html><body><script>
            function hammer() {
                var names = [], calls = 0;
                for (var k in qvDesktop)
                    names.push(k);
                var odd = [undefined, null, 0, -1, 1e308, "", "true", {}, [], function () {},
                           new Array(3000).join("y"), "x"];
                for (var n = 0; n < names.length; ++n) {
                    var member;
                    try { member = qvDesktop[names[n]]; } catch (e) { continue; }
                    if (typeof member === "function") {
                        for (var i = 0; i < 25; ++i, ++calls) {
                            try { member.apply(qvDesktop, odd.slice(i % odd.length, i % odd.length + 4)); }
                            catch (e) {}
                        }
                    } else {
                        try { qvDesktop[names[n]] = "renamed"; } catch (e) {}
                    }
                }
                return { names: names, calls: calls };
            }
            if (location.search.indexOf("again=1") < 0) {
                window.first = JSON.stringify(hammer());
                location.href = location.pathname + "?again=1";
            } else {
                window.second = JSON.stringify(hammer());
            }
            </script></body></html>)";
        // The front end is this server for this test only, through startCobrowsing.
        frontEnd.setRoute("/desktop3/index.html", hostile);
        QVERIFY(frontEnd.start());
        // Every dialog the page's calls raise is rejected.
        ModalAnswerer questions([](QDialog* dialog) { dialog->reject(); });
        Visitor* visitor = newVisitor();
        auto cobrowsing = startCobrowsing(visitor, frontEnd.baseUrl());
        CobrowseView& view = cobrowsing->view;
        view.show();
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        // The second round ran, in the document after the navigation.
        QTRY_VERIFY_WITH_TIMEOUT(!js(web, "window.second").isNull(), timeout);
        // The bridge still gives the visitor id after both rounds.
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "String(qvDesktop.vid)").toString(), visitor->vid(), timeout);
        const QJsonObject second =
            QJsonDocument::fromJson(js(web, "window.second").toString().toUtf8()).object();
        // The second round did call something.
        QVERIFY(second.value("calls").toInt() > 0);
        // What the page can call: the design's invokables and QObject's own, nothing else.
        // The engine lists methods by signature ("deleteLater()").
        QStringList callable;
        // Each enumerated name that is a function; since the engine names methods by signature,
        // "deleteLater()" becomes "deleteLater".
        for (const QJsonValue& name : second.value("names").toArray()) {
            const QString member = name.toString();
            if (js(web, "typeof qvDesktop['" + member + "']").toString() == "function")
                callable << member.section('(', 0, 0);
        }
        // Overloads appear under several signatures, so duplicates are removed before sorting.
        callable.removeDuplicates();
        callable.sort();
        QCOMPARE(callable,
                 (QStringList{"confirmRedirect", "deleteLater", "destroyed", "loadStyleSheet",
                              "objectNameChanged", "pushInformation", "sendMessage", "stateChanged"}));
        // The page's writes did not rename the bridge object.
        QVERIFY(js(web, "String(qvDesktop.objectName)").toString() != "renamed");
        // The bridge still works for the page, and the page still gets the statements.
        auto* follow = view.findChild<QPushButton*>("cmdFollow");
        const QImage followChecked = QIcon(":/Images/Cobrowse/arrow_checked.png").pixmap(16).toImage();
        const QImage followDefault = QIcon(":/Images/Cobrowse/arrow_default.png").pixmap(16).toImage();
        // stateChanged with "false" first leaves the default Follow icon; with "true" first it
        // shows the checked one.
        js(web, "qvDesktop.stateChanged('false', 'false', 'false')");
        QCOMPARE(follow->icon().pixmap(16).toImage(), followDefault);
        js(web, "qvDesktop.stateChanged('true', 'false', 'false')");
        QCOMPARE(follow->icon().pixmap(16).toImage(), followChecked);
        visitor->setProperty("currentUrl", QStringLiteral("https://shop.example/after"));
        QCOMPARE(js(web, "qvDesktop.currentUrl").toString(), QStringLiteral("https://shop.example/after"));
        view.stop();
    }

    // A page asking for a redirect a thousand times at once gets one question; the next comes only
    // after that one is answered.
    void oneRedirectQuestionAtATime()
    {
        // The page asks a thousand times at once; the operator gets one question, and the
        // next one only once that is answered.
        LoopbackHttpServer frontEnd;
        LoopbackHttpServer::Route asking;
        asking.contentType = "text/html";
        // The page counts every redirectResult call it gets.
        asking.body = R"(<!DOCTYPE html><html><body><script>
            window.results = [];
            qvDesktop.redirectResult = function (ok) { window.results.push(ok); };
            for (var i = 0; i < 1000; ++i)
                qvDesktop.confirmRedirect();
            </script></body></html>)";
        frontEnd.setRoute("/desktop3/index.html", asking);
        QVERIFY(frontEnd.start());
        ModalAnswerer questions([](QDialog* dialog) { dialog->reject(); });
        Visitor* visitor = newVisitor();
        auto cobrowsing = startCobrowsing(visitor, frontEnd.baseUrl());
        CobrowseView& view = cobrowsing->view;
        view.show();
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        // One result: the other 999 calls raised no question of their own.
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "window.results.length").toInt(), 1, timeout);
        js(web, "qvDesktop.confirmRedirect()");
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "window.results.length").toInt(), 2, timeout);
        QCOMPARE(questions.answered(), 2);
        // Each rejected question answers the page with false.
        QCOMPARE(js(web, "JSON.stringify(window.results)").toString(), QStringLiteral("[false,false]"));
        view.stop();
    }

    // Information lines from the page are limited per minute and in length, with one log line a
    // minute about the dropped ones.
    void informationLinesFromThePageAreBounded()
    {
        // The page adds lines to the transcript without end; so many a minute reach it, each
        // cut to its length, and the rest are dropped with one log line a minute.
        qint64 now = 5000;
        CobrowseObject::setClock([&now] { return now; });
        const auto restore = qScopeGuard([] { CobrowseObject::setClock(nullptr); });
        Visitor* visitor = newVisitor();
        auto cobrowsing = startCobrowsing(visitor, http->baseUrl());
        CobrowseView& view = cobrowsing->view;
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        QTRY_VERIFY_WITH_TIMEOUT(js(web, "typeof qvDesktop.properties").toString() == "function", timeout);
        // Spies on the view's pushInformation signal: the lines the view passes on.
        QSignalSpy lines(&view, &CobrowseView::pushInformation);
        // Captures log output without printing it, so the dropped-lines message can be counted.
        DebugCapture capture(DebugCapture::Quiet);
        // new Array(2001).join('i') is 2000 characters; 5000 calls alternate this long line (even
        // i) with "short i" (odd i).
        const QString flood = QStringLiteral(
            "var line = new Array(2001).join('i');"
            "for (var i = 0; i < 5000; ++i) qvDesktop.pushInformation(i % 2 ? 'short ' + i : line);");
        auto dropped = [] {
            int count = 0;
            for (const DebugCapture::Entry& entry : DebugCapture::entries())
                count += entry.text.contains(QLatin1String("information lines a minute"));
            return count;
        };
        const int perMinute = CobrowseObject::informationLinesPerMinute;
        js(web, flood);
        // Counted right after the script returns: the calls reach the view synchronously.
        QCOMPARE(lines.size(), perMinute);
        QCOMPARE(dropped(), 1);
        const QString first = lines.at(0).at(0).toString();
        // The first, long line is cut to informationLineLength, ending in the ellipsis character
        // U+2026.
        QCOMPARE(first.size(), CobrowseObject::informationLineLength);
        QVERIFY(first.startsWith(QStringLiteral("iiii")));
        QCOMPARE(first.back(), QChar(0x2026));
        // The second call, i = 1, passes unchanged.
        QCOMPARE(lines.at(1).at(0).toString(), QStringLiteral("short 1"));
        // Still within the minute: nothing more.
        now += 59000;
        js(web, "qvDesktop.pushInformation('late')");
        QCOMPARE(lines.size(), perMinute);
        QCOMPARE(dropped(), 1);
        // The next minute: as many again, and one more log line.
        now += 1000;
        js(web, flood);
        QCOMPARE(lines.size(), 2 * perMinute);
        QCOMPARE(dropped(), 2);
        view.stop();
    }

    // With a certificate authority that this process trusts or not.
    void secureCobrowsingPage_data()
    {
        QTest::addColumn<bool>("trusted");
        QTest::newRow("authority not trusted: no page") << false;
        QTest::newRow("authority trusted") << true;
    }

    void secureCobrowsingPage()
    {
        QFETCH(bool, trusted);
        QTemporaryDir dir;
        // A certificate authority in a temporary directory, issuing a certificate for localhost
        // named "web".
        TestAuthority authority(dir.path(), QStringLiteral("Chat Test CA"));
        QVERIFY2(authority.isValid(), qPrintable(authority.errorString()));
        QVERIFY(authority.issue(QStringLiteral("localhost"), QStringLiteral("web")));
        LoopbackHttpServer secure;
        secure.setCertificate(authority.certificate("web"), authority.key("web"));
        QVERIFY(secure.start());
        // Trusted only in the second row, and only in this process.
        if (trusted)
            authority.trustInThisProcess();
        Visitor* visitor = newVisitor();
        // The visitor is on https, so the page is asked for over https from the secure server.
        visitor->currentUrl = QStringLiteral("https://shop.example/basket");
        // Given as http; the scheme used follows the visitor's https address, as pageAddresses
        // shows.
        auto cobrowsing =
            startCobrowsing(visitor, QStringLiteral("http://localhost:%1").arg(secure.serverPort()));
        CobrowseView& view = cobrowsing->view;
        QSignalSpy& loads = cobrowsing->loads;
        QVERIFY(loads.wait(timeout));
        // The first load's ok flag is true exactly when the authority is trusted.
        QCOMPARE(loads.at(0).at(0).toBool(), trusted);
        if (!trusted) {
            // The page was never shown and got no statement.
            QVERIFY(js(view.findChild<QWebView*>(QStringLiteral("web")), "typeof qvDesktop.properties")
                        .toString() != "function");
            QVERIFY(
                js(view.findChild<QWebView*>(QStringLiteral("web")), "qvDesktop.vid").isNull() ||
                js(view.findChild<QWebView*>(QStringLiteral("web")), "qvDesktop.vid").toString().isEmpty());
            return;
        }
        QTRY_COMPARE_WITH_TIMEOUT(
            js(view.findChild<QWebView*>(QStringLiteral("web")), "qvDesktop.vid").toString(), visitor->vid(),
            timeout);
        QVERIFY(!secure.requests.isEmpty());
        // The first request to the secure server is for the index page.
        QCOMPARE(secure.requests.at(0).path, QByteArray("/desktop3/index.html"));
        view.stop();
    }

    // The front end named as a server elsewhere (this machine's own name, which resolves to
    // loopback), given with either scheme: every visitor, on a secure site, a plain one or
    // none known, gets the https page, which acts as the operator.
    void cobrowsingPageOfAFrontEndElsewhere_data()
    {
        // Rows combine the front end's configured scheme with the visitor's address: https, http
        // or none.
        QTest::addColumn<QString>("scheme"); // of the front end's address as configured
        QTest::addColumn<QString>("currentUrl");
        QTest::newRow("visitor on https") << "https"
                                          << "https://shop.example/";
        QTest::newRow("visitor on https, front end given as http") << "http"
                                                                   << "https://shop.example/";
        QTest::newRow("visitor on http") << "http"
                                         << "http://shop.example/";
        QTest::newRow("visitor on http, front end given as https") << "https"
                                                                   << "http://shop.example/";
        QTest::newRow("visitor without an address") << "http"
                                                    << "";
    }

    void cobrowsingPageOfAFrontEndElsewhere()
    {
        QFETCH(QString, scheme);
        QFETCH(QString, currentUrl);
        ServerElsewhere elsewhere;
        // The test needs the machine's name to resolve to loopback alone and is skipped otherwise.
        if (elsewhere.machine.isNull())
            QSKIP("this machine's name does not resolve to loopback alone");
        QVERIFY2(elsewhere.prepare(), qPrintable(elsewhere.errorString()));
        const MachineName& machine = elsewhere.machine;
        LoopbackHttpServer& frontEnd = elsewhere.server;
        // A page that, as soon as it finds the bridge, speaks to the visitor and asks for a
        // redirect.
        LoopbackHttpServer::Route speaking;
        speaking.contentType = "text/html";
        // The page uses the bridge at once: takes data, sends a message, asks for a redirect and
        // reports its state.
        speaking.body = R"(<!DOCTYPE html><html><body><script>
            window.bridge = typeof qvDesktop;
            qvDesktop.messageReceived = function (data) { window.received = atob(data); };
            qvDesktop.sendMessage("normal", "from the page", "true");
            qvDesktop.confirmRedirect();
            qvDesktop.stateChanged("false", "false", "true");
            </script></body></html>)";
        frontEnd.setRoute("/desktop3/index.html", speaking);
        QVERIFY(frontEnd.start(machine.address));
        // The redirect question is rejected.
        ModalAnswerer questions([](QDialog* dialog) { dialog->reject(); });
        Visitor* visitor = newVisitor();
        visitor->currentUrl = currentUrl;
        auto cobrowsing = startCobrowsing(
            visitor, QStringLiteral("%1://%2:%3").arg(scheme, machine.name).arg(frontEnd.serverPort()));
        CobrowseView& view = cobrowsing->view;
        QSignalSpy& loads = cobrowsing->loads;
        view.resize(800, 500);
        view.show();
        const QUrl requested =
            view.findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame()->requestedUrl();
        // https in every row, whatever scheme was configured and whatever the visitor's address.
        QCOMPARE(requested.scheme(), QStringLiteral("https"));
        QCOMPARE(requested.host(), machine.name);
        QVERIFY(loads.wait(timeout));
        // The https load succeeded.
        QVERIFY(loads.at(0).at(0).toBool());
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        // The bridge was there when the page's script ran.
        QCOMPARE(js(web, "window.bridge").toString(), QStringLiteral("object"));
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "String(qvDesktop.vid)").toString(), visitor->vid(), timeout);
        sendFromVisitor(visitor, "co-browsing data", {{"content", "cobrowse"}});
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "String(window.received)").toString(),
                                  QStringLiteral("co-browsing data"), timeout);
        // The page spoke to the visitor as the operator and asked the question.
        QTRY_COMPARE_WITH_TIMEOUT(questions.answered(), 1, timeout);
        QTRY_VERIFY_WITH_TIMEOUT(bodies(visitor->jid, "normal").contains("from the page"), timeout);
        // Redirect stays enabled after the rejected question.
        QVERIFY(view.findChild<QPushButton*>("cmdRedirect")->isEnabled());
        view.stop();
    }

    // A visitor on a plain http site, the front end elsewhere: the https page shows the site
    // in a frame of its own, while the page itself loads nothing over plain http.
    void plainSiteInsideTheSecurePage()
    {
        ServerElsewhere elsewhere;
        if (elsewhere.machine.isNull())
            QSKIP("this machine's name does not resolve to loopback alone");
        QVERIFY2(elsewhere.prepare(), qPrintable(elsewhere.errorString()));
        const MachineName& machine = elsewhere.machine;
        LoopbackHttpServer& frontEnd = elsewhere.server;
        LoopbackHttpServer site; // the visitor's site, and whoever answers on plain http
        LoopbackHttpServer::Route sitePage;
        sitePage.contentType = "text/html";
        // The site page records whether it has a bridge of its own or through its parent frame.
        sitePage.body = R"(<!DOCTYPE html><html><body><p id="shop">the visitor's shop</p><script>
            window.bridge = typeof qvDesktop;
            try { window.parentBridge = typeof parent.qvDesktop; } catch (e) { window.parentBridge = "denied"; }
            </script></body></html>)";
        site.setRoute("/shop.html", sitePage);
        LoopbackHttpServer::Route script;
        // A plain-http script the secure page tries to include.
        script.contentType = "application/javascript";
        script.body = "window.plainScript = true;";
        site.setRoute("/main.js", script);
        QVERIFY(site.start());
        LoopbackHttpServer::Route framing;
        framing.contentType = "text/html";
        // The secure page frames the site, includes the site's script and makes a plain-http
        // request to it.
        framing.body = QStringLiteral(R"(<!DOCTYPE html><html><body>
            <iframe id="visitor" src="%1"></iframe>
            <script src="%2"></script>
            <script>
            qvDesktop.messageReceived = function (data) { window.received = atob(data); };
            var request = new XMLHttpRequest();
            request.onloadend = function () { window.plainRequest = request.status; };
            request.open("GET", "%3", true);
            request.send();
            </script></body></html>)")
                           .arg(site.url("/shop.html"), site.url("/main.js"), site.url("/data"))
                           .toUtf8();
        frontEnd.setRoute("/desktop3/index.html", framing);
        QVERIFY(frontEnd.start(machine.address));
        Visitor* visitor = newVisitor();
        visitor->currentUrl = QStringLiteral("http://shop.example/basket");
        auto cobrowsing = startCobrowsing(
            visitor, QStringLiteral("https://%1:%2").arg(machine.name).arg(frontEnd.serverPort()));
        CobrowseView& view = cobrowsing->view;
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        // The page itself is https.
        QCOMPARE(web->page()->mainFrame()->requestedUrl().scheme(), QStringLiteral("https"));
        QVERIFY(cobrowsing->loads.wait(timeout));
        // onloadend runs whether the request succeeds or not, so the wait ends once it has
        // settled.
        QTRY_VERIFY_WITH_TIMEOUT(!js(web, "window.plainRequest").isNull(), timeout);
        // One child frame: the visitor's site.
        QTRY_COMPARE_WITH_TIMEOUT(web->page()->mainFrame()->childFrames().size(), 1, timeout);
        QWebFrame* frame = web->page()->mainFrame()->childFrames().at(0);
        QTRY_COMPARE_WITH_TIMEOUT(frame->findFirstElement("#shop").toPlainText(),
                                  QStringLiteral("the visitor's shop"), timeout);
        // The site's frame has no bridge, of its own or through the page.
        QCOMPARE(frame->evaluateJavaScript("window.bridge").toString(), QStringLiteral("undefined"));
        // The frame cannot reach the page's bridge either; "denied" or "undefined" both pass.
        QVERIFY(frame->evaluateJavaScript("window.parentBridge").toString() != "object");
        // The page's own script and request over plain http never left.
        QCOMPARE(js(web, "String(window.plainScript)").toString(), QStringLiteral("undefined"));
        // A status of 0: the request got no answer.
        QCOMPARE(js(web, "window.plainRequest").toInt(), 0);
        QList<QByteArray> asked;
        for (const LoopbackHttpServer::Request& r : site.requests)
            asked << r.path;
        // The only request the site received was for the framed page.
        QCOMPARE(asked, QList<QByteArray>{"/shop.html"});
        // The page has the bridge and the visitor's data.
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "String(qvDesktop.vid)").toString(), visitor->vid(), timeout);
        sendFromVisitor(visitor, "co-browsing data", {{"content", "cobrowse"}});
        QTRY_COMPARE_WITH_TIMEOUT(js(web, "String(window.received)").toString(),
                                  QStringLiteral("co-browsing data"), timeout);
        view.stop();
    }

    // With the front end on this machine, as initTestCase sets it, an http visitor gets an http
    // page and Redirect is enabled.
    void plainPageForAFrontEndOnThisMachine()
    {
        Visitor* visitor = newVisitor();
        visitor->currentUrl = QStringLiteral("http://shop.example/");
        CobrowseView view;
        view.show();
        // Shown before the visitor is set, unlike the other views.
        view.setVisitor(visitor);
        QCOMPARE(
            view.findChild<QWebView*>(QStringLiteral("web"))->page()->mainFrame()->requestedUrl().scheme(),
            QStringLiteral("http"));
        QVERIFY(view.findChild<QPushButton*>("cmdRedirect")->isEnabled());
        view.stop();
    }

    void noBridgeForAPageWithACertificateError()
    {
        // Something lets the page's request go on despite the error (here the test): the
        // page shows, but unverified it gets neither the bridge nor the visitor's data.
        ServerElsewhere elsewhere;
        if (elsewhere.machine.isNull())
            QSKIP("this machine's name does not resolve to loopback alone");
        // Prepared with false; the handler below counts the certificate errors the page's load
        // then raises and lets the load go on.
        QVERIFY2(elsewhere.prepare(false), qPrintable(elsewhere.errorString()));
        const MachineName& machine = elsewhere.machine;
        LoopbackHttpServer& frontEnd = elsewhere.server;
        QVERIFY(frontEnd.start(machine.address));
        Visitor* visitor = newVisitor();
        visitor->currentUrl = QStringLiteral("https://shop.example/");
        auto cobrowsing = startCobrowsing(
            visitor, QStringLiteral("https://%1:%2").arg(machine.name).arg(frontEnd.serverPort()));
        CobrowseView& view = cobrowsing->view;
        QSignalSpy& loads = cobrowsing->loads;
        int errors = 0;
        // Every certificate error is counted and ignored, so the page still loads.
        connect(view.findChild<QWebView*>(QStringLiteral("web"))->page()->networkAccessManager(),
                &QNetworkAccessManager::sslErrors, this,
                [&errors](QNetworkReply* reply, const QList<QSslError>&) {
                    ++errors;
                    reply->ignoreSslErrors();
                });
        QVERIFY(loads.wait(timeout));
        QVERIFY(loads.at(0).at(0).toBool());
        // The load did raise at least one certificate error.
        QVERIFY(errors > 0);
        QWebView* web = view.findChild<QWebView*>(QStringLiteral("web"));
        QCOMPARE(web->url().path(), QStringLiteral("/desktop3/index.html"));
        // No bridge in the loaded page.
        QCOMPARE(js(web, "typeof qvDesktop").toString(), QStringLiteral("undefined"));
        sendFromVisitor(visitor, "co-browsing data", {{"content", "cobrowse"}});
        // Once this sentinel is recorded, the cobrowse data sent before it has been handled.
        emit Core::network()->sendMessage(visitor->jid, "sentinel", "normal", true, false);
        QTRY_VERIFY_WITH_TIMEOUT(bodies(visitor->jid, "normal").contains("sentinel"), timeout);
        QCOMPARE(js(web, "typeof qvDesktop").toString(), QStringLiteral("undefined"));
        // The page got no call at all.
        QVERIFY(js(web, "JSON.stringify(window.cobrowseReceived)").toString() == "[]");
        view.stop();
    }

    // The transcript document is replaced by one that never signals readiness; live lines and
    // messages still go through the pane, and closing the tab with lines pending is expected to
    // pass.
    void aPageThatNeverGetsReady()
    {
        // A page that never says it is ready: live lines still go out, nothing breaks.
        Visitor* visitor = newVisitor();
        auto tab = openTab(visitor);
        QWebView* web = transcript(tab.get());
        QTRY_VERIFY_WITH_TIMEOUT(ready(web), timeout);
        // Markup with no data-ready attribute and no transcript element.
        web->setHtml("<html><body>silent</body></html>");
        emit Core::visitors()->pushInformation(visitor->id, QStringLiteral("queued"));
        sendFromVisitor(visitor, "still works");
        // The pane has had the message.
        QTRY_VERIFY_WITH_TIMEOUT(
            std::any_of(Log::items()->cbegin(), Log::items()->cend(),
                        [](const LogItem* item) {
                            return item->text == QLatin1String("ChatControl::messageReceived(still works)");
                        }),
            timeout);
        // Closes the tab while its page was never ready.
        tab.reset();
    }
};

// Runs the private slots in declaration order, initTestCase first and cleanupTestCase last, each
// _data slot giving its test's rows.
QTEST_MAIN(TestChat)
#include "tst_chat.moc"
