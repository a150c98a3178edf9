// The shell's widgets without a session: the style sheet, the menu strip and its windows,
// the tab host and strip driven through the interface hub, attention on new messages.

#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Console.h"
#include "Desktop/Dialogs/BugReportWindow.h"
#include "Desktop/Dialogs/SettingsWindow.h"
#include "Desktop/Frame/AboutWindow.h"
#include "Desktop/Frame/LanguageSelector.h"
#include "Desktop/Frame/Languages.h"
#include "Desktop/Frame/MainMenu.h"
#include "Desktop/Frame/MenuButton.h"
#include "Desktop/Frame/MenuSeparator.h"
#include "Desktop/Frame/OnlineStateSelector.h"
#include "Network/Network.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"
#include "frame/FrameTestSupport.h"
#include "support/NotificationsStandIn.h"
#include "support/PrivateBus.h"
#include "tools/standin/HelpPage.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QResource>
#include <QScopeGuard>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>
#include <QTreeView>
#include <QWebElement>
#include <QWebFrame>
#include <QWebView>
#include <QtTest>

#include <memory>

using namespace FrameTest;

namespace {
// The child's centre in the window's own coordinates, which the window-handle overloads of QTest
// expect. mapTo needs the child to be a descendant of the window.
QPoint centreIn(QWidget* window, QWidget* child)
{
    return child->mapTo(window, child->rect().center());
}

// A press as the window system delivers it, so that modality can block it.
void pressThroughWindow(QWidget* window, QWidget* child)
{
    // Press and release go to the QWindow at the same point, and the point is recomputed for each,
    // so the child must not move between them. A widget-level QTest::mousePress would skip the
    // window system's delivery and reach the child even behind a modal dialog.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreIn(window, child));
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreIn(window, child));
}

// Looks a strip button up by the text of its QLabel child named "text" and returns the first match
// in findChildren order, or null when none matches. Every MenuButton must have that label, or the
// lookup dereferences null.
MenuButton* menuButton(QWidget* window, const QString& text)
{
    for (MenuButton* b : window->findChildren<MenuButton*>()) {
        if (b->findChild<QLabel*>(QStringLiteral("text"))->text() == text)
            return b;
    }
    return nullptr;
}

// Closes every visible top level except the given one. Menus are left alone, since they hide on
// their own.
void closeAllTopLevels(QWidget* except = nullptr)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w != except && w->isVisible() && !qobject_cast<QMenu*>(w))
            w->close();
    }
    // Windows closed with WA_DeleteOnClose are only scheduled for deletion, so the deferred
    // deletes are run here and the next test finds none of them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The pressed look is the dynamic property IsPressed on the inner child named "widget". An unset
// property reads as false.
bool pressed(QWidget* item)
{
    return item->findChild<QWidget*>(QStringLiteral("widget"))->property("IsPressed").toBool();
}

// The application sheet's rules as selector and declarations, comments dropped.
QList<QPair<QString, QStringList>> rules(QString sheet)
{
    sheet.remove(
        QRegularExpression(QStringLiteral("/\\*.*?\\*/"), QRegularExpression::DotMatchesEverythingOption));
    QList<QPair<QString, QStringList>> parsed;
    // Each piece up to a '}' holds one selector and its declarations, so nested braces are not
    // understood. SkipEmptyParts drops the empty piece after the last brace.
    for (const QString& block : sheet.split(QLatin1Char('}'), Qt::SkipEmptyParts)) {
        const int open = block.indexOf(QLatin1Char('{'));
        // A piece without '{' (for example trailing whitespace after the last rule) is not a rule.
        if (open < 0)
            continue;
        QStringList declarations;
        // Declarations are split by line, not by ';', so the expected lists in
        // styleSheetIsTheExactResource match the sheet line by line. Two declarations on one line
        // would stay one entry.
        for (const QString& d : block.mid(open + 1).split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (!d.trimmed().isEmpty())
                declarations << d.trimmed();
        }
        // The selector keeps its inner text as written, so a comma-separated group such as
        // "A:pressed, A:checked" is one entry.
        parsed.append({block.left(open).trimmed(), declarations});
    }
    return parsed;
}

// A visitor record as a poll brings it.
Visitor* record(const QString& vid, const QString& state, const QString& title)
{
    // Created without a parent, so no QObject here deletes it. The tests hand it to the store
    // through NewVisitorsFromUpdater.
    auto* v = new Visitor(nullptr);
    v->id = vid;
    v->jid = vid + QStringLiteral("@visitor.127.0.0.1");
    v->state = state;
    v->currentPageTitle = title;
    return v;
}

// The value that the details of a chat page show beside a label, once the operator opens the
// tab (a tab opened in the background makes its details when first shown).
QString detail(VisitorChatView* page, const QString& label)
{
    emit Core::ui()->activateTab(page->visitor()->id);
    // Details panel, then its table. A missing widget of either name dereferences null.
    QAbstractItemModel* model = page->findChild<QWidget*>(QStringLiteral("Details"))
                                    ->findChild<QTableView*>(QStringLiteral("list"))
                                    ->model();
    // Labels are read from column 0 and the value from column 1. An unknown label gives an empty
    // string, which looks the same as an empty value.
    for (int row = 0; row < model->rowCount(); ++row) {
        if (model->index(row, 0).data().toString() == label)
            return model->index(row, 1).data().toString();
    }
    return QString();
}

TextNotification* textFrom(const QString& vid, const QString& text, bool operatorToOperator = false)
{
    auto* n = new TextNotification;
    n->vid = vid;
    n->from = vid + QStringLiteral("@visitor.127.0.0.1/web");
    n->text = text;
    // Incoming, so the console treats it as the visitor writing. operatorToOperator marks the kind
    // that attentionOnNotifications expects to open nothing.
    n->incoming = true;
    n->operatorToOperator = operatorToOperator;
    return n;
}
} // namespace

// Drives the console's shell widgets in the test process, with Core's hub, store and network
// objects shared by all tests. One MainWindow per test lives in window. notifications records each
// popup the console sends over the private bus.
class TestFrame : public QObject
{
    Q_OBJECT

    NotificationsStandIn notifications;
    // Replaced by newWindow and reset in cleanup, so each test starts with a fresh strip and
    // stack. The store behind Core keeps its visitors across tests.
    std::unique_ptr<MainWindow> window;

    MainWindow* newWindow()
    {
        window = std::make_unique<MainWindow>(nullptr, true, nullptr);
        // A sheet on the window itself, on top of the application sheet set in initTestCase.
        window->setStyleSheet(QStringLiteral("font-size: 11px;"));
        return window.get();
    }

private slots:
    void initTestCase();
    // QtTest calls cleanup after every test function and after every data row of it, and calls the
    // private slots below in the order they are declared.
    void cleanup();

    void styleSheetIsTheExactResource();
    void plainTextEditorBorderFollowsFocus();
    void stripHoldsNineItems();
    void pressOpensWindowThatBlocksTheStrip_data();
    void pressOpensWindowThatBlocksTheStrip();
    void onlineHelpOpensAWindowPerClick();
    void aboutShowsFourLinesAndClosesOnPress_data();
    void aboutShowsFourLinesAndClosesOnPress();
    void aboutShowsTheProgramsVersion_data();
    void aboutShowsTheProgramsVersion();
    void selectorsShowPressedLookWhileMenuIsOpen_data();
    void selectorsShowPressedLookWhileMenuIsOpen();
    void menuButtonNeverLooksPressed();
    void availabilityMenuEntries();
    void languageMenuAndFlag();
    void tabOperationsKeepStripAndHostInStep_data();
    void tabOperationsKeepStripAndHostInStep();
    void marksAndTheirLooks();
    void phoneCallTabs();
    void scrollButtonsOnlyOnOverflow();
    void attentionOnNotifications_data();
    void attentionOnNotifications();
    void hostileNamesInTabs_data();
    void hostileNamesInTabs();
    void directionControlsLeaveShownNames_data();
    void directionControlsLeaveShownNames();
    void hostileTextInNotification();
    void twoHundredTabs();
    void visitorsTitleFollowsTheStore();
    void tabFollowsTheVisitorThroughADrop_data();
    void tabFollowsTheVisitorThroughADrop();
    void notificationsCoalesce_data();
    void notificationsCoalesce();
    void tabsGoneReleaseTheirVisitors();
    void tabFollowsTheVisitorsName_data();
    void tabFollowsTheVisitorsName();
    void departedVisitorIsNotBack_data();
    void departedVisitorIsNotBack();

    void cleanupTestCase();
};

void TestFrame::initTestCase()
{
    // The console's resources are registered first, since the style sheet, images and forms below
    // are read from them.
    initConsoleResources();
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    // The chat domain that record and textFrom put into visitor jids, set before Core::initialize.
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    qputenv("VANTORELL_WEBSITE", "http://127.0.0.1:9");
    // The tests compare English texts such as "Offline" and "Visitors", so the language is fixed
    // to English.
    Settings::language.setValue(QStringLiteral("en"));
    Settings::enableSounds.setValue(false);
    // The same sheet the console applies. styleSheetIsTheExactResource checks that qApp holds it
    // byte for byte.
    qApp->setStyleSheet(applicationStyleSheet());
    // By offering body-markup, the notification service tells the console that bodies are rendered
    // as markup. hostileTextInNotification relies on that to expect escaped bodies.
    notifications.capabilities = QStringList{QStringLiteral("body"), QStringLiteral("body-markup")};
    // The notification service must answer before Core starts, so that the console finds it.
    QVERIFY(notifications.start());
    Core::initialize();
}

