/*
 * Drives the real diagnostics and main windows after Core::initialize. It checks that log entries
 * reach memory and the file log, that a diagnostics window back-fills from the log and then
 * follows it, and how the main window reacts to its update checker, the connection state,
 * activation and closing. Helpers at the top reach widgets and models by object name, so each slot
 * reads back what the operator would see. The log is one process-wide list that grows across
 * slots, so counts are taken against a snapshot made in the slot itself. cleanup deletes every
 * diagnostics window a slot left open, and cleanupTestCase stops the workers Core::initialize
 * started.
 */
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/Platform/AutoUpdater.h"
#include "Business/UIHelper.h"
#include "Desktop/Diagnostics/DiagnosticsWindow.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/MainWindow.h"
#include "Desktop/Frame/OnlineStateIndicator.h"
#include "Network/Network.h"
#include "support/TestFiles.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QListView>
#include <QPointer>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

namespace {
// Each top-level DiagnosticsWindow still alive; windows made with a null parent are top-level, so
// this finds both those the tests open and those the main window's button opens.
QList<DiagnosticsWindow*> diagnosticsWindows()
{
    return TestWidgets::topLevels<DiagnosticsWindow>();
}

// The general tab's model, reached through its table named "list"; the cast gives null if that
// model is not a QStandardItemModel.
QStandardItemModel* generalModel(DiagnosticsWindow* w)
{
    return qobject_cast<QStandardItemModel*>(w->findChild<QTableView*>(QStringLiteral("list"))->model());
}

// The XMPP tab's model, reached the same way through the list view named "listXmpp".
QStandardItemModel* xmppModel(DiagnosticsWindow* w)
{
    return qobject_cast<QStandardItemModel*>(w->findChild<QListView*>(QStringLiteral("listXmpp"))->model());
}

using TestWidgets::comparable;
using TestWidgets::resourceImage;

// A line as the network thread hands it over.
void xmppLineFromNetwork(const QString& line)
{
    // The first flag is always true and the second is set only for a line that starts with "<iq";
    // the back-fill test reads such a line back as an incoming IQ entry. With no diagnostics
    // window open the emitted line adds nothing to the log.
    emit Core::network()->logMessage(line, QTime::currentTime(), true, line.startsWith(QLatin1String("<iq")),
                                     false, false);
}

// Counts the XMPP entries in the whole log, adding 1 per match because the bool converts to 0 or
// 1; callers compare two counts, since earlier slots have already added entries.
int xmppEntries()
{
    int n = 0;
    for (LogItem* item : *Log::items())
        n += item->type == LogItem::Xmpp;
    return n;
}

// An AutoUpdater whose check only increments a counter, so a test can tell how many times the main
// window asked for one.
class CountingUpdater : public AutoUpdater
{
public:
    void checkForUpdates() override { ++checks; }
    int checks = 0;
};
} // namespace

// QtTest runs these slots in declaration order, calls cleanup after each, and feeds each slot the
// rows of its _data slot. Some slots rely on what came before: noWindowKeepsNoXmppLines needs
// cleanup to have deleted every diagnostics window, and activeWhileAWindowIsActive expects no
// window of the application to be active when it starts.
class TestUi : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void entriesReachTheFileLog();
    void windowForm();
    void windowIsBackFilled();
    void xmppLinesBackFilledRedLiveDefault();
    void twoWindowsAtOnce();
    void noWindowKeepsNoXmppLines();
    void mainWindowChecksForUpdatesOnce_data();
    void mainWindowChecksForUpdatesOnce();
    void mainWindowOpensDiagnosticsPerClick();
    void mainWindowFollowsConnection();
    void activeWhileAWindowIsActive();
    void closeMinimizesWhenAsked_data();
    void closeMinimizesWhenAsked();
    void cleanupTestCase();
};

void TestUi::initTestCase()
{
    // Registers the Business resources, whose ":/Images/..." files the icon comparisons read; the
    // organization and application names are set before Core::initialize so that it starts under
    // them.
    Q_INIT_RESOURCE(Business);
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    Core::initialize();
}

void TestUi::cleanup()
{
    // Deletes what a slot left open, including windows marked delete-on-close that were never
    // closed; otherwise diagnosticsWindows() would still find them in the next slot.
    for (DiagnosticsWindow* w : diagnosticsWindows())
        delete w;
}

