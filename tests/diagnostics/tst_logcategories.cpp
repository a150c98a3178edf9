// The debug stream by area: every area's lines carry its category, quieting one area stops
// exactly its lines, and the file log and the in-memory log get their entries whatever the
// rules say (they are written directly, not through the debug stream).

#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/Platform/SoundPlayer.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/CobrowseView.h"
#include "Desktop/Dialogs/BugReportWindow.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Mail/MimeMessage.h"
#include "Mail/SmtpClient.h"
#include "Network/Network.h"
#include "Network/NotificationParser.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/XmppMessage.h"
#include "support/ConsoleSession.h"
#include "support/DebugCapture.h"
#include "support/TestFiles.h"

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QXmppElement.h>
#include <QtTest>

#include <functional>
#include <memory>

Q_DECLARE_METATYPE(QXmppLogger::MessageType)

namespace {
// One real line of each area: what makes it, and a text only that line holds.
struct Area
{
    const char* category;
    std::function<void()> write;
    QString text;
};

void xmppLine(const QString& stanza)
{
    // On the service's own thread, as the library logs there.
    QVERIFY(QMetaObject::invokeMethod(Core::network(), "xmppLogMessage", Qt::BlockingQueuedConnection,
                                      Q_ARG(QXmppLogger::MessageType, QXmppLogger::SentMessage),
                                      Q_ARG(QString, stanza)));
}

const QList<Area>& areas()
{
    static const QList<Area> all = {
        {"vantorell.network",
         [] {
             XmppMessage message(QStringLiteral("v1@visitor.127.0.0.1/web"), QStringLiteral("op@127.0.0.1"),
                                 QStringLiteral("hello"));
             QXmppElement extension;
             extension.setTagName(QStringLiteral("x-area-network"));
             message.setExtensions({extension});
             delete NotificationParser().MessageToNotification(message);
         },
         QStringLiteral("x-area-network")},
        {"vantorell.xmpp", [] { xmppLine(QStringLiteral("<presence id=\"area-xmpp\"/>")); },
         QStringLiteral("area-xmpp")},
        {"vantorell.core", [] { Core::ui()->installLanguage(); }, QStringLiteral("install language \"")},
        {"vantorell.platform", [] { SoundPlayer().play("/nonexistent/area-platform.wav"); },
         QStringLiteral("area-platform.wav")},
        {"vantorell.ui", [] { delete new BugReportWindow(nullptr); }, QStringLiteral("Version:")},
        {"vantorell.chat",
         [] {
             CobrowseView view;
             view.execute(QStringLiteral("areaChat()"));
         },
         QStringLiteral("areaChat()")},
        {"vantorell.visitors",
         [] {
             VisitorListView view(nullptr);
             Visitor visitor;
             visitor.id = QStringLiteral("area-visitors");
             visitor.state = QStringLiteral("no-such-state");
             const QVector<Visitor*> added{&visitor};
             emit Core::visitors()->VisitorChanged(&added, {}, {});
         },
         QStringLiteral("no-such-state")},
        {"vantorell.smtp",
         [] {
             MimeMessage mail;
             SmtpClient(QStringLiteral("127.0.0.1"), 1, SmtpClient::PlainTcp).sendMail(mail);
         },
         QStringLiteral("no open connection, no mail sent")},
    };
    return all;
}

// The categories of the captured debug lines that hold text.
QStringList categoriesOf(const QString& text)
{
    QStringList found;
    for (const DebugCapture::Entry& entry : DebugCapture::entries()) {
        if (entry.type == QtDebugMsg && entry.text.contains(text))
            found << entry.category;
    }
    return found;
}
} // namespace

class TestLogCategories : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        qRegisterMetaType<QXmppLogger::MessageType>("QXmppLogger::MessageType");
        ConsoleSession::prepareApplication();
        Core::initialize();
    }
    void cleanupTestCase() { Core::stopWorkers(); }
    void cleanup() { QLoggingCategory::setFilterRules(QString()); }

    void lineCarriesItsArea_data()
    {
        QTest::addColumn<int>("area");
        for (int i = 0; i < areas().size(); ++i)
            QTest::newRow(areas().at(i).category) << i;
    }
    void lineCarriesItsArea()
    {
        QFETCH(int, area);
        const Area& a = areas().at(area);
        DebugCapture capture(DebugCapture::QuietDebug);
        a.write();
        QCOMPARE(categoriesOf(a.text), QStringList{QLatin1String(a.category)});
    }

    // Quieting one area leaves every other area's lines on the stream; the console's own
    // rules quiet exactly the areas that carry what visitors write and send.
    void quietingOneAreaStopsOnlyIt_data()
    {
        QTest::addColumn<QString>("rules");
        QTest::addColumn<QStringList>("quiet");
        for (const Area& a : areas()) {
            const QString category = QLatin1String(a.category);
            QTest::newRow(a.category) << category + QLatin1String(".debug=false") << QStringList{category};
        }
        QTest::newRow("the console's rules")
            << consoleLogRules()
            << QStringList{QStringLiteral("vantorell.xmpp"), QStringLiteral("vantorell.chat")};
    }
    void quietingOneAreaStopsOnlyIt()
    {
        QFETCH(QString, rules);
        QFETCH(QStringList, quiet);
        QLoggingCategory::setFilterRules(rules);
        DebugCapture capture(DebugCapture::QuietDebug);
        for (const Area& a : areas())
            a.write();
        for (const Area& a : areas()) {
            QVERIFY2(categoriesOf(a.text).isEmpty() == quiet.contains(QLatin1String(a.category)), a.category);
        }
    }

    // With every area quiet, the file log and the in-memory log still get each entry, in the
    // file log's own format.
    void fileLogAndLogDoNotHangOnTheRules()
    {
        QLoggingCategory::setFilterRules(
            QStringLiteral("vantorell.*.debug=false\nvantorell.*.warning=false"));
        DebugCapture capture(DebugCapture::QuietDebug);
        xmppLine(QStringLiteral("<presence id=\"quiet-xmpp\"/>"));
        Log::info(QStringLiteral("quiet-info"));

        QVERIFY(categoriesOf(QStringLiteral("quiet-xmpp")).isEmpty());
        const QByteArray file = TestFiles::fileLogHolding("Info: quiet-info");
        QVERIFY(QRegularExpression(QStringLiteral("(^|\\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\t=>\\t<presence "
                                                  "id=\"quiet-xmpp\"/>"))
                    .match(QString::fromUtf8(file))
                    .hasMatch());
        QVERIFY(
            QRegularExpression(QStringLiteral("(^|\\n)\\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\tInfo: quiet-info\\n"))
                .match(QString::fromUtf8(file))
                .hasMatch());
        QCOMPARE(Log::items()->last()->text, QStringLiteral("quiet-info"));
    }
};

QTEST_MAIN(TestLogCategories)
#include "tst_logcategories.moc"