void TestFrame::cleanup()
{
    // The window goes first, taking its tabs and chat pages with it, before the remaining top
    // levels are closed.
    window.reset();
    // Dialogs and help views that a test left open would otherwise count as windows opened by the
    // next test.
    closeAllTopLevels();
    // The console's popup dismissed, so that the next test's messages make a new one.
    QVERIFY(notifications.settle());
    // Only the last popup is dismissed. notificationsCoalesce expects its first call to open a new
    // popup, with replacesId 0.
    if (!notifications.calls.isEmpty())
        QVERIFY(notifications.dismiss(notifications.calls.last().id));
    notifications.calls.clear();
    // Back to its default, so that one row's choice does not decide whether the next row's message
    // notifies.
    Settings::alwaysShowNotifications.remove();
}

void TestFrame::cleanupTestCase()
{
    // The window is destroyed while the notification service and Core's workers are still running,
    // because its teardown may still reach them.
    window.reset();
    notifications.stop();
    Core::stopWorkers();
}

void TestFrame::styleSheetIsTheExactResource()
{
    // The resource is read directly and compared with what the console applies, so a change to the
    // file must show up in these expectations.
    QFile file(QStringLiteral(":/appStyle.css"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The exact byte count: any edit to the sheet, even whitespace, changes it and fails here.
    QCOMPARE(bytes.size(), 3296);
    QCOMPARE(bytes.indexOf('\0'), -1);
    for (char c : bytes)
        QVERIFY2(uchar(c) < 0x80, "plain ASCII");
    // The resource must be stored compressed; reading it through QFile still gives the plain text.
    QVERIFY(QResource(QStringLiteral(":/appStyle.css")).compressionAlgorithm() != QResource::NoCompression);
    QCOMPARE(applicationStyleSheet(), QString::fromLatin1(bytes));
    QCOMPARE(qApp->styleSheet(), QString::fromLatin1(bytes));

    // The declaration shared by the two textured rules, spelled with the space before the colon
    // exactly as in the sheet.
    const QString image = QStringLiteral("background-image :url(\":/Images/QuickResponses/texture.png\");");
    // The rules in file order, each with its declarations one per line, as rules() splits them.
    const QList<QPair<QString, QStringList>> expected = {
        {"QPushButton#TabButton", {"padding:4px;", "border-radius: 2px;"}},
        {"QPushButton#TabButton:hover", {"background-color: #e8e8e8;"}},
        {"QPushButton#TabButton:pressed, QPushButton#TabButton:checked", {"background-color: #c6c6c6;"}},
        {"QPushButton#cmdQuickResponses", {"padding:4px;", "border-radius: 2px;"}},
        {"QPushButton#cmdQuickResponses:hover", {"background-color: #e8e8e8;"}},
        {"QPushButton#cmdQuickResponses:pressed, QPushButton#cmdQuickResponses:checked",
         {"background-color: #c6c6c6;"}},
        {"QPushButton#cmdClose:pressed", {"border-radius: 1px;", "background-color: transparent;"}},
        {"QPushButton#LinkButtonDisabled",
         {"height: 22px;", "border-radius: 1px;", "color: #bfbfbf;", "background-color: #fff;"}},
        {"QPushButton#LinkButton",
         {"height: 22px;", "border-radius: 1px;", "color: #326eaa;", "background-color: #fff;"}},
        {"QPushButton#LinkButton:hover", {"text-decoration: underline;"}},
        {"QPushButton#LinkButton:disabled", {"color: #98b6d4;"}},
        {"QPushButton#LeftSelectorButton",
         {"font-size: 11px;", "padding: 4px;", "border-radius: 2px;", "border-top-right-radius: 0px;",
          "border-bottom-right-radius: 0px;", "border: 1px solid #999;", "border-right: 0px;",
          "background-color: #e8e8e8;"}},
        {"QPushButton#LeftSelectorButton:hover", {"background-color: #d9d9d9;"}},
        {"QPushButton#LeftSelectorButton:pressed, QPushButton#LeftSelectorButton:checked",
         {"background-color: #c6c6c6;"}},
        {"QPushButton#RightSelectorButton",
         {"font-size: 11px;", "padding:4px;", "border-radius: 2px;", "border-top-left-radius: 0px;",
          "border-bottom-left-radius: 0px;", "border: 1px solid #999;", "background-color: #e8e8e8;"}},
        {"QPushButton#RightSelectorButton:hover", {"background-color: #d9d9d9;"}},
        {"QPushButton#RightSelectorButton:pressed, QPushButton#RightSelectorButton:checked",
         {"background-color: #c6c6c6;"}},
        {"QWidget#QuickResponsesEditor", {"background-color: #f8f8f8;"}},
        {"QFrame#frmMenuPopup", {"background-color: #fff;", "border: 1px solid #aaa;"}},
        {"QFrame#frmMainMenu", {"border: 0px solid #333;", "border-right: 1px solid #aaa;"}},
        {"QFrame#frmTag", {"border-radius: 4px;", "background-color: #9bd96c;"}},
        {"QLineEdit#leTagEditor", {"border-width: 0px;", "background-color: #9bd96c;"}},
        {"QFrame#frmImport", {image}},
        {"QWidget#frmEditorBar", {image}},
        {"QPushButton#cmdImport",
         {"height: 32;", "width: 125;", "border-radius: 2px;", "border: 1px solid #999;",
          "background-color: #d9d9d9;"}},
        {"QPushButton#cmdImport:pressed", {"background-color: #bababa;"}},
        {"QPlainTextEdit", {"border: 1px solid #d9d9d9;"}},
        {"QPlainTextEdit:focus", {"border: 1px solid #adccf7;"}},
        {"QLineEdit", {"background: #fff;"}},
        {"QWidget#scrollAreaContainer", {"background: #fff;"}},
        {"QFrame#frmMenuCategory", {"background: #fff;", "border-bottom: 1px solid #aaa;"}},
        {"QFrame#frmMenuCategorySelected", {"background: #f0faff;", "border-bottom: 1px solid #aaa;"}},
        {"QFrame#frmMenuItem", {"background: #fff;", "border: 1px solid #fff;"}},
        {"QFrame#frmMenuItemSelected", {"background: #f0faff;", "border: 1px solid #b5e4f8;"}},
        {"QFrame#frmImportResponse", {"background: #fff;"}},
        {"QFrame#frmImportResponseSelected", {"background: #f0faff;"}},
    };
    const QList<QPair<QString, QStringList>> actual = rules(QString::fromLatin1(bytes));
    // The count is compared first, so a missing or extra rule fails with its size rather than as a
    // shifted pair.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        QCOMPARE(actual.at(i).first, expected.at(i).first);
        QCOMPARE(actual.at(i).second, expected.at(i).second);
    }
}

void TestFrame::plainTextEditorBorderFollowsFocus()
{
    QWidget holder;
    // Two editors, so that focus can be moved off the one whose border is read.
    auto* layout = new QHBoxLayout(&holder);
    auto* editor = new QPlainTextEdit;
    auto* other = new QPlainTextEdit;
    layout->addWidget(editor);
    layout->addWidget(other);
    holder.show();
    holder.activateWindow();
    // Focus changes reach widgets only in an active window.
    QVERIFY(QTest::qWaitForWindowActive(&holder));
    other->setFocus();
    QTRY_VERIFY(other->hasFocus());
    // The pixel at x = 0, half-way down, is on the border: #d9d9d9 is the QPlainTextEdit rule
    // without focus.
    QCOMPARE(editor->grab().toImage().pixelColor(0, editor->height() / 2), QColor(QStringLiteral("#d9d9d9")));
    editor->setFocus();
    QTRY_VERIFY(editor->hasFocus());
    // Retried, because the repaint with the focus rule's #adccf7 may come after the focus change.
    QTRY_COMPARE(editor->grab().toImage().pixelColor(0, editor->height() / 2),
                 QColor(QStringLiteral("#adccf7")));
}

void TestFrame::stripHoldsNineItems()
{
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* menu = w->findChild<MainMenu*>(QStringLiteral("menu"));
    QVERIFY(menu);
    // The menu's row layout, found by its object name.
    QHBoxLayout* row = menu->findChild<QHBoxLayout*>(QStringLiteral("horizontalLayout"));
    QCOMPARE(row->count(), 9);
    // The expected class of each item, left to right, compared with the meta-object's class name.
    const char* const kinds[] = {"OnlineStateSelector", "MenuSeparator", "MenuButton",
                                 "LanguageSelector",    "MenuButton",    "MenuButton",
                                 "MenuSeparator",       "MenuButton",    "MenuSeparator"};
    QStringList buttonTexts;
    int right = 0;
    for (int i = 0; i < 9; ++i) {
        QWidget* item = row->itemAt(i)->widget();
        QVERIFY(item);
        QCOMPARE(item->metaObject()->className(), kinds[i]);
        // right holds the previous item's right edge, so each item must start at or after it. For
        // example, an item at x 40 and width 60 gives right 100.
        QVERIFY2(item->x() >= right, "left to right"); // in order, without overlap
        right = item->x() + item->width();
        // Only the MenuButtons' texts are collected. The selectors and separators are checked by
        // class alone.
        if (auto* b = qobject_cast<MenuButton*>(item))
            buttonTexts << b->findChild<QLabel*>(QStringLiteral("text"))->text();
    }
    QCOMPARE(buttonTexts, QStringList({"Settings", "Report", "About", "Online help"}));
    // At least 100 pixels between the last item's right edge and the menu's width.
    QVERIFY2(right < menu->width() - 100, "free space to the right of the items");
}

void TestFrame::pressOpensWindowThatBlocksTheStrip_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    // Each row: the strip button's text, the class of the window it opens and that window's title.
    QTest::newRow("settings") << "Settings"
                              << "SettingsWindow"
                              << "Settings";
    QTest::newRow("bug report") << "Report"
                                << "BugReportWindow"
                                << "Bug report";
    QTest::newRow("about") << "About"
                           << "AboutWindow"
                           << "About";
}