void TestUi::entriesReachTheFileLog()
{
    // One added signal per entry, whatever its type, and the log keeps entries in call order, so
    // the i-th signal carries the entry at before + i.
    QSignalSpy added(Log::instance(), &Log::added);
    const int before = Log::items()->size();
    Log::info(QStringLiteral("signed in"));
    Log::warning(QStringLiteral("visitor list late"));
    Log::error(QStringLiteral("broken reply"));
    Log::xmpp(QStringLiteral("<iq id='secret-free'/>"), true, true, false, false);
    QCOMPARE(added.count(), 4);
    QCOMPARE(Log::items()->size(), before + 4);

    const QVector<LogItem*>& items = *Log::items();
    // The type codes the four calls above must leave, in call order: info, warning, error, xmpp.
    const int types[] = {0, 1, -1, 2};
    for (int i = 0; i < 4; ++i) {
        LogItem* item = items.at(before + i);
        QCOMPARE(item->type, types[i]);
        QCOMPARE(added.at(i).at(0).value<LogItem*>(), item);
        // The entry's time is taken when it is logged, so it lies within a minute of now.
        QVERIFY(qAbs(item->time.msecsTo(QDateTime::currentDateTime())) < 60000);
        if (item->type != LogItem::Xmpp)
            QVERIFY(!item->isIq && !item->isIncoming && !item->isMessage && !item->isOperatorToOperator);
    }
    QVERIFY(items.at(before + 3)->isIq && items.at(before + 3)->isIncoming);
    QVERIFY(!items.at(before + 3)->isMessage && !items.at(before + 3)->isOperatorToOperator);

    // The logger writes in order on its own thread: once a later entry is there, so are
    // the earlier ones.
    Log::info(QStringLiteral("marker"));
    // The file is written apart from this thread, so this polls for up to ten seconds until the
    // marker line shows up.
    QTRY_VERIFY_WITH_TIMEOUT(TestFiles::fileLog().contains("\tInfo: marker\n"), 10000);
    const QByteArray file = TestFiles::fileLog();
    QVERIFY(file.contains("\tInfo: signed in\n"));
    QVERIFY(file.contains("\tWarning: visitor list late\n"));
    QVERIFY(file.contains("\tError: broken reply\n"));
    // XMPP lines stay in memory: the file holds none of the iq's text.
    QVERIFY(!file.contains("secret-free"));
}

void TestUi::windowForm()
{
    // Made with new and no parent, because the close at the end deletes it through
    // WA_DeleteOnClose.
    auto* w = new DiagnosticsWindow(nullptr);
    QCOMPARE(w->size(), QSize(957, 428));
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(w->windowTitle(), QStringLiteral("Диагностика")); // Russian by default
    auto* tabs = w->findChild<QTabWidget*>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QCOMPARE(tabs->count(), 2);
    // The window opens on the second tab, the XMPP one.
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Общее"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Xmpp"));
    auto* list = w->findChild<QTableView*>(QStringLiteral("list"));
    QVERIFY(list && !list->showGrid() && !list->verticalHeader()->isVisible());
    QVERIFY(list->horizontalHeader()->stretchLastSection());
    QCOMPARE(generalModel(w)->columnCount(), 2);
    QCOMPARE(generalModel(w)->horizontalHeaderItem(0)->text(), QStringLiteral("Время"));
    QCOMPARE(generalModel(w)->horizontalHeaderItem(1)->text(), QStringLiteral("Сообщение"));
    QVERIFY(!w->windowIcon().isNull());

    QPointer<DiagnosticsWindow> guard(w);
    w->show();
    w->close();
    // WA_DeleteOnClose deletes through deleteLater, so the QPointer clears only once the event
    // loop has run, which QTRY_VERIFY lets it do.
    QTRY_VERIFY(guard.isNull()); // deleted on close
}

void TestUi::windowIsBackFilled()
{
    Log::info(QStringLiteral("one"));
    Log::info(QStringLiteral("two"));
    Log::info(QStringLiteral("three"));
    Log::warning(QStringLiteral("careful"));
    Log::error(QStringLiteral("failed"));
    int general = 0;
    // Every non-XMPP entry in the log, including those of earlier slots, gives one row in the
    // general tab.
    for (LogItem* item : *Log::items())
        general += item->type != LogItem::Xmpp;

    DiagnosticsWindow w(nullptr);
    QStandardItemModel* model = generalModel(&w);
    QCOMPARE(model->rowCount(), general);
    const struct
    {
        const char* text;
        const char* icon;
    } expected[] = {{"one", ":/Images/information.png"},
                    {"two", ":/Images/information.png"},
                    {"three", ":/Images/information.png"},
                    {"careful", ":/Images/warning.png"},
                    {"failed", ":/Images/Error.png"}};
    // The time column shows hours, minutes, seconds and milliseconds, such as 14:03:27.095.
    const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d$"));
    for (int i = 0; i < 5; ++i) {
        // The five entries just logged are the last five rows: with 12 general entries, rows 7 to
        // 11 in log order.
        const int row = general - 5 + i;
        QCOMPARE(model->item(row, 1)->text(), QString::fromLatin1(expected[i].text));
        QVERIFY2(time.match(model->item(row, 0)->text()).hasMatch(), qPrintable(model->item(row, 0)->text()));
        // Both sides are turned into comparable images, so the check is on pixels rather than on
        // icon objects.
        const QImage shown = comparable(model->item(row, 1)->icon().pixmap(16, 16));
        QCOMPARE(shown, resourceImage(QString::fromLatin1(expected[i].icon)));
    }
}

