// Chat tabs that the console opens by itself, in the main window on a real session: the
// network service signed in to the stand-in of the chat service on loopback, the visitors'
// messages, previews and files sent by the stand-in, the transcript read back from its page
// in the real web engine and what the console sent read back on the stand-in's side.

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/MessageEditor.h"
#include "Desktop/Chat/RedirectWindow.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Console.h"
#include "Network/Network.h"
#include "Network/Settings.h"
#include "Network/Visitor.h"
#include "frame/FrameTestSupport.h"
#include "support/ConsoleSession.h"
#include "support/ModalDialogs.h"
#include "tools/standin/ServiceScenario.h"

#include <QDialogButtonBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPushButton>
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

    VisitorChatView* tab(const QString& vid) const
    {
        return qobject_cast<VisitorChatView*>(host(window)->page(vid));
    }
    static QWebView* transcript(VisitorChatView* page)
    {
        return page->findChild<ChatControl*>(QStringLiteral("chat"))->webView();
    }
    // The transcript's lines of one kind ("text", "info", "file", ...): their texts.
    static QStringList lines(VisitorChatView* page, const QString& kind)
    {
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
    // The bodies of the console's messages to one bare address.
    QStringList bodiesTo(const QString& to) const
    {
        QStringList bodies;
        for (const QDomElement& message : service().messages(to))
            bodies << message.firstChildElement(QStringLiteral("body")).text();
        return bodies;
    }

private slots:
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        initConsoleResources();
        Settings::enableSounds.setValue(false);
        QVERIFY(
            session.start({{login, password, QStringLiteral("Tabs Operator")},
                           {QStringLiteral("bob"), QStringLiteral("Pw-bob-2Wd!"), QStringLiteral("Bob")}}));
        window = session.show(new MainWindow(nullptr, true, nullptr));
        QVERIFY(session.signIn(login));
        Core::operators()->update();
        QTRY_VERIFY_WITH_TIMEOUT(Core::operators()->items() && Core::operators()->items()->size() == 2,
                                 timeout);
    }

    void cleanupTestCase()
    {
        session.closeWindow();
        session.stop();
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
        if (openedBy == QLatin1String("message"))
            visitorSends(vid, QStringLiteral("anyone there?"));
        else if (openedBy == QLatin1String("typing"))
            visitorSends(vid, QStringLiteral("anyone th"), QStringLiteral("partial"));
        else
            emit Core::ui()->openVisitorTabByCall(vid, QStringLiteral("+7 900 000-00-07"));
        QTRY_VERIFY_WITH_TIMEOUT(tab(vid), timeout);
        VisitorChatView* page = tab(vid);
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
        QTest::qWait(300);
        for (const QDomElement& message : service().messages()) {
            const QString to = message.attribute(QStringLiteral("to"));
            QVERIFY2(to.contains(QLatin1Char('@')) && !to.startsWith(QLatin1Char('@')), qPrintable(to));
        }
        emit Core::ui()->closeTab(vid);
    }
};

QTEST_MAIN(TestFrameChats)
#include "tst_framechats.moc"