void TestFrame::pressOpensWindowThatBlocksTheStrip()
{
    QFETCH(QString, button);
    QFETCH(QString, className);
    QFETCH(QString, title);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MenuButton* b = menuButton(w, button);
    QVERIFY(b);
    // The visible top levels of the row's class, found afresh on every call.
    const auto opened = [&className] {
        QList<QWidget*> found;
        for (QWidget* t : QApplication::topLevelWidgets()) {
            if (t->isVisible() && className == QLatin1String(t->metaObject()->className()))
                found << t;
        }
        return found;
    };

    // The window opens on the press, before any release.
    QTest::mousePress(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreIn(w, b));
    // Counted right after the press: the window is already there before the release.
    QCOMPARE(opened().size(), 1);
    QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, centreIn(w, b));
    // QPointer, so that its deletion after close can be seen.
    QPointer<QWidget> first = opened().first();
    // No parent, so it is a top level of its own and not owned by the main window.
    QVERIFY(!first->parent());
    QCOMPARE(first->windowTitle(), title);
    // Application modality is what keeps the window-handle presses below from reaching the strip.
    QCOMPARE(first->windowModality(), Qt::ApplicationModal);
    QCOMPARE(first->windowType(), Qt::Dialog);
    QVERIFY(first->testAttribute(Qt::WA_DeleteOnClose));

    // With the first window open, this press must not open another.
    pressThroughWindow(w, b); // blocked while the first is open
    QCOMPARE(opened().size(), 1);

    first->close();
    // Deletion on close is deferred, so QTRY lets the event loop run until the pointer clears.
    QTRY_VERIFY(first.isNull()); // deleted on close
    // Once the first window is gone, a press opens a new one, still only one at a time.
    pressThroughWindow(w, b);
    QCOMPARE(opened().size(), 1);
    QVERIFY(opened().first() != nullptr);
}

void TestFrame::onlineHelpOpensAWindowPerClick()
{
    // A local HTTP server serving the help page, so the views load without a network.
    LoopbackHttpServer web;
    HelpPage::addTo(web);
    QVERIFY(web.start());
    // The web front end's address goes into the environment before the window and the presses that
    // use it.
    qputenv("VANTORELL_WEB_FRONTEND", web.baseUrl().toUtf8());
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    MenuButton* b = menuButton(w, QStringLiteral("Online help"));
    QVERIFY(b);

    pressThroughWindow(w, b);
    // The help view is not modal, so the second press also reaches the button.
    pressThroughWindow(w, b); // not modal: the second press opens another
    QList<QWebView*> views = topLevels<QWebView>();
    QCOMPARE(views.size(), 2);
    for (QWebView* view : views) {
        QVERIFY(view->isVisible());
        // Both views open at the same fixed 300 by 400 size and with the same title, trailing
        // space included.
        QCOMPARE(view->size(), QSize(300, 400));
        QCOMPARE(view->windowTitle(), QStringLiteral("Online help "));
        QCOMPARE(view->windowType(), Qt::Dialog);
        QCOMPARE(view->windowModality(), Qt::NonModal);
        QVERIFY(view->settings()->testAttribute(QWebSettings::DeveloperExtrasEnabled));
        QVERIFY(view->settings()->testAttribute(QWebSettings::LocalStorageEnabled));
        // Up to 20 seconds for each view to load the page and show its #title element.
        QTRY_COMPARE_WITH_TIMEOUT(
            view->page()->mainFrame()->findFirstElement(QStringLiteral("#title")).toPlainText(),
            QStringLiteral("Vantorell Desktop help"), 20000);
    }
    // One request per view, both for the same path and query.
    QCOMPARE(web.requests.size(), 2);
    QCOMPARE(web.requests.first().path, QByteArray("/chat/index.html?c=qvlp&standalone&desktop&qt"));
    // The views are deleted here, since closing them in cleanup alone would leave them allocated.
    for (QWebView* view : views)
        delete view;
    // Unset, so that later tests see no front end address.
    qunsetenv("VANTORELL_WEB_FRONTEND");
}

void TestFrame::aboutShowsFourLinesAndClosesOnPress_data()
{
    QTest::addColumn<QString>("target");
    // Each row names the child to press: a logo, a caption, or an empty name meaning the window
    // itself.
    QTest::newRow("logo") << "label";
    QTest::newRow("caption") << "label_4";
    QTest::newRow("empty space") << "";
}

void TestFrame::aboutShowsFourLinesAndClosesOnPress()
{
    QFETCH(QString, target);
    // No parent, so only its own closing can delete it, which QPointer shows.
    QPointer<AboutWindow> about = new AboutWindow(nullptr);
    // The window has a fixed size of 385 by 223 pixels.
    QCOMPARE(about->size(), QSize(385, 223));
    // The text of a label child by object name. A missing name dereferences null.
    const auto text = [&about](const char* name) {
        return about->findChild<QLabel*>(QLatin1String(name))->text();
    };
    QCOMPARE(text("label_2"), QStringLiteral("Version"));
    QCOMPARE(text("label_3"), Endpoints::version());
    QCOMPARE(text("label_4"), QStringLiteral("You connected to"));
    QCOMPARE(text("label_5"), Endpoints::chatDomain());
    QCOMPARE(text("label_6"), QStringLiteral("Update channel:"));
    QCOMPARE(text("label_7"), QStringLiteral("none"));
    QCOMPARE(text("label_8"), QStringLiteral("Your site"));
    // The website goes in as both the link target and its text: "%1" is filled in twice.
    QCOMPARE(text("label_9"), QStringLiteral("<a href=\"%1\">%1</a>").arg(Endpoints::productWebsite()));
    about->show();
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QWidget* where = target.isEmpty() ? about.data() : about->findChild<QWidget*>(target);
    // For the window itself, the press lands 5 pixels inside its bottom-left corner. Otherwise it
    // lands in the centre of the named child.
    QTest::mouseClick(where, Qt::LeftButton, Qt::NoModifier,
                      target.isEmpty() ? QPoint(5, about->height() - 5) : where->rect().center());
    // Any of these presses closes the window, and it is deleted.
    QTRY_VERIFY(about.isNull());
}

void TestFrame::aboutShowsTheProgramsVersion_data()
{
    QTest::addColumn<QString>("programVersion");
    QTest::addColumn<QString>("shown");
    // Each row: the application version set while the window is built, and the version the window
    // must show.
    QTest::newRow("as the console sets it") << Endpoints::version() << Endpoints::version();
    QTest::newRow("another one") << "2.3.4"
                                 << "2.3.4";
    // The form's own text, where no version is set, is the build's version too.
    QTest::newRow("none set") << "" << Endpoints::version();
}

void TestFrame::aboutShowsTheProgramsVersion()
{
    QFETCH(QString, programVersion);
    QFETCH(QString, shown);
    // The application version is changed only while the window is built and restored right after.
    // So the label, read afterwards, shows what was set at construction.
    const QString before = QCoreApplication::applicationVersion();
    QCoreApplication::setApplicationVersion(programVersion);
    const std::unique_ptr<AboutWindow> about(new AboutWindow(nullptr));
    QCoreApplication::setApplicationVersion(before);
    QCOMPARE(about->findChild<QLabel*>(QStringLiteral("label_3"))->text(), shown);
    // Endpoints::version comes from the build's version macro, whatever version is set on the
    // application.
    QCOMPARE(Endpoints::version(), QStringLiteral(VANTORELL_PROJECT_VERSION));
}

void TestFrame::selectorsShowPressedLookWhileMenuIsOpen_data()
{
    QTest::addColumn<QString>("className");
    QTest::newRow("availability") << "OnlineStateSelector";
    QTest::newRow("language") << "LanguageSelector";
}

void TestFrame::selectorsShowPressedLookWhileMenuIsOpen()
{
    QFETCH(QString, className);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // Found by class name among all the window's children. The last match wins.
    QWidget* selector = nullptr;
    for (QWidget* child : w->findChildren<QWidget*>()) {
        if (className == QLatin1String(child->metaObject()->className()))
            selector = child;
    }
    QVERIFY(selector);
    // The menu is a direct child of the selector.
    QMenu* menu = selectorMenu(selector);
    // The same inner widget whose IsPressed property pressed() reads and whose colour is sampled.
    QWidget* inner = selector->findChild<QWidget*>(QStringLiteral("widget"));
    // The colour before any press, to compare against once the menu has gone.
    const QColor plain = colourInside(inner);

    QTest::mousePress(selector, Qt::LeftButton);
    QVERIFY(pressed(selector));
    // #e8e8e8 right after the press, without any event-loop turn, so the new look is applied at
    // once.
    QCOMPARE(colourInside(inner), QColor(QStringLiteral("#e8e8e8"))); // re-polished at once
    QVERIFY(menu->isVisible());
    // Below the selector (the window system may add its frame of a pixel or two).
    QVERIFY((menu->pos() - selector->mapToGlobal(QPoint(0, selector->height()))).manhattanLength() <= 4);
    // A Leave event as when the pointer moves off the selector. It must not clear the look while
    // the menu is open.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(selector, &leave);
    QVERIFY2(pressed(selector), "the look stays while the menu is open");
    // Hiding the menu ends the pressed look and restores the colour from before.
    menu->hide();
    QVERIFY(!pressed(selector));
    QCOMPARE(colourInside(inner), plain);

    // A press followed by a hidden menu, then a press and release: the selector ends up not
    // pressed. The last hide leaves no menu open for the next row.
    QTest::mousePress(selector, Qt::LeftButton);
    menu->hide();
    QTest::mousePress(selector, Qt::LeftButton);
    QTest::mouseRelease(selector, Qt::LeftButton);
    QVERIFY(!pressed(selector));
    menu->hide();
}