void TestUi::xmppLinesBackFilledRedLiveDefault()
{
    // The flags mark this line as incoming and a message, not an IQ; the window made below must
    // show it among its back-filled rows.
    Log::xmpp(QStringLiteral("<message from='a'/>"), true, false, true, false);
    const int before = xmppEntries();
    DiagnosticsWindow w(nullptr);
    QStandardItemModel* model = xmppModel(&w);
    QCOMPARE(model->rowCount(), before);
    QCOMPARE(model->item(before - 1)->text(), QStringLiteral("<message from='a'/>"));
    // Rows back-filled from the log are drawn red.
    QCOMPARE(model->item(before - 1)->foreground().color(), QColor(Qt::red));

    xmppLineFromNetwork(QStringLiteral("<iq type='result'/>"));
    // A live line can reach the window through the event loop, so the row is awaited; unlike
    // back-filled rows it has no foreground colour of its own.
    QTRY_COMPARE(model->rowCount(), before + 1);
    QCOMPARE(model->item(before)->text(), QStringLiteral("<iq type='result'/>"));
    QVERIFY(!model->item(before)->data(Qt::ForegroundRole).isValid());
    // The entry for the live line is the last in the log, typed XMPP and flagged as an incoming IQ
    // by xmppLineFromNetwork.
    LogItem* entry = Log::items()->last();
    QCOMPARE(entry->type, int(LogItem::Xmpp));
    QVERIFY(entry->isIq && entry->isIncoming);
}

void TestUi::twoWindowsAtOnce()
{
    auto* first = new DiagnosticsWindow(nullptr);
    auto* second = new DiagnosticsWindow(nullptr);
    first->show();
    second->show();
    const int generalRows = generalModel(first)->rowCount();
    QCOMPARE(generalModel(second)->rowCount(), generalRows);

    Log::info(QStringLiteral("seen by both"));
    // A general entry reaches both open windows at once, with no event processing in between.
    QCOMPARE(generalModel(first)->rowCount(), generalRows + 1);
    QCOMPARE(generalModel(second)->rowCount(), generalRows + 1);
    QCOMPARE(generalModel(second)->item(generalRows, 1)->text(), QStringLiteral("seen by both"));

    // One XMPP line is one entry and one row per window, however many windows are open.
    const int entries = xmppEntries();
    const int rows = xmppModel(first)->rowCount();
    xmppLineFromNetwork(QStringLiteral("<presence/>"));
    // Lets any queued delivery of the line reach both windows before the counts are read.
    QCoreApplication::processEvents();
    QCOMPARE(xmppEntries(), entries + 1);
    QCOMPARE(xmppModel(first)->rowCount(), rows + 1);
    QCOMPARE(xmppModel(second)->rowCount(), rows + 1);

    // With the older window closed, the other one still takes the lines.
    QPointer<DiagnosticsWindow> guard(first);
    first->close();
    // Waits for the deferred delete of the first window, so the next line finds only the second
    // one.
    QTRY_VERIFY(guard.isNull());
    xmppLineFromNetwork(QStringLiteral("<presence type='unavailable'/>"));
    QCOMPARE(xmppEntries(), entries + 2);
    QCOMPARE(xmppModel(second)->rowCount(), rows + 2);
}

void TestUi::noWindowKeepsNoXmppLines()
{
    // Holds only because cleanup deleted the windows of earlier slots.
    QVERIFY(diagnosticsWindows().isEmpty());
    const int entries = Log::items()->size();
    xmppLineFromNetwork(QStringLiteral("<r xmlns='urn:xmpp:sm:3'/>"));
    QCoreApplication::processEvents();
    // With no diagnostics window open, a line from the network adds no entry at all.
    QCOMPARE(Log::items()->size(), entries);
}

