// Chat tabs that the console opens by itself, in the main window on a real session: the
// network service signed in to the stand-in of the chat service on loopback, the visitors'
// messages, previews and files sent by the stand-in, the transcript read back from its page
// in the real web engine and what the console sent read back on the stand-in's side.

#include "Base/AppPaths.h"
#include "Base/Diagnostics.h"
#include "Base/Settings.h"
#include "Base/TypingLogLimit.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/OperatorHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/MessageEditor.h"
#include "Desktop/Chat/RedirectWindow.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Console.h"
#include "Network/Network.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"
#include "frame/FrameTestSupport.h"
#include "support/ConsoleSession.h"
#include "support/ModalDialogs.h"
#include "support/NotificationsStandIn.h"
#include "support/PrivateBus.h"
#include "support/RoundTrips.h"
#include "support/TestFiles.h"
#include "tools/standin/LoopbackHttpServer.h"
#include "tools/standin/ServiceScenario.h"

#include <QDialogButtonBox>
#include <QDomElement>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

using namespace FrameTest;

namespace {
const QString login = QStringLiteral("tabs-op");
const QString password = QStringLiteral("Pw-tabs-6Qe!");
const int timeout = 20000;
} // namespace

class TestFrameChats : public QObject
{
    Q_OBJECT

    InterfaceSession session;
    MainWindow* window = nullptr; // the session's
    NotificationsStandIn notifications;
    LoopbackHttpServer files; // the service's file server

    ServiceScenario& service() const { return session.scenario(); }
    QString domain() const { return session.standIn().domain(); }
    QString address(const QString& vid) const { return vid + QStringLiteral("@visitor.") + domain(); }

    // A visitor's chat message or typing preview as the service sends it: no visitor record.
    void visitorSends(const QString& vid, const QString& body, const QString& content = QString())
    {
        QMap<QString, QString> attributes{{QStringLiteral("time"), service().serverTime()}};
        if (!content.isEmpty())
            attributes.insert(QStringLiteral("content"), content);
        QVERIFY(service().sendMessage(address(vid) + QStringLiteral("/web"), body, attributes));
    }
    // A visitor's chat message with the id the service gave it (its histories name it so).
    void visitorSendsAs(const QString& vid, const QString& id, const QString& body)
    {
        QVERIFY(service().sendXml(
            QStringLiteral("<message xmlns='jabber:client' from='%1/web' to='%2' type='chat' id='%3' "
                           "time='%4'><body>%5</body></message>")
                .arg(address(vid), service().clientJid, id, service().serverTime(), body.toHtmlEscaped())));
    }
    // The same message as the visitor's history holds it.
    ServiceScenario::HistoryItem historyItem(const QString& vid, const QString& id, const QString& body) const
    {
        ServiceScenario::HistoryItem item;
        item.from = address(vid) + QStringLiteral("/web");
        item.to = login + QLatin1Char('@') + domain();
        item.content = QStringLiteral("normal");
        item.time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        item.mid = id;
        item.body = body;
        return item;
    }

    // The history answer to the tab's request, sent by the test (the service leaves it
    // unanswered): the items in the service's form.
    void answerHistory(const QString& vid, const QList<ServiceScenario::HistoryItem>& items)
    {
        QDomElement request;
        for (const QDomElement& iq : service().queries(QStringLiteral("consultant:history"))) {
            if (iq.firstChildElement(QStringLiteral("query")).attribute(QStringLiteral("jid")) == vid)
                request = iq;
        }
        QVERIFY(!request.isNull());
        QString xml;
        for (const ServiceScenario::HistoryItem& item : items)
            xml += QStringLiteral("<message content='%1' type='chat' from='%2' to='%3' time='%4'>"
                                  "<body mid='%5'>%6</body></message>")
                       .arg(item.content, item.from, item.to, item.time, item.mid, item.body.toHtmlEscaped());
        const QString to = request.attribute(QStringLiteral("to"));
        QVERIFY(service().sendXml(
            QStringLiteral("<iq xmlns='jabber:client' type='result' id='%1' from='%2' to='%3'>"
                           "<query xmlns='consultant:history'>%4</query></iq>")
                .arg(request.attribute(QStringLiteral("id")), to.isEmpty() ? domain() : to,
                     service().clientJid, xml)));
    }