void TestFrame::menuButtonNeverLooksPressed()
{
    // A button made on its own, outside any window.
    MenuButton button(QPixmap(), QStringLiteral("Press me"), nullptr);
    QSignalSpy clicks(&button, SIGNAL(click()));
    // The pressed look is forced on, to see the Leave event below clear it.
    button.findChild<QWidget*>(QStringLiteral("widget"))->setProperty("IsPressed", true);
    QTest::mousePress(&button, Qt::LeftButton);
    // One click already on the press; the release adds none.
    QCOMPARE(clicks.count(), 1);
    QTest::mouseRelease(&button, Qt::LeftButton);
    QCOMPARE(clicks.count(), 1); // the press acts, not the release
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    // After Leave the forced look is gone and the label keeps its text.
    QVERIFY(!pressed(&button));
    QCOMPARE(button.findChild<QLabel*>(QStringLiteral("text"))->text(), QStringLiteral("Press me"));
}

void TestFrame::availabilityMenuEntries()
{
    // A selector made alone, with no session.
    OnlineStateSelector selector(nullptr);
    // Signed out, not connecting: "Offline".
    QCOMPARE(selector.findChild<QLabel*>(QStringLiteral("text"))->text(), QStringLiteral("Offline"));
    QStringList texts;
    // Separators are written as "|", so that the menu's structure shows in one list.
    for (QAction* a : selectorMenu(&selector)->actions()) {
        texts << (a->isSeparator() ? QStringLiteral("|") : a->text());
        // No entry has a keyboard shortcut.
        QVERIFY(a->shortcut().isEmpty());
    }
    QCOMPARE(texts,
             QStringList({"Online", "2nd line", "Away", "Offline", "|", "Change account", "|", "Exit"}));

    // "Change account": offline first, then the login dialog without automatic sign-in.
    QSignalSpy offline(Core::network(), SIGNAL(goOffline()));
    // The argument of showLoginWindow tells whether to sign in automatically. It must be false
    // here.
    QSignalSpy login(Core::ui(), SIGNAL(showLoginWindow(bool)));
    // Index 5 is "Change account", counting the separator at index 4.
    selectorMenu(&selector)->actions().at(5)->trigger();
    QCOMPARE(offline.count(), 1);
    QCOMPARE(login.count(), 1);
    QCOMPARE(login.first().first().toBool(), false);
}

void TestFrame::languageMenuAndFlag()
{
    LanguageSelector selector(nullptr);
    QStringList texts;
    // One action per language, in the menu's order.
    for (QAction* a : selectorMenu(&selector)->actions())
        texts << a->text();
    QCOMPARE(texts, QStringList({"English", QStringLiteral("Русский")}));
    QCOMPARE(selector.findChild<QLabel*>(QStringLiteral("text"))->text(), QStringLiteral("Language"));

    // The language already in use: nothing happens, no restart.
    QSignalSpy changed(Core::ui(), SIGNAL(languageChanged()));
    // English is already in use since initTestCase, so choosing it emits no languageChanged.
    selectorMenu(&selector)->actions().at(0)->trigger();
    QCOMPARE(changed.count(), 0);
    QCOMPARE(Core::ui()->language(), QStringLiteral("en"));

    // The flag of the language in use; two missing images would compare equal, so each
    // must be there and the two must differ.
    const auto argb = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); };
    // Both flags are converted to ARGB32, so the comparisons look at pixels and not at pixmap
    // formats.
    const QImage us = argb(QPixmap(QStringLiteral(":/Images/MainMenu/colored/US.png")));
    const QImage ru = argb(QPixmap(QStringLiteral(":/Images/MainMenu/colored/RU.png")));
    QVERIFY(!us.isNull());
    QVERIFY(!ru.isNull());
    QVERIFY(us != ru);
    // The pixmap the selector's "image" label shows, as a copy.
    const auto flagOf = [&](const LanguageSelector& s) {
        return argb(s.findChild<QLabel*>(QStringLiteral("image"))->pixmap(Qt::ReturnByValue));
    };
    QCOMPARE(flagOf(selector), us);
    // The menu icons are rendered at the flag's own size, so they compare pixel for pixel.
    QCOMPARE(argb(selectorMenu(&selector)->actions().at(0)->icon().pixmap(us.size())), us);
    QCOMPARE(argb(selectorMenu(&selector)->actions().at(1)->icon().pixmap(ru.size())), ru);

    // A selector made in the other language (as the restart that follows a choice makes it).
    const auto english = qScopeGuard([] { Core::ui()->setLanguage(Languages::English, false); });
    // The scope guard above sets English back even when a check below returns early.
    Core::ui()->setLanguage(Languages::Russian, false);
    // Built after the switch, so its flag shows the language in use at construction.
    LanguageSelector russian(nullptr);
    QCOMPARE(flagOf(russian), ru);
}

void TestFrame::tabOperationsKeepStripAndHostInStep_data()
{
    QTest::addColumn<QString>("operations");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("selected");
    // Steps: open:id is openChat without activation and show:id with it; activate, hubclose and
    // highlight go through the hub; click and close press the tab's button or its close button.
    // Expected: the strip left to right and the selected tab. A new tab goes right after Visitors,
    // so "open:a open:b open:c" gives "Visitors c b a".
    QTest::newRow("newest next to the list") << "open:a open:b open:c"
                                             << "Visitors c b a"
                                             << "Visitors";
    QTest::newRow("opening with activation") << "show:a show:b"
                                             << "Visitors b a"
                                             << "b";
    QTest::newRow("open tab is activated, not doubled") << "open:a open:b show:a"
                                                        << "Visitors b a"
                                                        << "a";
    QTest::newRow("a click selects") << "open:a open:b click:a"
                                     << "Visitors b a"
                                     << "a";
    QTest::newRow("closing the selected selects the page shown") << "show:a close:a"
                                                                 << "Visitors"
                                                                 << "Visitors";
    // Strip "Visitors c b a" with b selected. After b is closed, c is the tab that counts as
    // selected.
    QTest::newRow("closing the selected in the middle") << "show:a show:b show:c show:b close:b"
                                                        << "Visitors c a"
                                                        << "c";
    QTest::newRow("a click after that selects again") << "show:a open:b close:a click:b"
                                                      << "Visitors b"
                                                      << "b";
    QTest::newRow("closing another keeps the selection") << "show:a open:b close:b"
                                                         << "Visitors a"
                                                         << "a";
    QTest::newRow("reopened after close") << "open:a close:a open:a"
                                          << "Visitors a"
                                          << "Visitors";
    // Identifiers without a tab change nothing, neither the strip nor the selection.
    QTest::newRow("unknown identifiers change nothing") << "open:a activate:zz hubclose:zz highlight:zz"
                                                        << "Visitors a"
                                                        << "Visitors";
    QTest::newRow("closed through the hub") << "show:a open:b hubclose:a"
                                            << "Visitors b"
                                            << "b";
    QTest::newRow("a highlight of the tab shown after a close") << "show:a open:b hubclose:a highlight:b"
                                                                << "Visitors b"
                                                                << "b";
    // "Visitors" names the list tab, so openChat with it makes no chat page and no second button.
    QTest::newRow("no chat under the list's identifier") << "open:Visitors show:a"
                                                         << "Visitors a"
                                                         << "a";
}