void TestUi::mainWindowChecksForUpdatesOnce_data()
{
    // Both values of restarted must lead to exactly one update check.
    QTest::addColumn<bool>("restarted");
    QTest::newRow("first pass") << false;
    QTest::newRow("after a restart") << true;
}

void TestUi::mainWindowChecksForUpdatesOnce()
{
    QFETCH(bool, restarted);
    CountingUpdater updater;
    MainWindow w(&updater, restarted, nullptr);
    // The check happens while the window is built; showing it makes no second one, and a window
    // built with a null checker makes none.
    QCOMPARE(updater.checks, 1);
    // The login dialog is a child of the window only on a first pass.
    QCOMPARE(w.findChildren<LoginWindow*>().isEmpty(), restarted); // a restart opens no login dialog
    w.show();
    QCOMPARE(updater.checks, 1);
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantorell"));

    MainWindow noUpdater(nullptr, restarted, nullptr); // a null checker is skipped
    QCOMPARE(updater.checks, 1);
}

void TestUi::mainWindowOpensDiagnosticsPerClick()
{
    MainWindow w(nullptr, true, nullptr);
    w.show();
    auto* button = w.statusBar()->findChild<QPushButton*>(QStringLiteral("diagnosticsButton"));
    // The diagnostics button sits in the status bar as a flat button titled "Диагностика".
    QVERIFY(button && button->isFlat());
    QCOMPARE(button->text(), QStringLiteral("Диагностика"));
    button->click();
    button->click();
    const QList<DiagnosticsWindow*> windows = diagnosticsWindows();
    // Each click opens a window of its own, shown, not modal and without a parent; cleanup deletes
    // both.
    QCOMPARE(windows.size(), 2);
    for (DiagnosticsWindow* d : windows) {
        QVERIFY(d->isVisible());
        QVERIFY(!d->isModal());
        QVERIFY(!d->parent());
    }
}

void TestUi::mainWindowFollowsConnection()
{
    MainWindow w(nullptr, true, nullptr);
    auto* indicator = w.statusBar()->findChild<OnlineStateIndicator*>(QStringLiteral("onlineStateIndicator"));
    QVERIFY(indicator);
    // The indicator is 24 pixels wide and at most 16 high.
    QCOMPARE(indicator->width(), 24);
    QCOMPARE(indicator->maximumHeight(), 16);
    // Not signed in: the offline icon from the start.
    QCOMPARE(Core::network()->state(), Network::Offline);
    QCOMPARE(comparable(indicator->pixmap(Qt::ReturnByValue)),
             resourceImage(QStringLiteral(":/Images/Statuses/offline16.png")));

    // A state change from the network thread, not connected: "Disconnected".
    QMetaObject::invokeMethod(Core::network(), [] { emit Core::network()->stateChanged(); });
    QTRY_COMPARE(w.statusBar()->currentMessage(), QStringLiteral("Отключено"));
    // The title does not change with the connection state.
    QCOMPARE(w.windowTitle(), QStringLiteral("Vantorell"));
}

void TestUi::activeWhileAWindowIsActive()
{
    // No window of the application is active yet, since the windows of earlier slots are gone.
    QVERIFY(!Core::ui()->isActive());
    MainWindow w(nullptr, true, nullptr);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    QVERIFY(Core::ui()->isActive());
    w.hide();
    // Deactivation arrives through window-system events, so the false state is awaited.
    QTRY_VERIFY(!Core::ui()->isActive());
}

void TestUi::closeMinimizesWhenAsked_data()
{
    QTest::addColumn<bool>("minimizeButClose");
    QTest::newRow("default: closes") << false;
    QTest::newRow("minimizes") << true;
}

void TestUi::closeMinimizesWhenAsked()
{
    QFETCH(bool, minimizeButClose);
    // The setting is written before the window is built and removed at the end, so later slots see
    // its default.
    Settings::minimizeButClose.setValue(minimizeButClose);
    MainWindow w(nullptr, true, nullptr);
    w.show();
    w.close();
    // With the setting on, close leaves the window visible but minimized; with it off, close hides
    // the window.
    QCOMPARE(w.isVisible(), minimizeButClose);
    if (minimizeButClose)
        QVERIFY(w.windowState() & Qt::WindowMinimized);
    Settings::minimizeButClose.remove();
}

void TestUi::cleanupTestCase()
{
    // Stops the worker threads Core::initialize started, so the process can exit.
    Core::stopWorkers();
}

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