    VisitorChatView* tab(const QString& vid) const
    {
        return qobject_cast<VisitorChatView*>(tabPage(window, vid));
    }
    // The tab selected, as the operator's click selects it: its page is built when shown.
    VisitorChatView* opened(const QString& vid) const
    {
        emit Core::ui()->activateTab(vid);
        return tab(vid);
    }
    // The transcript's view, null while the page is not built.
    static QWebView* transcript(VisitorChatView* page)
    {
        auto* pane = page->findChild<ChatControl*>(QStringLiteral("chat"));
        return pane ? pane->findChild<QWebView*>(QStringLiteral("web")) : nullptr;
    }
    // The transcript's lines of one kind ("text", "info", "file", ...): their texts.
    static QStringList lines(VisitorChatView* page, const QString& kind)
    {
        if (!transcript(page))
            return {};
        const QString script =
            QStringLiteral(
                "JSON.stringify(Array.prototype.map.call(document.querySelectorAll("
                "'#transcript [data-kind=\"%1\"] .text'), function (t) { return t.textContent; }))")
                .arg(kind);
        QStringList texts;
        const QJsonArray all =
            QJsonDocument::fromJson(
                transcript(page)->page()->mainFrame()->evaluateJavaScript(script).toString().toUtf8())
                .array();
        for (const QJsonValue& text : all)
            texts << text.toString();
        return texts;
    }
    // A later message of the visitor, once its tab shows it: whatever the tab had under way
    // before has shown by then.
    void laterMessageShown(const QString& vid)
    {
        const QString later = QStringLiteral("a later line");
        visitorSendsAs(vid, QStringLiteral("later-") + vid, later);
        QTRY_VERIFY_WITH_TIMEOUT(lines(tab(vid), QStringLiteral("text")).contains(later), timeout);
    }
    // The bodies of the console's messages to one bare address.
    QStringList bodiesTo(const QString& to) const { return messageBodies(service(), to); }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        initConsoleResources();
        Settings::enableSounds.setValue(false);
        // Notified whether or not the window is the active one.
        Settings::alwaysShowNotifications.setValue(true);
        QVERIFY(notifications.start());
        QVERIFY(files.start());
        QVERIFY(
            session.start({{login, password, QStringLiteral("Tabs Operator")},
                           {QStringLiteral("bob"), QStringLiteral("Pw-bob-2Wd!"), QStringLiteral("Bob")}}));
        window = session.show(new MainWindow(nullptr, true, nullptr));
        QVERIFY(session.signIn(login));
        Core::operators()->update();
        QTRY_VERIFY_WITH_TIMEOUT(Core::operators()->items() && Core::operators()->items()->size() == 2,
                                 timeout);
        // Read where each address is parsed: set once the session has been prepared.
        qputenv("VANTORELL_DATA_FILES", files.baseUrl().toUtf8());
    }

    void cleanupTestCase()
    {
        session.closeWindow();
        session.stop();
        notifications.stop();
    }

    // A tab opened for a visitor that the store does not hold sends to the visitor's own
    // address, taken from the notice that opened it; a tab without any address sends
    // nothing and says so in its transcript.
    void repliesGoToTheVisitor_data()
    {
        QTest::addColumn<QString>("openedBy");
        QTest::addColumn<bool>("addressKnown");
        QTest::newRow("a message") << "message" << true;
        QTest::newRow("a typing preview") << "typing" << true;
        QTest::newRow("a phone call") << "call" << false;
    }
    void repliesGoToTheVisitor()
    {
        QFETCH(QString, openedBy);
        QFETCH(bool, addressKnown);
        const QString vid = QStringLiteral("ghost-") + openedBy;
        // Online for the service, which sends no record of it (none newer than any revision):
        // the store knows the visitor from the notice alone, and the polls keep its chat open
        // for the redirect.
        ServiceScenario::Visitor listed;
        listed.elements = {{QStringLiteral("jid"), address(vid)}};
        listed.revision = 0;
        service().visitors.append(listed);
        const auto unlisted = qScopeGuard([this] { service().visitors.removeLast(); });
        if (openedBy == QLatin1String("message"))
            visitorSends(vid, QStringLiteral("anyone there?"));
        else if (openedBy == QLatin1String("typing"))
            visitorSends(vid, QStringLiteral("anyone th"), QStringLiteral("partial"));
        else
            emit Core::ui()->openVisitorTabByCall(vid, QStringLiteral("+7 900 000-00-07"));
        QTRY_VERIFY_WITH_TIMEOUT(tab(vid), timeout);
        VisitorChatView* page = opened(vid);
        QTRY_COMPARE_WITH_TIMEOUT(transcript(page)->page()->mainFrame()->evaluateJavaScript(QStringLiteral(
                                      "document.body && document.body.getAttribute('data-ready')")),
                                  QVariant(QStringLiteral("true")), timeout);

        auto* editor = page->findChild<MessageEditor*>(QStringLiteral("txtMessage"));
        const QString reply = QStringLiteral("reply to ") + vid;
        editor->setPlainText(reply);
        QTest::keyClick(editor, Qt::Key_Return);

        // A redirect from the tab too, with the redirect dialog answered.
        int dialogs = 0;
        answerNextModal<RedirectWindow>([&dialogs](RedirectWindow* dialog) {
            ++dialogs;
            QTest::keyClicks(dialog->findChild<QTextEdit*>(QStringLiteral("txtMessage")),
                             QStringLiteral("over"));
            dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                ->button(QDialogButtonBox::Ok)
                ->click();
        });
        QTRY_VERIFY_WITH_TIMEOUT(!page->operatorMenu()->actions().isEmpty(), timeout);
        page->operatorMenu()->actions().first()->trigger();

        if (addressKnown) {
            QTRY_VERIFY_WITH_TIMEOUT(bodiesTo(address(vid)).contains(reply), timeout);
            QTRY_COMPARE_WITH_TIMEOUT(bodiesTo(address(vid)).size(), 2, timeout); // and the redirect
            QCOMPARE(dialogs, 1);
            QTRY_COMPARE_WITH_TIMEOUT(lines(page, QStringLiteral("text")).filter(reply).size(), 1, timeout);
            QCOMPARE(editor->toPlainText(), QString());
        } else {
            const QString unknown = QStringLiteral("Not sent: the visitor's address is not known");
            QTRY_COMPARE_WITH_TIMEOUT(lines(page, QStringLiteral("info")).filter(unknown).size(), 2, timeout);
            QCOMPARE(dialogs, 0);
            QVERIFY(lines(page, QStringLiteral("text")).isEmpty()); // never shown as sent
            QCOMPARE(lines(page, QStringLiteral("startRedirect")), QStringList());
            QCOMPARE(editor->toPlainText(), reply); // kept for later
        }
        // Never to the server itself, nor to an address without a user.
        QVERIFY(RoundTrips::serviceRoundTrip(timeout));
        for (const QDomElement& message : service().messages()) {
            const QString to = message.attribute(QStringLiteral("to"));
            QVERIFY2(to.contains(QLatin1Char('@')) && !to.startsWith(QLatin1Char('@')), qPrintable(to));
        }
        emit Core::ui()->closeTab(vid);
    }

    // A file from a visitor whose tab is closed is treated like a message: the tab opens
    // in the background, highlighted, with a notification, and its transcript shows the
    // file once, whether the file's size was known before and whether the history holds it.
    void aFileOpensItsTab_data()
    {
        QTest::addColumn<QString>("before");
        QTest::newRow("no tab") << "";
        QTest::newRow("no tab, the file known from before") << "known";
        QTest::newRow("no tab, the file in the history too") << "history";
        QTest::newRow("the tab open") << "open";
        QTest::newRow("the tab open and looked at") << "shown";
    }
    void aFileOpensItsTab()
    {
        QFETCH(QString, before);
        const QString vid = QStringLiteral("filer-") + QString::number(qHash(before));
        const QString name = QStringLiteral("price-%1.txt").arg(qHash(before));
        LoopbackHttpServer::Route route;
        route.body = "prices";
        route.contentType = "text/plain";
        files.setRoute("/" + name.toUtf8(), route);
        const QString link = files.url(QLatin1Char('/') + name);
        const QString id = QStringLiteral("file-") + vid;
        const QString other = QStringLiteral("other-") + vid;
        // The popups of the steps before dismissed: this file's is one of its own.
        const auto dismissed = [this] {
            return notifications.settle() &&
                   (notifications.calls.isEmpty() || notifications.dismiss(notifications.calls.last().id));
        };
        QVERIFY(dismissed());
        if (before == QLatin1String("known")) {
            // Sent before in a tab of another visitor: its size is known from then on.
            emit Core::ui()->openChat(other, false);
            visitorSends(other, link);
            QTRY_VERIFY_WITH_TIMEOUT(
                Core::files()->getFileInfo(link) && Core::files()->getFileInfo(link)->fileSize == 6, timeout);
            QTRY_VERIFY_WITH_TIMEOUT(!notifications.calls.isEmpty() &&
                                         notifications.calls.last().body == QStringLiteral("File: ") + name,
                                     timeout);
            QVERIFY(dismissed());
        } else if (before == QLatin1String("history")) {
            service().histories.insert(vid, {historyItem(vid, id, link)});
        } else if (before == QLatin1String("open")) {
            emit Core::ui()->openChat(vid, false);
        } else if (before == QLatin1String("shown")) {
            emit Core::ui()->openChat(vid, true);
            QVERIFY(transcript(tab(vid)) && transcript(tab(vid))->isVisible());
            emit Core::ui()->activateTab(QStringLiteral("Visitors"));
        }
        notifications.calls.clear();

        visitorSendsAs(vid, id, link);
        QTRY_VERIFY_WITH_TIMEOUT(tab(vid), timeout);
        VisitorChatView* page = tab(vid);
        // The notification of this file (those of the steps before may still be arriving).
        const auto notified = [&] {
            for (const NotificationsStandIn::Call& call : qAsConst(notifications.calls)) {
                if (call.summary == vid)
                    return call.body;
            }
            return QString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(notified(), QStringLiteral("File: ") + name, timeout);
        QCOMPARE(selectedTab(window), QStringLiteral("Visitors")); // in the background
        QVERIFY(panel(tabButton(window, vid))->property("highlighted").toBool());
        // Downloaded as it came, whether or not the tab was ever looked at.
        QTRY_VERIFY_WITH_TIMEOUT(!Core::files()->getLocalUrl(link).isEmpty() &&
                                     QFile::exists(Core::files()->getLocalUrl(link)),
                                 timeout);
        QCOMPARE(opened(vid), page);
        const auto fileLines = [page] {
            const QString script = QStringLiteral("JSON.stringify(Array.prototype.map.call(document."
                                                  "querySelectorAll('#transcript .file .name'),"
                                                  " function (n) { return n.textContent; }))");
            QStringList names;
            const QJsonArray all =
                QJsonDocument::fromJson(
                    transcript(page)->page()->mainFrame()->evaluateJavaScript(script).toString().toUtf8())
                    .array();
            for (const QJsonValue& shown : all)
                names << shown.toString();
            return names;
        };
        QTRY_COMPARE_WITH_TIMEOUT(fileLines(), QStringList{name}, timeout);
        // Nothing more comes: the history, answered as soon as asked, has shown by the time a
        // later message has.
        const auto historyAsked = [this, vid] {
            for (const QDomElement& iq : service().queries(QStringLiteral("consultant:history"))) {
                if (iq.firstChildElement(QStringLiteral("query")).attribute(QStringLiteral("jid")) == vid)
                    return true;
            }
            return false;
        };
        QTRY_VERIFY_WITH_TIMEOUT(historyAsked(), timeout);
        laterMessageShown(vid);
        QCOMPARE(fileLines(), QStringList{name});
        service().histories.remove(vid);
        emit Core::ui()->closeTab(vid);
        emit Core::ui()->closeTab(other);
    }

    // Every message that the console received shows once in its tab's transcript, whatever
    // the order of the preview that opened the tab, the message, the page's readiness and
    // the history's answer (which may hold the message too, under its id).
    // Two visitors type as fast as the service lets them, long texts: the log keeps a few of
    // their previews a second, each cut short, and what it held before stays in the file.
    void aFloodOfPreviewsLeavesTheLog()
    {
        Diagnostics::Log(QStringLiteral("before the flood"));
        QVERIFY(TestFiles::fileLogHolding("before the flood").contains("before the flood"));
        const QStringList visitors{QStringLiteral("flood1"), QStringLiteral("flood2")};
        const int previews = 400;
        const QString filler(1000, QLatin1Char('p'));
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < previews; ++i) {
            for (const QString& vid : visitors)
                visitorSends(vid, QStringLiteral("preview-%1-%2 ").arg(vid).arg(i) + filler,
                             QStringLiteral("partial"));
        }
        // A message after them: once it is in the log (the traffic and the tab host's line),
        // every preview before it has been through both.
        visitorSends(visitors.last(), QStringLiteral("after the flood"));
        QTRY_VERIFY_WITH_TIMEOUT(TestFiles::fileLog().contains("MainTab::messageReceived(after the flood)"),
                                 timeout);
        const qint64 seconds = clock.elapsed() / 1000 + 1;

        const QByteArray log = TestFiles::fileLog();
        QVERIFY(log.contains("before the flood"));
        QVERIFY(!log.contains(filler.left(TypingLogLimit::maxLength * 2).toUtf8()));
        for (const QString& vid : visitors) {
            int traffic = 0, host = 0;
            for (const QByteArray& line : log.split('\n')) {
                if (!line.contains("preview-" + vid.toUtf8() + '-'))
                    continue;
                ++(line.contains("MainTab::typingReceived(") ? host : traffic);
            }
            // Some of them, and at most a few a second.
            QVERIFY2(host > 0 && host <= TypingLogLimit::perSecond * seconds,
                     qPrintable(QString::number(host)));
            QVERIFY2(traffic > 0 && traffic <= TypingLogLimit::perSecond * seconds,
                     qPrintable(QString::number(traffic)));
        }
    }

    // Previews from visitors while the tab host is busy: only each visitor's newest is handed
    // on, a message drops the preview before it (which must not come after it), and a
    // preview after the message comes after it.
    void previewsCoalesceAndNeverOvertakeAMessage()
    {
        const QString v = QStringLiteral("coalesce-v"), w = QStringLiteral("coalesce-w");
        Network* network = Core::network();
        // Their tabs are open (the first preview of a visitor without one opens it at once).
        emit Core::ui()->openChat(v, false);
        emit Core::ui()->openChat(w, false);
        QVERIFY(tabPage(window, v) && tabPage(window, w));
        const int start = Log::items()->size();
        auto preview = [network](const QString& vid, const QString& text) {
            TypingNotification notice;
            notice.vid = vid;
            notice.from = vid + QStringLiteral("@visitor.127.0.0.1/web");
            notice.text = text;
            notice.incoming = true;
            // On the interface thread, as a queued emission is delivered there.
            emit network->typingReceived(&notice);
        };
        preview(v, QStringLiteral("v typing 1"));
        preview(v, QStringLiteral("v typing 2"));
        preview(w, QStringLiteral("w typing 1"));
        preview(v, QStringLiteral("v typing 3"));
        {
            TextNotification message;
            message.vid = v;
            message.from = v + QStringLiteral("@visitor.127.0.0.1/web");
            message.id = QStringLiteral("coalesce-message");
            message.text = QStringLiteral("v's message");
            message.incoming = true;
            message.time = QDateTime::currentDateTime();
            emit network->messageReceived(&message);
        }
        preview(v, QStringLiteral("v typing 4"));
        preview(w, QStringLiteral("w typing 2"));
        auto handedOn = [start] {
            QStringList lines;
            const QVector<LogItem*>& items = *Log::items();
            for (int i = start; i < items.size(); ++i) {
                const QString& text = items.at(i)->text;
                if (text.contains(QLatin1String(" typing ")) || text.contains(QLatin1String("v's message")))
                    lines << text;
            }
            return lines;
        };
        QTRY_VERIFY_WITH_TIMEOUT(handedOn().size() >= 3, timeout);
        // A round trip through the event loop: anything still to come has come.
        bool back = false;
        QMetaObject::invokeMethod(
            this, [&back] { back = true; }, Qt::QueuedConnection);
        QTRY_VERIFY(back);
        QStringList lines = handedOn();
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines.at(0), QStringLiteral("MainTab::messageReceived(v's message)"));
        lines.removeFirst();
        lines.sort();
        QCOMPARE(lines, QStringList({QStringLiteral("MainTab::typingReceived(v typing 4)"),
                                     QStringLiteral("MainTab::typingReceived(w typing 2)")}));
    }

    void everyMessageShowsOnce_data()
    {
        // open: the operator selects the tab, which builds its page; received: the console
        // has had the messages so far; unbuilt: the page is not built yet; handled: the
        // console has handled what came before.
        QTest::addColumn<QString>("order");
        QTest::newRow("the message opens the tab") << "message open";
        QTest::newRow("a preview, the message once the console has handled it")
            << "preview open handled message";
        QTest::newRow("a preview, the message at once") << "preview open message";
        QTest::newRow("a preview, the message once the page is ready") << "preview open ready message";
        QTest::newRow("the history answered after the message") << "preview open message shown history";
        QTest::newRow("the history answered late, holding the message") << "message open shown history-with";
        QTest::newRow("the history holding the message at once") << "with message open";
        QTest::newRow("two messages, the second while the page loads") << "message open second";
        QTest::newRow("a tab never shown: the messages kept until it is")
            << "message second received unbuilt open";
        QTest::newRow("never shown, the history holding the message")
            << "with message second received unbuilt open";
        QTest::newRow("never shown, opened as the second comes") << "message received second open";
        QTest::newRow("a preview opens it, the messages before it is shown")
            << "preview message second received unbuilt open";
        QTest::newRow("never shown, the history answered late")
            << "message second received open shown history-with";
    }
    void everyMessageShowsOnce()
    {
        QFETCH(QString, order);
        const QString vid = QStringLiteral("order-") + QString::number(qHash(order));
        const QString id = QStringLiteral("first-") + vid;
        const ServiceScenario::HistoryItem older =
            historyItem(vid, QStringLiteral("old-") + vid, QStringLiteral("an older line"));
        const ServiceScenario::HistoryItem same = historyItem(vid, id, QStringLiteral("the first message"));
        const QStringList steps = order.split(QLatin1Char(' '));
        const bool late =
            steps.contains(QStringLiteral("history")) || steps.contains(QStringLiteral("history-with"));
        if (late)
            service().unanswered.insert(QStringLiteral("consultant:history"));
        else if (steps.contains(QStringLiteral("with")))
            service().histories.insert(vid, {older, same});
        else
            service().histories.insert(vid, {older});
        const auto texts = [this, vid] {
            return tab(vid) ? lines(tab(vid), QStringLiteral("text")) : QStringList();
        };
        // The messages the console has handled: counted after the tab host, which heard
        // of them first.
        int messages = 0, received = 0;
        QObject counter;
        connect(Core::network(), &Network::messageReceived, &counter, [&received] { ++received; });

        for (const QString& step : steps) {
            if (step == QLatin1String("preview")) {
                visitorSends(vid, QStringLiteral("the fir"), QStringLiteral("partial"));
                QTRY_VERIFY_WITH_TIMEOUT(tab(vid), timeout);
            } else if (step == QLatin1String("handled")) {
                QVERIFY(RoundTrips::serviceRoundTrip(timeout));
            } else if (step == QLatin1String("ready")) {
                QTRY_COMPARE_WITH_TIMEOUT(
                    transcript(tab(vid))->page()->mainFrame()->evaluateJavaScript(
                        QStringLiteral("document.body && document.body.getAttribute('data-ready')")),
                    QVariant(QStringLiteral("true")), timeout);
            } else if (step == QLatin1String("message")) {
                visitorSendsAs(vid, id, QStringLiteral("the first message"));
                ++messages;
            } else if (step == QLatin1String("second")) {
                visitorSendsAs(vid, QStringLiteral("second-") + vid, QStringLiteral("the second message"));
                ++messages;
            } else if (step == QLatin1String("received")) {
                QTRY_COMPARE_WITH_TIMEOUT(received, messages, timeout);
            } else if (step == QLatin1String("unbuilt")) {
                // A tab that was never shown has neither its form nor a web view, and has not
                // asked for the history.
                QVERIFY(tab(vid));
                QVERIFY(tab(vid)->findChildren<QWebView*>().isEmpty());
                QVERIFY(!tab(vid)->findChild<ChatControl*>());
                for (const QDomElement& iq : service().queries(QStringLiteral("consultant:history")))
                    QVERIFY(iq.firstChildElement(QStringLiteral("query")).attribute(QStringLiteral("jid")) !=
                            vid);
            } else if (step == QLatin1String("open")) {
                QTRY_VERIFY_WITH_TIMEOUT(tab(vid), timeout);
                QVERIFY(transcript(opened(vid)) && transcript(tab(vid))->isVisible());
            } else if (step == QLatin1String("shown")) {
                QTRY_VERIFY_WITH_TIMEOUT(texts().contains(QStringLiteral("the first message")), timeout);
            } else if (step == QLatin1String("history")) {
                answerHistory(vid, {older});
            } else if (step == QLatin1String("history-with")) {
                answerHistory(vid, {older, same});
            }
        }
        QStringList expected{QStringLiteral("the first message")};
        if (steps.contains(QStringLiteral("second")))
            expected << QStringLiteral("the second message");
        const auto complete = [&] {
            const QStringList shown = texts();
            for (const QString& text : expected + QStringList{QStringLiteral("an older line")}) {
                if (shown.count(text) != 1)
                    return false;
            }
            return true;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(complete(), qPrintable(texts().join(QLatin1Char('|'))), timeout);
        laterMessageShown(vid); // nothing comes twice before it
        QVERIFY2(complete(), qPrintable(texts().join(QLatin1Char('|'))));
        QCOMPARE(texts().size(), expected.size() + 2);
        service().unanswered.remove(QStringLiteral("consultant:history"));
        service().histories.remove(vid);
        emit Core::ui()->closeTab(vid);
    }
    // Long messages from one visitor, or the previews of many, sent as fast as the service
    // lets them (last: it spends the log's budget, which the tests before it rely on): the log's budget keeps
    // what they add to the file within a bound, nothing rotates the older files away, what was there before
    // stays, and a line says how much was dropped.
    void aFloodLeavesTheLogBounded_data()
    {
        QTest::addColumn<int>("visitors");
        QTest::addColumn<int>("each");
        QTest::addColumn<int>("length");
        QTest::addColumn<QString>("content");
        QTest::newRow("long messages of one visitor") << 1 << 200 << 40000 << QString();
        QTest::newRow("previews of many visitors") << 400 << 15 << 1000 << QStringLiteral("partial");
    }
    void aFloodLeavesTheLogBounded()
    {
        QFETCH(int, visitors);
        QFETCH(int, each);
        QFETCH(int, length);
        QFETCH(QString, content);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        const QString tag = QStringLiteral("bounded-%1").arg(qHash(row));
        // An older file, which a rotation would move.
        const QString older = AppPaths::logFile(1);
        if (!QFile::exists(older))
            QVERIFY(TestFiles::write(older, "an older log\n"));
        const QByteArray olderContent = TestFiles::read(older);
        const QString before = QStringLiteral("before the flood of ") + tag;
        Diagnostics::Log(before);
        const qint64 sizeBefore = TestFiles::fileLogHolding(before.toUtf8()).size();
        QVERIFY(sizeBefore > 0);

        QElapsedTimer clock;
        clock.start();
        const QString filler(length, QLatin1Char('f'));
        for (int i = 0; i < each; ++i) {
            for (int v = 0; v < visitors; ++v)
                visitorSends(QStringLiteral("%1-%2").arg(tag).arg(v), QStringLiteral("%1 ").arg(i) + filler,
                             content);
        }
        // Once the tab host has had a message sent after them, the traffic and the host's
        // lines of all of them have been handed to the file log; the marker comes after.
        const QString end = QStringLiteral("end of ") + tag;
        visitorSends(tag + QStringLiteral("-end"), end);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QVector<LogItem*>& items = *Log::items();
                for (int i = items.size() - 1; i >= 0; --i) {
                    if (items.at(i)->text.contains(end))
                        return true;
                }
                return false;
            }(),
            4 * timeout);
        const double seconds = clock.elapsed() / 1000.0 + 1;
        const QString after = QStringLiteral("after the flood of ") + tag;
        Diagnostics::Log(after);
        const QByteArray log = TestFiles::fileLogHolding(after.toUtf8());
        QVERIFY(log.contains(after.toUtf8()));
        QVERIFY(log.contains(before.toUtf8()));
        QCOMPARE(TestFiles::read(older), olderContent);

        // Every budgeted kind at its most for the time the flood took: its saved-up
        // characters and its rate, each entry with its time and line feed.
        const double entries = Diagnostics::entriesPerSecond * (Diagnostics::burstSeconds + seconds);
        const double characters = Diagnostics::charactersPerSecond * (Diagnostics::burstSeconds + seconds);
        const double bound = (Diagnostics::KindCount - 1) * (characters + 14 * entries) + 4096;
        const qint64 added = log.size() - sizeBefore;
        QVERIFY2(added <= bound,
                 qPrintable(QStringLiteral("%1 bytes added, bound %2").arg(added).arg(bound)));

        // What was dropped is summed up, where the flood passed a budget in the time it took
        // (each message's traffic line at least, cut to its head): on a slow machine the long
        // messages may have come within it.
        const double offeredEntries = double(visitors) * each;
        const double offeredCharacters = offeredEntries * qMin(length, 2 * TypingLogLimit::maxLength);
        if (offeredEntries > entries || offeredCharacters > characters) {
            Diagnostics::summarizeDropped();
            const QByteArray summary = TestFiles::fileLogHolding(" dropped (");
            QVERIFY(summary.contains(" entries of kind "));
        }
    }
};

int main(int argc, char** argv)
{
    PrivateBus bus; // before the application object, which may reach the bus
    QApplication app(argc, argv);
    TestFrameChats test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_framechats.moc"