void TestFrame::tabOperationsKeepStripAndHostInStep()
{
    QFETCH(QString, operations);
    QFETCH(QString, order);
    QFETCH(QString, selected);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QWidget* listPage = tabPage(w, QStringLiteral("Visitors"));
    QVERIFY(listPage);
    UIHelper* hub = Core::ui();
    // Steps are separated by single spaces. The verb is the text before the first colon, and the
    // identifier is all the rest.
    for (const QString& step : operations.split(QLatin1Char(' '))) {
        const QString verb = step.section(QLatin1Char(':'), 0, 0);
        const QString id = step.section(QLatin1Char(':'), 1);
        if (verb == QLatin1String("open"))
            emit hub->openChat(id, false);
        else if (verb == QLatin1String("show"))
            emit hub->openChat(id, true);
        else if (verb == QLatin1String("activate"))
            emit hub->activateTab(id);
        else if (verb == QLatin1String("hubclose"))
            emit hub->closeTab(id);
        else if (verb == QLatin1String("highlight"))
            emit hub->highlight(id);
        else if (verb == QLatin1String("click"))
            QTest::mouseClick(tabButton(w, id), Qt::LeftButton);
        else if (verb == QLatin1String("close"))
            QTest::mouseClick(tabButton(w, id)->findChild<QToolButton*>(QStringLiteral("cmdClose")),
                              Qt::LeftButton);
        // Deferred deletes run after every step, so a closed tab's button and page are gone before
        // the next step looks tabs up.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    QCOMPARE(stripIds(w).join(QLatin1Char(' ')), order);
    QCOMPARE(selectedTab(w), selected);
    // Every button has its page, the list tab included.
    for (const QString& id : stripIds(w))
        QVERIFY2(tabPage(w, id), qPrintable(id)); // every button has its page
    // The chat identifiers are the strip's ids after the list tab, sorted as chatPages sorts them.
    QStringList chats = stripIds(w).mid(1);
    chats.sort();
    QCOMPARE(chatPages(w), chats);
    // As many pages as buttons: no page stays behind for a closed tab.
    QCOMPARE(stack(w)->count(), stripIds(w).size());
    // The list page is the same object as before the steps.
    QCOMPARE(tabPage(w, QStringLiteral("Visitors")), listPage);
    // The tab that counts as selected is the one whose page is shown, and it is looked at.
    QCOMPARE(stack(w)->currentWidget(), tabPage(w, selected));
    QVERIFY(tabButton(w, selected)->isViewed());
    // The selected tab is viewed and not highlighted.
    QVERIFY(!panel(tabButton(w, selected))->property("highlighted").toBool());
}

void TestFrame::marksAndTheirLooks()
{
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    UIHelper* hub = Core::ui();
    // m1 is opened and selected, m2 opened in the background.
    emit hub->openChat(QStringLiteral("m1"), true);
    emit hub->openChat(QStringLiteral("m2"), false);
    TabButton* one = tabButton(w, QStringLiteral("m1"));
    TabButton* two = tabButton(w, QStringLiteral("m2"));
    // Waits until m2 is laid out wide enough for the pixel sampled by colourInside.
    QTRY_VERIFY(two->isVisible() && two->width() > 20);
    // The selected tab's panel paints #f2f2f2; a tab that is not selected paints #eaecf2.
    QCOMPARE(colourInside(panel(one)), QColor(QStringLiteral("#f2f2f2")));
    QCOMPARE(colourInside(panel(two)), QColor(QStringLiteral("#eaecf2")));

    // A highlight of the selected tab leaves it viewed and plain.
    emit hub->highlight(QStringLiteral("m1")); // the selected tab ignores it
    QVERIFY(one->isViewed());
    QVERIFY(!panel(one)->property("highlighted").toBool());
    QCOMPARE(colourInside(panel(one)), QColor(QStringLiteral("#f2f2f2")));

    emit hub->highlight(QStringLiteral("m2"));
    QVERIFY(!two->isViewed());
    // An unselected tab that is highlighted turns orange.
    QCOMPARE(colourInside(panel(two)), QColor(QStringLiteral("orange")));
    // m1 has been looked at, so the request leaves its tab.
    emit hub->closeVisitorTabIfNotUsed(QStringLiteral("m1")); // never marked: stays
    QVERIFY(tabButton(w, QStringLiteral("m1")));

    // Clicking m2 selects and views it, back to the plain selected look. m1, no longer selected,
    // paints the unselected colour.
    QTest::mouseClick(two, Qt::LeftButton); // looked at: plain selected look, viewed
    QVERIFY(two->isViewed());
    QCOMPARE(colourInside(panel(two)), QColor(QStringLiteral("#f2f2f2")));
    QCOMPARE(colourInside(panel(one)), QColor(QStringLiteral("#eaecf2")));
    // m2 has now been looked at, so it stays too.
    emit hub->closeVisitorTabIfNotUsed(QStringLiteral("m2"));
    QVERIFY(tabButton(w, QStringLiteral("m2")));
}

void TestFrame::phoneCallTabs()
{
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    UIHelper* hub = Core::ui();
    // Spies on the store's information lines, with the visitor id and the text as arguments.
    QSignalSpy information(Core::visitors(), SIGNAL(pushInformation(QString, QString)));

    // A call for a visitor without a tab opens one in the background. It gets one information line
    // with the phone number, and a lime panel.
    emit hub->openVisitorTabByCall(QStringLiteral("c1"), QStringLiteral("+7 900 000-00-01"));
    TabButton* called = tabButton(w, QStringLiteral("c1"));
    QVERIFY(called);
    QCOMPARE(selectedTab(w), QStringLiteral("Visitors")); // opened in the background
    QCOMPARE(information.count(), 1);
    QCOMPARE(information.first().at(0).toString(), QStringLiteral("c1"));
    QCOMPARE(information.first().at(1).toString(),
             QStringLiteral("Visitor called you from phone +7 900 000-00-01"));
    // Retried, as the call's mark may be painted after the signal returns.
    QTRY_COMPARE(colourInside(panel(called)), QColor(QStringLiteral("lime")));

    // A call for a visitor whose tab is open: no mark, no line.
    emit hub->openChat(QStringLiteral("c2"), false);
    // c2's tab is already open, so this call adds no line.
    emit hub->openVisitorTabByCall(QStringLiteral("c2"), QStringLiteral("+7 900 000-00-02"));
    QCOMPARE(information.count(), 1);
    // After the call, c2's tab still counts as viewed.
    QVERIFY(tabButton(w, QStringLiteral("c2"))->isViewed());

    // Called and highlighted: the later rule wins.
    emit hub->highlight(QStringLiteral("c1"));
    // A highlight after the call paints orange over the call's lime.
    QCOMPARE(colourInside(panel(called)), QColor(QStringLiteral("orange")));

    // Never looked at: the watcher's request closes it everywhere.
    emit hub->closeVisitorTabIfNotUsed(QStringLiteral("c1"));
    // A tab opened by a call and never looked at is closed by the request, with no button and no
    // page left.
    QVERIFY(!tabButton(w, QStringLiteral("c1")));
    QVERIFY(!tabPage(w, QStringLiteral("c1")));

    // Looked at once (and left again): it stays.
    emit hub->openVisitorTabByCall(QStringLiteral("c3"), QStringLiteral("+7 900 000-00-03"));
    // c3 is looked at once and then left for the list, which is enough to keep it.
    emit hub->activateTab(QStringLiteral("c3"));
    emit hub->activateTab(QStringLiteral("Visitors"));
    emit hub->closeVisitorTabIfNotUsed(QStringLiteral("c3"));
    QVERIFY(tabButton(w, QStringLiteral("c3")));
    QVERIFY(tabPage(w, QStringLiteral("c3")));
}

void TestFrame::scrollButtonsOnlyOnOverflow()
{
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    auto* left = w->findChild<QToolButton*>(QStringLiteral("cmdScrollLeft"));
    auto* right = w->findChild<QToolButton*>(QStringLiteral("cmdScrollRight"));
    QScrollBar* bar = w->findChild<QScrollArea*>(QStringLiteral("scroll"))->horizontalScrollBar();
    UIHelper* hub = Core::ui();
    // Three tabs fit in the strip, so neither scroll button shows.
    for (int i = 0; i < 3; ++i)
        emit hub->openChat(QStringLiteral("s%1").arg(i), false);
    QCoreApplication::processEvents();
    QVERIFY(!left->isVisible() && !right->isVisible());

    int n = 3;
    // Tabs are added until the right button shows, with at most 60 tabs opened in all. n then
    // counts every tab opened, for closing them all at the end.
    while (!right->isVisible() && n < 60) {
        emit hub->openChat(QStringLiteral("s%1").arg(n++), false);
        QCoreApplication::processEvents();
    }
    QTRY_VERIFY(left->isVisible() && right->isVisible());
    // Room for more than three steps of 10, so the clicks below stay inside the range.
    QTRY_VERIFY(bar->maximum() > 30);
    QTRY_VERIFY(right->isEnabled());
    QVERIFY(!left->isEnabled());
    // At the start, only the right button is enabled.
    QCOMPARE(bar->value(), 0);

    right->click();
    // A click scrolls by 10 pixels.
    QCOMPARE(bar->value(), 10);
    QVERIFY(left->isEnabled());
    left->click();
    QCOMPARE(bar->value(), 0);
    QVERIFY(!left->isEnabled());

    // Three pixels before the end, a click stops at the maximum instead of going 10 further. The
    // right button is then disabled.
    bar->setValue(bar->maximum() - 3); // near the end a click stops exactly there
    right->click();
    QCOMPARE(bar->value(), bar->maximum());
    QVERIFY(!right->isEnabled());

    // Activating the leftmost tab brings it into view with room to spare.
    emit hub->activateTab(QStringLiteral("Visitors"));
    // The list tab is leftmost, so activating it scrolls back to 0.
    QCOMPARE(bar->value(), 0);
    // And the rightmost one: the oldest chat, s0.
    emit hub->activateTab(QStringLiteral("s0"));
    TabButton* last = tabButton(w, QStringLiteral("s0"));
    // s0's right edge in the viewport's coordinates must lie within the viewport's width, so the
    // whole tab shows.
    const int shownRight = last->mapTo(w->findChild<QScrollArea*>(QStringLiteral("scroll"))->viewport(),
                                       QPoint(last->width(), 0))
                               .x();
    QVERIFY(shownRight <= w->findChild<QScrollArea*>(QStringLiteral("scroll"))->viewport()->width());

    // Fewer tabs again: the buttons go.
    for (int i = 0; i < n; ++i)
        emit hub->closeTab(QStringLiteral("s%1").arg(i));
    QTRY_VERIFY(!left->isVisible() && !right->isVisible());
}

void TestFrame::attentionOnNotifications_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("active");
    QTest::addColumn<bool>("alwaysShow");
    QTest::addColumn<bool>("opens");
    QTest::addColumn<bool>("highlights");
    QTest::addColumn<bool>("notifies");
    // Columns: the kind of event, whether the window is active, the always-show setting, then
    // whether a tab opens, whether it is highlighted and whether a popup comes. For example, an
    // active window shows no popup for a message unless always-show is set.
    QTest::newRow("message, active") << "message" << true << false << true << true << false;
    QTest::newRow("message, active, always") << "message" << true << true << true << true << true;
    QTest::newRow("message, inactive") << "message" << false << false << true << true << true;
    // A message between operators opens no tab and shows no popup, even with always-show.
    QTest::newRow("operator to operator") << "o2o" << false << true << false << false << false;
    QTest::newRow("typing, inactive") << "typing" << false << true << true << false << false;
    // A redirect in the active window highlights but shows no popup, even with always-show.
    QTest::newRow("redirect, active, always") << "redirect" << true << true << true << true << false;
    QTest::newRow("redirect, inactive") << "redirect" << false << false << true << true << true;
}

void TestFrame::attentionOnNotifications()
{
    QFETCH(QString, kind);
    QFETCH(bool, active);
    QFETCH(bool, alwaysShow);
    QFETCH(bool, opens);
    QFETCH(bool, highlights);
    QFETCH(bool, notifies);
    // Set before the event is sent, since the console reads it when it notifies.
    Settings::alwaysShowNotifications.setValue(alwaysShow);
    MainWindow* w = newWindow();
    // Only active rows show and activate the window. Inactive rows build it without showing it.
    if (active) {
        w->show();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
    }
    QCOMPARE(Core::ui()->isActive(), active);
    // One id per kind, because the store keeps its visitors from row to row while each row gets a
    // new window.
    const QString vid = QStringLiteral("att-") + kind;
    // The name that the tab and the popup's summary must show.
    Core::visitors()->visitorById(vid, true)->customName = QStringLiteral("Alice");
    Network* network = Core::network();
    if (kind == QLatin1String("message") || kind == QLatin1String("o2o")) {
        emit network->messageReceived(textFrom(vid, QStringLiteral("hello"), kind == QLatin1String("o2o")));
    } else if (kind == QLatin1String("typing")) {
        // The typing and redirect notifications are made here and handed to their signals, like
        // textFrom's messages.
        auto* typing = new TypingNotification;
        typing->vid = vid;
        typing->text = QStringLiteral("hel");
        emit network->typingReceived(typing);
    } else {
        auto* redirect = new RedirectNotification;
        redirect->vid = vid;
        redirect->message = QStringLiteral("please take over");
        emit network->redirectReceived(redirect);
    }

    TabButton* b = tabButton(w, vid);
    QCOMPARE(b != nullptr, opens);
    // No kind switches away from the list.
    QCOMPARE(selectedTab(w), QStringLiteral("Visitors")); // never switched to
    if (b) {
        QCOMPARE(panel(b)->property("highlighted").toBool(), highlights);
        QCOMPARE(shownText(b), QStringLiteral("Alice"));
        // Never shown: the page is a light one, without its form or a web view.
        auto* page = qobject_cast<VisitorChatView*>(tabPage(w, vid));
        QVERIFY(page);
        // A tab that was never shown gets a page with no child widgets at all.
        QVERIFY(page->findChildren<QWidget*>().isEmpty());
    }
    if (notifies) {
        // The popup's summary is the visitor's name. Its body is the message, or for a redirect
        // its message text.
        QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, 10000);
        QCOMPARE(notifications.calls.first().summary, QStringLiteral("Alice"));
        QCOMPARE(notifications.calls.first().body, kind == QLatin1String("redirect")
                                                       ? QStringLiteral("please take over")
                                                       : QStringLiteral("hello"));
    } else {
        // A popup started by the event would have come by the time the bus has settled.
        QCoreApplication::sendPostedEvents();
        // Once the bus has settled, a popup from the event would have been recorded.
        QVERIFY(notifications.settle());
        QCOMPARE(notifications.calls.size(), 0);
    }
}

void TestFrame::hostileNamesInTabs_data()
{
    QTest::addColumn<QString>("name");
    // Markup with an image pointing at a local address, where nothing is expected to load.
    QTest::newRow("markup") << "<b>Bold</b><img src='http://127.0.0.1:9/x.png'>";
    QTest::newRow("very long") << QString(5000, QLatin1Char('W'));
    // A newline, a carriage return, a tab, a control character and a terminal escape sequence.
    QTest::newRow("line breaks and controls") << QStringLiteral("Eve\nline two\r\tthree\x01\x1b[2J");
    // The Unicode paragraph and line separators, which would break a label's text onto new lines.
    QTest::newRow("paragraph separator") << QStringLiteral("Eve\u2029Mallory\u2028x");
}

void TestFrame::hostileNamesInTabs()
{
    QFETCH(QString, name);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    // A plain tab whose height the hostile one must keep.
    emit Core::ui()->openChat(QStringLiteral("plain"), false);
    // A different id for each row's name, since the store outlives the window.
    const QString vid = QStringLiteral("hostile%1").arg(qHash(name));
    Core::visitors()->visitorById(vid, true)->customName = name;
    emit Core::ui()->openChat(vid, false);
    TabButton* plain = tabButton(w, QStringLiteral("plain"));
    TabButton* hostile = tabButton(w, vid);
    QVERIFY(hostile);
    QTRY_VERIFY(hostile->isVisible());
    auto* label = hostile->findChild<QLabel*>(QStringLiteral("label"));
    // Plain text, so the markup is shown as typed and no image is fetched.
    QCOMPARE(label->textFormat(), Qt::PlainText);
    // The shown name, on one line, cut with an ellipsis where it is too wide.
    QString oneLine = Core::visitors()->visitorById(vid, false)->shownName();
    for (QChar& c : oneLine) {
        if (c.category() == QChar::Other_Control || c == QChar(0x2028) || c == QChar(0x2029))
            c = QLatin1Char(' ');
    }
    const QString shown = label->text();
    // An elided name ends in an ellipsis. Without it, the label must be a prefix of the expected
    // text and no longer than it.
    if (shown.endsWith(QChar(0x2026)))
        QVERIFY2(oneLine.startsWith(shown.chopped(1)) && shown.size() <= oneLine.size(), qPrintable(shown));
    else
        QCOMPARE(shown, oneLine);
    // Nothing that breaks or controls the line is left in the label.
    for (QChar c : label->text())
        QVERIFY2(c.category() != QChar::Other_Control && c != QChar(0x2028) && c != QChar(0x2029),
                 "shown on one line");
    // The text's width, measured with the label's own font, fits the tab's limit.
    QVERIFY(label->fontMetrics().horizontalAdvance(label->text()) <= TabButton::maximumTextWidth);
    // The hostile name does not make its tab taller than the plain one, and the strip stays under
    // 60 pixels.
    QCOMPARE(hostile->height(), plain->height()); // the strip keeps its height
    QVERIFY(strip(w)->height() < 60);
}

void TestFrame::directionControlsLeaveShownNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown");
    // Direction controls are dropped without a trace, while line breaks become one space each.
    // Here "Anna", the override and "gnp.exe" become "Annagnp.exe".
    QTest::newRow("right-to-left override")
        << QStringLiteral("Anna\u202Egnp.exe") << QStringLiteral("Annagnp.exe");
    QTest::newRow("left-to-right override") << QStringLiteral("\u202DAnna\u202C") << QStringLiteral("Anna");
    QTest::newRow("embeddings and pop")
        << QStringLiteral("\u202BMal\u202Alory\u202C\u202C") << QStringLiteral("Mallory");
    QTest::newRow("isolates") << QStringLiteral("\u2067Eve\u2069 \u2066x\u2069 \u2068y")
                              << QStringLiteral("Eve x y");
    QTest::newRow("marks") << QStringLiteral("\u200FBob\u200E\u061C") << QStringLiteral("Bob");
    QTest::newRow("override and separators") << QStringLiteral("Ann\u202Eexe.gpj\u202C\u2028SECOND\u2029LINE")
                                             << QStringLiteral("Annexe.gpj SECOND LINE");
    // "\r\n" becomes one space, not two: "Eve\r\nline\ntwo" becomes "Eve line two".
    QTest::newRow("line breaks") << QStringLiteral("Eve\r\nline\ntwo") << QStringLiteral("Eve line two");
    // Right-to-left letters themselves are kept as they are.
    QTest::newRow("a right-to-left name as it is")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 42") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 42");
}

void TestFrame::directionControlsLeaveShownNames()
{
    QFETCH(QString, name);
    QFETCH(QString, shown);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    VisitorHelper* store = Core::visitors();
    const QString vid = QStringLiteral("bidi%1").arg(qHash(name));
    // A listed visitor, so that both the tab and the visitor list show its name.
    Visitor* visitor = record(vid, QStringLiteral("browse"), QStringLiteral("Home"));
    visitor->customName = name;
    // A poll: the ids online, then the records that changed.
    store->NewVisitorsFromUpdater({vid}, {visitor});
    emit Core::ui()->openChat(vid, false);

    // The tab.
    auto* label = tabButton(w, vid)->findChild<QLabel*>(QStringLiteral("label"));
    QCOMPARE(label->text(), shown);
    // The list: its name, as shown and as its tool tip says it.
    QAbstractItemModel* list = tabPage(w, QStringLiteral("Visitors"))->findChild<QTreeView*>()->model();
    // The list's row is found by the visitor id in UserRole, searched recursively through child
    // rows. Exactly one row must have it.
    const QModelIndexList found =
        list->match(list->index(0, 0), Qt::UserRole, vid, 1, Qt::MatchRecursive | Qt::MatchExactly);
    QCOMPARE(found.size(), 1);
    const QModelIndex cell = found.first().siblingAtColumn(0);
    // The text shown and the tool tip are both cleaned of direction controls.
    QCOMPARE(cell.data(Qt::DisplayRole).toString(), shown);
    QCOMPARE(cell.data(Qt::ToolTipRole).toString(), shown);
    // The record itself keeps what the service sent.
    QCOMPARE(visitor->customName, name);
    // An empty poll, so that this visitor leaves the list before the next row.
    store->NewVisitorsFromUpdater({}, {});
}

void TestFrame::hostileTextInNotification()
{
    // Built but not shown, so the application is inactive and the message notifies.
    MainWindow* w = newWindow(); // not shown: the application is inactive
    Q_UNUSED(w)
    const QString vid = QStringLiteral("hostile-text");
    // A name with markup and an ampersand, to see how the summary is sent.
    Core::visitors()->visitorById(vid, true)->customName = QStringLiteral("<i>Mallory</i> & co");
    emit Core::network()->messageReceived(
        textFrom(vid, QStringLiteral("<a href='http://127.0.0.1:9/'>click</a> & <b>now</b>")));
    QTRY_COMPARE_WITH_TIMEOUT(notifications.calls.size(), 1, 10000);
    // The body is rendered as markup by this service: it gets the text escaped.
    QCOMPARE(
        notifications.calls.first().body,
        QStringLiteral("&lt;a href='http://127.0.0.1:9/'&gt;click&lt;/a&gt; &amp; &lt;b&gt;now&lt;/b&gt;"));
    // The summary goes as plain text, unescaped.
    QCOMPARE(notifications.calls.first().summary, QStringLiteral("<i>Mallory</i> & co")); // plain text
}

void TestFrame::twoHundredTabs()
{
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    UIHelper* hub = Core::ui();
    QStringList ids;
    // Every tab opens in the background, each new one next to the list, so many199 ends up
    // leftmost after Visitors.
    for (int i = 0; i < 200; ++i) {
        ids << QStringLiteral("many%1").arg(i);
        emit hub->openChat(ids.last(), false);
    }
    // 201 buttons: the 200 chats and the list.
    QCOMPARE(stripButtons(w).size(), 201);
    QTRY_VERIFY(w->findChild<QToolButton*>(QStringLiteral("cmdScrollRight"))->isVisible());

    // Close every third through its close button, from both ends of the strip.
    QStringList closed;
    // Every third step closes one tab: even steps take ids[i] and odd steps ids[199 - i]. So i 0
    // closes many0, i 3 closes many196, and i 6 closes many6. closed records each tab closed.
    for (int i = 0; i < 200; i += 3) {
        const QString id = ids.at(i % 2 ? 199 - i : i);
        if (closed.contains(id))
            continue;
        closed << id;
        QTest::mouseClick(tabButton(w, id)->findChild<QToolButton*>(QStringLiteral("cmdClose")),
                          Qt::LeftButton);
    }
    // All the closed tabs' deletions run at once, before the strip is read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList expected{QStringLiteral("Visitors")};
    // What remains, newest first after the list, as the strip orders it.
    for (int i = 199; i >= 0; --i) {
        if (!closed.contains(ids.at(i)))
            expected << ids.at(i);
    }
    QCOMPARE(stripIds(w), expected);
    QCOMPARE(stack(w)->count(), expected.size());
    QStringList chats = expected.mid(1);
    chats.sort();
    QCOMPARE(chatPages(w), chats);

    // A tab from the middle of the strip, which can lie outside the visible part, is still
    // selected by a click.
    const QString middle = expected.at(expected.size() / 2);
    QTest::mouseClick(tabButton(w, middle), Qt::LeftButton);
    QCOMPARE(stack(w)->currentWidget(), tabPage(w, middle));
    QCOMPARE(selectedTab(w), middle);
}

void TestFrame::visitorsTitleFollowsTheStore()
{
    MainWindow* w = newWindow();
    // Before any count update, the list tab shows just "Visitors".
    QCOMPARE(shownText(tabButton(w, QStringLiteral("Visitors"))), QStringLiteral("Visitors"));
    // The list tab cannot be closed: its close button is hidden.
    QVERIFY(tabButton(w, QStringLiteral("Visitors"))
                ->findChild<QToolButton*>(QStringLiteral("cmdClose"))
                ->isHidden());
    // After updateOnlineCount, the title carries the store's online count in brackets.
    emit Core::ui()->updateOnlineCount();
    QCOMPARE(shownText(tabButton(w, QStringLiteral("Visitors"))),
             QStringLiteral("Visitors (%1)").arg(Core::visitors()->onlineCount()));

    // Visitors not listed yet who write are counted as their messages come, not at the next
    // poll.
    const int before = Core::visitors()->onlineCount();
    // Twelve different visitors who are not listed each write once.
    for (int i = 0; i < 12; ++i)
        emit Core::network()->messageReceived(
            textFrom(QStringLiteral("unlisted-writer%1").arg(i), QStringLiteral("hello")));
    // Each of them is counted once their message comes.
    QTRY_COMPARE(Core::visitors()->onlineCount(), before + 12);
    QCOMPARE(shownText(tabButton(w, QStringLiteral("Visitors"))),
             QStringLiteral("Visitors (%1)").arg(before + 12));
}

void TestFrame::tabFollowsTheVisitorThroughADrop_data()
{
    QTest::addColumn<QString>("openedBy");
    QTest::addColumn<bool>("known"); // in the store before the tab opens
    QTest::newRow("a message") << "message" << false;
    QTest::newRow("a message of a listed visitor") << "message" << true;
    QTest::newRow("a typing preview") << "typing" << false;
    QTest::newRow("a redirect notice") << "redirect" << false;
    QTest::newRow("a phone call") << "call" << false;
    QTest::newRow("the list") << "list" << true;
    QTest::newRow("a message while gone") << "message, then gone, then a message" << true;
}

void TestFrame::tabFollowsTheVisitorThroughADrop()
{
    QFETCH(QString, openedBy);
    QFETCH(bool, known);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    VisitorHelper* store = Core::visitors();
    Network* network = Core::network();
    // The id depends on both columns, so no two rows share a record in the store.
    const QString vid = QStringLiteral("drop-%1-%2").arg(qHash(openedBy)).arg(known);
    // An empty poll first, so that nothing a previous test listed is online.
    store->NewVisitorsFromUpdater({}, {});
    if (known)
        store->NewVisitorsFromUpdater({vid}, {record(vid, QStringLiteral("chat"), QStringLiteral("Home"))});
    QSignalSpy information(store, SIGNAL(pushInformation(QString, QString)));

    // startsWith catches both message rows and the "message, then gone, then a message" row.
    if (openedBy.startsWith(QLatin1String("message"))) {
        emit network->messageReceived(textFrom(vid, QStringLiteral("hello")));
    } else if (openedBy == QLatin1String("typing")) {
        auto* typing = new TypingNotification;
        typing->vid = vid;
        typing->text = QStringLiteral("hel");
        emit network->typingReceived(typing);
    } else if (openedBy == QLatin1String("redirect")) {
        auto* redirect = new RedirectNotification;
        redirect->vid = vid;
        redirect->message = QStringLiteral("take over");
        emit network->redirectReceived(redirect);
    } else if (openedBy == QLatin1String("call")) {
        emit Core::ui()->openVisitorTabByCall(vid, QStringLiteral("+7 900 000-00-09"));
    } else {
        emit Core::ui()->openChat(vid, false);
    }
    auto* page = qobject_cast<VisitorChatView*>(tabPage(w, vid));
    QVERIFY(page);
    // Whatever opened it, the page holds the store's own record.
    QCOMPARE(page->visitor(), store->visitorById(vid, false));
    // Looked at, so that the page follows the record from here on.
    emit Core::ui()->activateTab(vid);
    QVERIFY(page->findChild<ChatControl*>(QStringLiteral("chat")) &&
            page->findChild<ChatControl*>(QStringLiteral("chat"))->isVisible());

    // Gone from one poll: the tab's record is marked offline and stays the tab's.
    store->NewVisitorsFromUpdater({}, {});
    QCOMPARE(page->visitor()->state, QStringLiteral("offline"));
    // Only the last row writes while gone.
    if (openedBy.endsWith(QLatin1String("a message"))) {
        // The visitor writes while gone: the tab keeps its record, no second one is made
        // (the notification looks the visitor up too).
        Settings::alwaysShowNotifications.setValue(true);
        emit network->messageReceived(textFrom(vid, QStringLiteral("still here")));
        // The store still returns the page's record, and the visitor writing while gone is not
        // counted online.
        QCOMPARE(store->visitorById(vid, false), page->visitor());
        QCOMPARE(store->onlineCount(), 0);
    }

    // Back in the next one: the tab follows the store's record.
    store->NewVisitorsFromUpdater({vid}, {record(vid, QStringLiteral("chat"), QStringLiteral("Checkout"))});
    // On return the page's record is the store's again, now in state "chat", with redirect and
    // send enabled.
    QCOMPARE(store->visitorById(vid, false), page->visitor());
    QCOMPARE(page->visitor()->state, QStringLiteral("chat"));
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("cmdRedirect"))->isEnabled());
    QVERIFY(page->findChild<QWidget*>(QStringLiteral("cmdSend"))->isEnabled());
    // The details show the title from the newest record.
    QCOMPARE(detail(page, QStringLiteral("Title")), QStringLiteral("Checkout"));
    QStringList lines;
    // Only this visitor's lines count. The last must be "Visitor is online", and "Visitor has gone
    // offline" must have come before it.
    for (const QList<QVariant>& line : qAsConst(information)) {
        if (line.at(0).toString() == vid)
            lines << line.at(1).toString();
    }
    QVERIFY2(lines.endsWith(QStringLiteral("Visitor is online")), qPrintable(lines.join(QLatin1Char('|'))));
    QVERIFY(lines.contains(QStringLiteral("Visitor has gone offline")));

    // Closed, the tab no longer holds the record: released once the visitor has gone, and
    // the next return is a new one.
    QPointer<Visitor> kept = page->visitor();
    // After the close and its deferred deletes, no tab holds the record, and the next empty poll
    // lets it go.
    emit Core::ui()->closeTab(vid);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    store->NewVisitorsFromUpdater({}, {});
    // Retried, since the record may be released through deferred deletion.
    QTRY_VERIFY(kept.isNull());
    information.clear();
    // A return after that is a new record, with no information line. The last empty poll clears it
    // for the next row.
    store->NewVisitorsFromUpdater({vid}, {record(vid, QStringLiteral("chat"), QStringLiteral("Again"))});
    QCOMPARE(information.count(), 0);
    store->NewVisitorsFromUpdater({}, {});
}

void TestFrame::notificationsCoalesce_data()
{
    QTest::addColumn<int>("visitors");
    QTest::addColumn<int>("each"); // messages of every visitor
    QTest::addColumn<QString>("summary");
    QTest::addColumn<QString>("body");
    // Columns: how many visitors write, how many messages each sends, and the final popup's
    // summary and body. One visitor keeps its own name as the summary, and the body is its last
    // line. Several visitors get counts: 2 visitors with 3 messages each give "6 new messages from
    // 2 visitors".
    QTest::newRow("one visitor writing a burst") << 1 << 300 << "burst-0"
                                                 << "line 299";
    QTest::newRow("fifty visitors writing once") << 50 << 1 << "New messages"
                                                 << "50 new messages from 50 visitors";
    QTest::newRow("two visitors") << 2 << 3 << "New messages"
                                  << "6 new messages from 2 visitors";
}

void TestFrame::notificationsCoalesce()
{
    QFETCH(int, visitors);
    QFETCH(int, each);
    QFETCH(QString, summary);
    QFETCH(QString, body);
    // Not shown, so the application is inactive and messages notify.
    MainWindow* w = newWindow(); // not shown: the application is inactive
    Q_UNUSED(w)
    Network* network = Core::network();
    for (int i = 0; i < each; ++i) {
        for (int v = 0; v < visitors; ++v)
            emit network->messageReceived(
                textFrom(QStringLiteral("burst-%1").arg(v), QStringLiteral("line %1").arg(i)));
    }
    // The last popup as "summary|body", or an empty string before the first one.
    const auto last = [this] {
        return notifications.calls.isEmpty()
                   ? QString()
                   : notifications.calls.last().summary + QLatin1Char('|') + notifications.calls.last().body;
    };
    // Up to 10 seconds for the last popup to show the final count.
    QTRY_VERIFY2_WITH_TIMEOUT(last() == summary + QLatin1Char('|') + body, qPrintable(last()), 10000);
    QVERIFY(notifications.settle()); // nothing more comes
    // One popup on the screen, updated in place: the first message at once, the rest in
    // one or two replacements of it.
    const QList<NotificationsStandIn::Call> calls = notifications.calls;
    // However many messages come, there are three calls at most.
    QVERIFY2(calls.size() <= 3, qPrintable(QString::number(calls.size())));
    // The first call opens a new popup, not a replacement.
    QCOMPARE(calls.first().replacesId, 0u); // the popup of the test before was dismissed
    // The first popup is the very first message, from burst-0.
    QCOMPARE(calls.first().summary, QStringLiteral("burst-0"));
    QCOMPARE(calls.first().body, QStringLiteral("line 0"));
    // Each later call replaces the first popup in place.
    for (int i = 1; i < calls.size(); ++i)
        QCOMPARE(calls.at(i).replacesId, calls.first().id);
    QCOMPARE(calls.last().summary, summary);
    QCOMPARE(calls.last().body, body);
}

void TestFrame::tabsGoneReleaseTheirVisitors()
{
    // A visitor gone from the list with its tab open stays for the tab, as long as the tab.
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    VisitorHelper* store = Core::visitors();
    // An empty poll first, then "kept" is listed. "unknown" is only ever a writer.
    store->NewVisitorsFromUpdater({}, {});
    store->NewVisitorsFromUpdater({QStringLiteral("kept")}, {record(QStringLiteral("kept"), "chat", "Home")});
    // A message opens a tab for each, as in attentionOnNotifications.
    emit Core::network()->messageReceived(textFrom(QStringLiteral("kept"), QStringLiteral("hello")));
    emit Core::network()->messageReceived(textFrom(QStringLiteral("unknown"), QStringLiteral("hello")));
    QPointer<Visitor> kept = store->visitorById(QStringLiteral("kept"), false);
    QPointer<Visitor> unknown = store->visitorById(QStringLiteral("unknown"), false);
    QVERIFY(kept && unknown);
    // Both leave the list in one poll; 100 ms lets any deferred deletion run. Both must still
    // exist, with the listed one marked offline.
    store->NewVisitorsFromUpdater({}, {});
    QTest::qWait(100);
    QVERIFY(kept && unknown);
    QCOMPARE(kept->state, QStringLiteral("offline"));

    // The window goes (as after a language change): its tabs with it, and their visitors.
    window.reset();
    // With the window gone, neither tab holds its record, and both records are released.
    QTRY_VERIFY(kept.isNull());
    QTRY_VERIFY(unknown.isNull());
}

void TestFrame::tabFollowsTheVisitorsName_data()
{
    QTest::addColumn<bool>("listed"); // in the store before the tab opens
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    // Each row: whether the visitor is listed before its tab opens, then the name before and
    // after. Without a listing, the tab shows the id until a record with a name comes.
    QTest::newRow("renamed") << true << "Old Name"
                             << "New Name";
    QTest::newRow("wrote before the first poll") << false << "hv-early"
                                                 << "History Visitor";
}

void TestFrame::tabFollowsTheVisitorsName()
{
    QFETCH(bool, listed);
    QFETCH(QString, before);
    QFETCH(QString, after);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    VisitorHelper* store = Core::visitors();
    // A fixed id per row, since the store outlives the window.
    const QString vid = listed ? QStringLiteral("renamed") : QStringLiteral("hv-early");
    store->NewVisitorsFromUpdater({}, {});
    if (listed) {
        Visitor* visitor = record(vid, QStringLiteral("chat"), QStringLiteral("Home"));
        visitor->customName = before;
        store->NewVisitorsFromUpdater({vid}, {visitor});
        emit Core::ui()->openChat(vid, false);
    } else {
        // The unlisted visitor's tab is opened by a message.
        emit Core::network()->messageReceived(textFrom(vid, QStringLiteral("hello")));
    }
    // Waits for the tab to appear before its name is read.
    QTRY_VERIFY(tabButton(w, vid));
    QCOMPARE(shownText(tabButton(w, vid)), before);

    Visitor* renamed = record(vid, QStringLiteral("chat"), QStringLiteral("Home"));
    renamed->customName = after;
    // A poll with a record carrying the new name renames the tab and the page's record.
    store->NewVisitorsFromUpdater({vid}, {renamed});
    QCOMPARE(shownText(tabButton(w, vid)), after);
    auto* page = qobject_cast<VisitorChatView*>(tabPage(w, vid));
    QCOMPARE(page->visitor()->shownName(), after);
    // Closed and cleared, so the next row starts from an empty store.
    emit Core::ui()->closeTab(vid);
    store->NewVisitorsFromUpdater({}, {});
}

void TestFrame::departedVisitorIsNotBack_data()
{
    QTest::addColumn<bool>("tabOpen");
    // A visitor that came and went between polls, or one gone while its chat tab is open.
    QTest::newRow("came and went within a poll") << false;
    QTest::newRow("gone with the chat tab open") << true;
}

void TestFrame::departedVisitorIsNotBack()
{
    QFETCH(bool, tabOpen);
    MainWindow* w = newWindow();
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    VisitorHelper* store = Core::visitors();
    const QString vid = tabOpen ? QStringLiteral("departed-tab") : QStringLiteral("departed");
    store->NewVisitorsFromUpdater({}, {});
    VisitorChatView* page = nullptr;
    // With a tab: listed, opened and shown so that its chat control exists, then gone from a poll.
    if (tabOpen) {
        store->NewVisitorsFromUpdater({vid}, {record(vid, QStringLiteral("chat"), QStringLiteral("Home"))});
        emit Core::ui()->openChat(vid, true);
        page = qobject_cast<VisitorChatView*>(tabPage(w, vid));
        QVERIFY(page && page->findChild<ChatControl*>(QStringLiteral("chat")));
        store->NewVisitorsFromUpdater({}, {});
    }
    // The spy starts here, so lines from the setup above do not count.
    QSignalSpy information(store, SIGNAL(pushInformation(QString, QString)));

    // The poll's changed records carry the visitor, its online ids do not.
    store->NewVisitorsFromUpdater({}, {record(vid, QStringLiteral("chat"), QStringLiteral("Checkout"))});
    // A record without its id among those online does not count, does not appear in the list and
    // adds no line.
    QCOMPARE(shownText(tabButton(w, QStringLiteral("Visitors"))), QStringLiteral("Visitors (0)"));
    QAbstractItemModel* list = tabPage(w, QStringLiteral("Visitors"))->findChild<QTreeView*>()->model();
    QVERIFY(list->match(list->index(0, 0), Qt::UserRole, vid, 1, Qt::MatchRecursive | Qt::MatchExactly)
                .isEmpty());
    QCOMPARE(information.count(), 0); // never "Visitor is online"
    if (tabOpen) {
        // The tab keeps the record offline. Redirect is disabled, send stays enabled.
        QCOMPARE(page->visitor()->state, QStringLiteral("offline"));
        QVERIFY(!page->findChild<QWidget*>(QStringLiteral("cmdRedirect"))->isEnabled());
        QVERIFY(page->findChild<QWidget*>(QStringLiteral("cmdSend"))->isEnabled());
        // The details still take the newest record's title.
        QCOMPARE(detail(page, QStringLiteral("Title")), QStringLiteral("Checkout"));
        // The tab is closed so that the record can go before the next row.
        emit Core::ui()->closeTab(vid);
    }
}

int main(int argc, char** argv)
{
    PrivateBus bus; // before the application object, which may reach the bus
    QApplication app(argc, argv);
    TestFrame test;
    // The test's own command-line arguments are passed through to QtTest.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_frame.moc"
