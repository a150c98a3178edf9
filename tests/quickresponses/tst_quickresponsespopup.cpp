// The quick-response popup on the real store, whose own list comes from the stand-in, drawn
// with the application's style sheet: what the two columns list for a typed text and how
// they draw it, keys and mouse, the width and height rules.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/Console.h"
#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuItem.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Desktop/Widgets/ElideLabel.h"
#include "Network/QuickResponse.h"
#include "quickresponses/QuickResponsesPopupRows.h"
#include "quickresponses/QuickResponsesSession.h"

#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QtTest>

using namespace QuickResponsesTest;

namespace {
// The widths of a frame each time its window was painted.
class PaintedWidths : public QObject
{
public:
    PaintedWidths(QWidget* inWindow, QWidget* inFrame) : window(inWindow), frame(inFrame)
    {
        window->installEventFilter(this);
    }
    QList<int> widths;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Paint)
            widths << frame->width();
        return false;
    }

private:
    QWidget* window;
    QWidget* frame;
};

// What the event loop does after a keystroke, until nothing is left to do for it.
void settle()
{
    for (int pass = 0; pass < 6; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}
const QString longText = QStringLiteral("Z") + QString(9999, QLatin1Char('z'));
const QString longShort = QStringLiteral("Z") + QString(39, QLatin1Char('z')) + QStringLiteral("...") +
                          QString(26, QLatin1Char('z'));
const QString markup = QStringLiteral("<b>bold</b> & <i>markup</i>");
const QString markupTag = QStringLiteral("<u>Tag</u>");
const QString wideTag = QString(60, QLatin1Char('W'));

// How many rows the screen's available height holds.
int screenRows()
{
    return QGuiApplication::primaryScreen()->availableGeometry().height() / 32;
}

// The row at index lies whole in the visible part of its column.
bool shown(QuickResponsesMenu* menu, int index)
{
    auto* popup = menu->window();
    const QRect row = rowRect(menu, index);
    return !row.isEmpty() && menu->rect().contains(row) &&
           popup->rect().contains(QRect(menu->mapTo(popup, row.topLeft()), row.size()));
}
} // namespace

class TestQuickResponsesPopup : public QObject
{
    Q_OBJECT

    Session session;
    QString login;
    std::unique_ptr<QuickResponsesMenuPopup> popup;
    QList<int> passedKeys;
    QStringList chosen;

    void use(const QString& inLogin)
    {
        if (login == inLogin)
            return;
        QVERIFY(session.signIn(inLogin));
        login = inLogin;
    }

    // A fresh popup, as a chat tab makes it, shown with the typed text.
    void open(const QString& typed)
    {
        popup = std::make_unique<QuickResponsesMenuPopup>();
        passedKeys.clear();
        chosen.clear();
        connect(popup.get(), &QuickResponsesMenuPopup::keyPressed, this,
                [this](QKeyEvent* e) { passedKeys << e->key(); });
        connect(popup.get(), &QuickResponsesMenuPopup::responseSelected, this,
                [this](const QString& text) { chosen << text; });
        popup->updateInfo();
        popup->filter(typed);
        popup->show();
        QVERIFY(QTest::qWaitForWindowExposed(popup.get()));
    }

private slots:
    void initTestCase()
    {
        // Drawn as in the console.
        initConsoleResources();
        qApp->setStyleSheet(applicationStyleSheet());
        QVERIFY(!qApp->styleSheet().isEmpty());
        QVERIFY(session.start({"pop-basic", "pop-wide", "pop-h12", "pop-h20", "pop-many", "pop-empty"}));
        QMap<QString, QList<Response>>& lists = session.scenario().quickResponses;
        lists["pop-basic"] = {response("Hello, how can I help?", "Greetings"),
                              response("hello again", "Greetings"),
                              response("Help is on the way", "Support"),
                              response("Thanks for waiting", "Support,Greetings"),
                              response(markup, markupTag),
                              response(longText, "Support")};
        lists["pop-wide"] = {response(QString(69, QLatin1Char('W')), wideTag), response("short", "Small")};
        // Five tags; "Big" has 12 responses, ten of which begin with m.
        QList<Response> twelve;
        for (int i = 0; i < 12; ++i) {
            QString category = "Big";
            if (i < 4)
                category += ",T" + QString::number(i);
            twelve << response((i < 10 ? "m" : "z") + QString::number(i), category);
        }
        lists["pop-h12"] = twelve;
        QList<Response> twenty;
        for (int i = 0; i < 20; ++i)
            twenty << response("m" + QString::number(i), "Big");
        lists["pop-h20"] = twenty;
        // 500 responses over 20 tags, a tag named twice, and the store's reserved marker.
        QList<Response> many;
        for (int i = 0; i < 500; ++i)
            many << response("resp " + QString::number(i),
                             QStringLiteral("T%1").arg(i % 20, 2, 10, QChar('0')));
        many << response("twice", "A,A") << response("marked", noTagMarker + ",Real");
        lists["pop-many"] = many;
    }

    void cleanupTestCase()
    {
        popup.reset();
        session.stop();
    }

    void emptyBeforeTheListArrives()
    {
        QuickResponsesMenuPopup early;
        QSignalSpy height(&early, SIGNAL(heightChanged()));
        early.filter("he");
        QCOMPARE(mainMenuOf(&early)->count(), 0);
        QCOMPARE(early.height(), 0);
        QCOMPARE(height.count(), 1);
        // Keys on an empty menu do nothing.
        QTest::keyClick(&early, Qt::Key_Down);
        QTest::keyClick(&early, Qt::Key_Return);
        QCOMPARE(mainMenuOf(&early)->currentItemIndex(), -1);
    }

    void rowsForTypedText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<int>("selected");
        const QStringList categories{"C:" + markupTag, "C:Greetings", "C:Support"};
        QTest::newRow("nothing typed: every response")
            << QString()
            << categories + QStringList{"R:Hello, how can I help?", "R:hello again", "R:Help is on the way",
                                        "R:Thanks for waiting",     "R:" + markup,   "R:" + longShort}
            << 3;
        QTest::newRow("he in any case")
            << "he"
            << categories + QStringList{"R:Hello, how can I help?", "R:hello again", "R:Help is on the way"}
            << 3;
        QTest::newRow("upper case") << "HEL"
                                    << categories + QStringList{"R:Hello, how can I help?", "R:hello again",
                                                                "R:Help is on the way"}
                                    << 3;
        QTest::newRow("whole word") << "hello"
                                    << categories + QStringList{"R:Hello, how can I help?", "R:hello again"}
                                    << 3;
        QTest::newRow("past the first word")
            << "Hello, how" << categories + QStringList{"R:Hello, how can I help?"} << 3;
        QTest::newRow("markup typed") << "<b>" << categories + QStringList{"R:" + markup} << 3;
        QTest::newRow("long text") << "zZz" << categories + QStringList{"R:" + longShort} << 3;
        QTest::newRow("no match: categories only, none selected") << "x" << categories << -1;
        QTest::newRow("begins with, not contains") << "again" << categories << -1;
        QTest::newRow("blank") << " " << categories << -1;
    }

    void rowsForTypedText()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, rows);
        QFETCH(int, selected);
        use("pop-basic");
        open(typed);
        QCOMPARE(rowsOf(mainMenuOf(popup)), rows);
        QCOMPARE(selectedRow(mainMenuOf(popup)), selected);
        QCOMPARE(mainMenuOf(popup)->currentItemIndex(), selected);
        if (selected >= 0)
            QCOMPARE(lookOf(mainMenuOf(popup), selected), QStringLiteral("response selected"));
        QCOMPARE(lookOf(mainMenuOf(popup), 0), QStringLiteral("category"));
        if (rows.size() > 4)
            QCOMPARE(lookOf(mainMenuOf(popup), 4), QStringLiteral("response"));
    }

    // With nothing matching, the column is as wide as its category names: each is drawn whole,
    // also where a style sheet gives the rows a larger font than the menu's own.
    void noMatchShowsWholeCategoryNames_data()
    {
        QTest::addColumn<QString>("rule");
        QTest::newRow("application style") << QString();
        QTest::newRow("larger row font")
            << QStringLiteral("QuickResponsesMenuItem QLabel#lbName { font-size: 20px; }");
    }

    void noMatchShowsWholeCategoryNames()
    {
        QFETCH(QString, rule);
        qApp->setStyleSheet(applicationStyleSheet() + rule);
        const auto restore = qScopeGuard([] { qApp->setStyleSheet(applicationStyleSheet()); });
        use("pop-basic");
        open("x");
        QuickResponsesMenu* menu = mainMenuOf(popup);
        QCOMPARE(rowsOf(menu), (QStringList{"C:" + markupTag, "C:Greetings", "C:Support"}));
        // The category rows are drawn as this row of the menu is laid out.
        QuickResponsesMenuItem* drawn = nullptr;
        for (QuickResponsesMenuItem* item : menu->findChildren<QuickResponsesMenuItem*>())
            if (item->isCategory())
                drawn = item;
        QVERIFY(drawn);
        auto* name = drawn->findChild<QLabel*>("lbName");
        const QFontMetrics metrics(name->font());
        if (!rule.isEmpty())
            QVERIFY(metrics.horizontalAdvance("Greetings") >
                    menu->fontMetrics().horizontalAdvance("Greetings"));
        for (int row = 0; row < menu->count(); ++row) {
            const QString text = shownTextAt(menu, row);
            const QImage image = rowImage(menu, row);
            QCOMPARE(drawn->width(), image.width());
            QVERIFY2(metrics.horizontalAdvance(text) <= name->contentsRect().width(),
                     qPrintable(QStringLiteral("%1: %2 > %3")
                                    .arg(text)
                                    .arg(metrics.horizontalAdvance(text))
                                    .arg(name->contentsRect().width())));
            // The ink reaches as far as the whole name does (the arrow aside).
            const int right = name->mapTo(drawn, QPoint(name->width(), 0)).x();
            int first = -1, last = -1;
            for (int x = 0; x < right; ++x)
                for (int y = 2; y < 30; ++y)
                    if (qGray(image.pixel(x, y)) < 110) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
            QVERIFY2(qAbs(last - first + 1 - metrics.horizontalAdvance(text)) <= 6, qPrintable(text));
        }
    }

    // A keystroke that narrows the main column (nothing matches any more) paints the popup
    // once, with its frames already at their new width.
    void aNarrowedColumnIsPaintedOnce()
    {
        // Taller than the screen either way: the popup keeps its height.
        use("pop-many");
        open("resp 1");
        settle();
        auto* frame = popup->findChild<QWidget*>("frmMenuPopup");
        const int wide = frame->width();
        const int height = popup->height();
        PaintedWidths painted(popup.get(), frame);
        popup->filter("resp 1x");
        settle();
        QCOMPARE(popup->height(), height);
        QVERIFY(frame->width() < wide);
        QVERIFY(!painted.widths.isEmpty());
        QCOMPARE(painted.widths, QList<int>{frame->width()});
    }

    // Texts from the server are drawn as they are, never as markup.
    void textsStayPlain()
    {
        use("pop-basic");
        open(QString());
        for (QLabel* label : popup->findChildren<QLabel*>("lbName"))
            QCOMPARE(label->textFormat(), Qt::PlainText);
        QuickResponsesMenu* menu = mainMenuOf(popup);
        QCOMPARE(shownTextAt(menu, 0), markupTag);
        QCOMPARE(shownTextAt(menu, 7), markup);
        // The ink reaches as far as the characters do, drawn plain ("bold & markup", drawn as
        // markup, would end far sooner).
        const QFontMetrics metrics = menu->fontMetrics();
        for (int row : {0, 7}) {
            const QImage image = rowImage(menu, row);
            int first = -1, last = -1;
            for (int x = 0; x < qMin(image.width(), 410) - 20; ++x)
                for (int y = 4; y < 28; ++y)
                    if (qGray(image.pixel(x, y)) < 110) {
                        if (first < 0)
                            first = x;
                        last = x;
                    }
            const QString text = shownTextAt(menu, row);
            // (the first and last glyphs' side bearings aside)
            QVERIFY2(qAbs(last - first + 1 - metrics.horizontalAdvance(text)) <= 6, qPrintable(text));
        }
        QVERIFY(metrics.horizontalAdvance("bold & markup") + 20 < metrics.horizontalAdvance(markup));

        // A text wider than its row is shortened to the row's text area, which it fills.
        QCOMPARE(shownTextAt(menu, 8), longShort);
        const QImage image = rowImage(menu, 8);
        QVERIFY(metrics.horizontalAdvance(longShort) > image.width());
        int first = -1, last = -1;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 4; y < 28; ++y)
                if (qGray(image.pixel(x, y)) < 110) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        QVERIFY2(last < 410 - 7 && last - first > 410 - 80,
                 qPrintable(QStringLiteral("%1 %2").arg(first).arg(last)));
    }

    // Each row's colour label in the store's colour of its tag: a strip down a category's left
    // edge, a 10 x 10 square on a response (its first tag's); the arrow on categories only.
    void colourLabelsComeFromTheStore()
    {
        use("pop-basic");
        open(QString());
        QuickResponsesHelper* store = Core::quickResponses();
        QuickResponsesMenu* menu = mainMenuOf(popup);
        QCOMPARE(shownTextAt(menu, 1), QStringLiteral("Greetings"));
        QCOMPARE(shownTextAt(menu, 6), QStringLiteral("Thanks for waiting"));
        const QImage category = rowImage(menu, 1);
        const QImage response = rowImage(menu, 6);
        const QColor greetings = colourIn(store->getColorFor("Greetings", true));
        const QColor support = colourIn(store->getColorFor("Support", false));
        QVERIFY(greetings.isValid() && support.isValid() && greetings != support);
        for (int y : {2, 16, 28})
            QCOMPARE(category.pixelColor(3, y), greetings);
        int square = 0;
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 32; ++y)
                square += response.pixelColor(x, y) == support;
        QCOMPARE(square, 8 * 8); // within its 1-pixel border
        QCOMPARE(response.pixelColor(8, 15), support);
        auto arrow = [](const QImage& row) {
            int inked = 0;
            const int right = qMin(row.width(), 410);
            for (int x = right - 20; x < right - 4; ++x)
                for (int y = 4; y < 28; ++y)
                    inked += row.pixelColor(x, y) != row.pixelColor(right - 4, 16);
            return inked;
        };
        QVERIFY(arrow(category) > 0);
        QCOMPARE(arrow(response), 0);
    }

    void navigation_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        QTest::addColumn<int>("current");
        QTest::newRow("no match, Up: last category") << "x" << QList<int>{Qt::Key_Up} << 2;
        QTest::newRow("no match, Down: first row") << "x" << QList<int>{Qt::Key_Down} << 0;
        QTest::newRow("Up from the first row wraps") << "x" << QList<int>{Qt::Key_Down, Qt::Key_Up} << 2;
        QTest::newRow("Down from the last row wraps") << "x" << QList<int>{Qt::Key_Up, Qt::Key_Down} << 0;
        QTest::newRow("Up from the first response") << "he" << QList<int>{Qt::Key_Up} << 2;
        QTest::newRow("Down through responses") << "he" << QList<int>{Qt::Key_Down, Qt::Key_Down} << 5;
        QTest::newRow("Down past the end")
            << "he" << QList<int>{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down} << 0;
    }

    void navigation()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(int, current);
        use("pop-basic");
        open(typed);
        for (int key : keys)
            QTest::keyClick(popup.get(), Qt::Key(key));
        QCOMPARE(mainMenuOf(popup)->currentItemIndex(), current);
        QCOMPARE(selectedRow(mainMenuOf(popup)), current);
        QVERIFY(passedKeys.isEmpty());
        QVERIFY(popup->isVisible());
    }

    void keysPassedOn_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("passed");
        QTest::newRow("letter") << int(Qt::Key_A) << true;
        QTest::newRow("backspace") << int(Qt::Key_Backspace) << true;
        QTest::newRow("space") << int(Qt::Key_Space) << true;
        QTest::newRow("home") << int(Qt::Key_Home) << true;
        QTest::newRow("delete") << int(Qt::Key_Delete) << true;
        QTest::newRow("page down") << int(Qt::Key_PageDown) << true;
        QTest::newRow("up") << int(Qt::Key_Up) << false;
        QTest::newRow("down") << int(Qt::Key_Down) << false;
        QTest::newRow("left") << int(Qt::Key_Left) << false;
        QTest::newRow("right") << int(Qt::Key_Right) << false;
        QTest::newRow("return") << int(Qt::Key_Return) << false;
        QTest::newRow("enter") << int(Qt::Key_Enter) << false;
        QTest::newRow("escape") << int(Qt::Key_Escape) << false;
    }

    void keysPassedOn()
    {
        QFETCH(int, key);
        QFETCH(bool, passed);
        use("pop-basic");
        open("x"); // no response selected: Return and Right choose nothing
        QTest::keyClick(popup.get(), Qt::Key(key));
        QCOMPARE(passedKeys, passed ? QList<int>{key} : QList<int>{});
    }

    void returnOnACategoryClearsTheMessage()
    {
        use("pop-basic");
        open("x");
        QTest::keyClick(popup.get(), Qt::Key_Down);
        QTest::keyClick(popup.get(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{QString()});
        QVERIFY(!popup->isVisible());
    }

    void returnOnAResponseHandsOverItsWholeText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("text");
        QTest::newRow("short") << "hello a"
                               << "hello again";
        QTest::newRow("10,000 characters") << "zz" << longText;
        QTest::newRow("markup") << "<" << markup;
    }

    void returnOnAResponseHandsOverItsWholeText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, text);
        use("pop-basic");
        open(typed);
        QTest::keyClick(popup.get(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{text});
        QVERIFY(!popup->isVisible());
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
    }

    void categorySubmenu_data()
    {
        QTest::addColumn<int>("category");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("markup tag") << 0 << QStringList{"R:" + markup};
        QTest::newRow("Greetings") << 1
                                   << QStringList{"R:Hello, how can I help?", "R:hello again",
                                                  "R:Thanks for waiting"};
        QTest::newRow("Support") << 2
                                 << QStringList{"R:Help is on the way", "R:Thanks for waiting",
                                                "R:" + longShort};
    }

    void categorySubmenu()
    {
        QFETCH(int, category);
        QFETCH(QStringList, rows);
        use("pop-basic");
        open("he");
        // Hovering a category opens it and moves the keys into it, first row selected.
        hover(mainMenuOf(popup), category);
        QCOMPARE(keyedMenuOf(popup), subMenuOf(popup));
        QCOMPARE(rowsOf(subMenuOf(popup)), rows);
        QCOMPARE(selectedRow(subMenuOf(popup)), 0);
        QCOMPARE(lookOf(mainMenuOf(popup), category), QStringLiteral("category selected"));

        // Left goes back and closes it; Right on the category opens it again.
        QTest::keyClick(popup.get(), Qt::Key_Left);
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
        QCOMPARE(subMenuOf(popup)->count(), 0);
        QVERIFY(popup->isVisible());
        QTest::keyClick(popup.get(), Qt::Key_Right);
        QCOMPARE(rowsOf(subMenuOf(popup)), rows);

        // Down wraps inside the submenu; a single row stays put.
        QTest::keyClick(popup.get(), Qt::Key_Down);
        QCOMPARE(subMenuOf(popup)->currentItemIndex(), rows.size() > 1 ? 1 : 0);
        QTest::keyClick(popup.get(), Qt::Key_Up);
        QTest::keyClick(popup.get(), Qt::Key_Up);
        QCOMPARE(subMenuOf(popup)->currentItemIndex(), rows.size() - 1);

        // Right on a submenu response chooses it.
        QTest::keyClick(popup.get(), Qt::Key_Right);
        QCOMPARE(chosen.size(), 1);
        QCOMPARE(chosen.first(), rows.last() == "R:" + longShort ? longText : rows.last().mid(2));
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
        QCOMPARE(subMenuOf(popup)->count(), 0);
    }

    void hoverInTheColumns()
    {
        use("pop-basic");
        open("he");
        hover(mainMenuOf(popup), 2);
        QCOMPARE(subMenuOf(popup)->count(), 3);
        // Hovering inside the submenu only moves its selection.
        hover(subMenuOf(popup), 2);
        QCOMPARE(keyedMenuOf(popup), subMenuOf(popup));
        QCOMPARE(selectedRow(subMenuOf(popup)), 2);
        // Hovering a response of the main menu closes the submenu.
        hover(mainMenuOf(popup), 4);
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
        QCOMPARE(subMenuOf(popup)->count(), 0);
        QCOMPARE(selectedRow(mainMenuOf(popup)), 4);
        // Escape on the main menu only hides.
        QTest::keyClick(popup.get(), Qt::Key_Escape);
        QVERIFY(!popup->isVisible());
        QVERIFY(chosen.isEmpty());
    }

    void mouse()
    {
        use("pop-basic");
        open(QString());
        // A press on a response row chooses its full text.
        press(mainMenuOf(popup), 8);
        QCOMPARE(chosen, QStringList{longText});
        QVERIFY(!popup->isVisible());

        // A press on the see-through area right of the columns closes and resets the popup.
        open(QString());
        hover(mainMenuOf(popup), 1);
        QCOMPARE(keyedMenuOf(popup), subMenuOf(popup));
        const int columns = mainMenuOf(popup)->width() + subMenuOf(popup)->width();
        QVERIFY(columns < popup->width() - 10);
        QTest::mousePress(popup.get(), Qt::LeftButton, {}, QPoint(columns + 5, 5));
        QVERIFY(!popup->isVisible());
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
        QCOMPARE(subMenuOf(popup)->count(), 0);

        // A press inside the columns does nothing.
        open(QString());
        QTest::mousePress(popup.get(), Qt::LeftButton, {}, QPoint(mainMenuOf(popup)->width() - 1, 5));
        QVERIFY(popup->isVisible());
        QVERIFY(chosen.isEmpty());
    }

    // Offscreen nothing composes the windows: the popup is drawn opaque and its window is
    // only as large as the two columns, following them as the submenu opens and closes.
    void opaqueAndCutToTheColumnsWhereNothingComposes()
    {
        use("pop-basic");
        open("he");
        QVERIFY(!popup->testAttribute(Qt::WA_TranslucentBackground));
        // The columns within the popup's frame, whose borders are a pixel or two wide.
        auto* frame = popup->findChild<QFrame*>("frmMenuPopup");
        auto columns = [this, frame] {
            const QRect area = frame->geometry();
            const int menus = mainMenuOf(popup)->width() + subMenuOf(popup)->width();
            return area.topLeft() == QPoint(0, 0) && area.height() == popup->height() &&
                           area.width() >= menus && area.width() <= menus + 4
                       ? area
                       : QRect();
        };
        QTRY_COMPARE(popup->mask(), QRegion(columns()));
        QVERIFY(!columns().isEmpty());
        QCOMPARE(subMenuOf(popup)->width(), 0);
        hover(mainMenuOf(popup), 1);
        QVERIFY(subMenuOf(popup)->width() > 0);
        QTRY_COMPARE(popup->mask(), QRegion(columns()));
        QVERIFY(!columns().isEmpty());
        QVERIFY(columns().width() < popup->width());
        QTest::keyClick(popup.get(), Qt::Key_Left);
        QTRY_COMPARE(popup->mask(), QRegion(columns()));
        QVERIFY(!columns().isEmpty());
        // Drawn opaque: no see-through pixel within the columns.
        const QImage shot = popup->grab(columns()).toImage();
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                QCOMPARE(qAlpha(shot.pixel(x, y)), 255);
    }

    void widths()
    {
        use("pop-wide");
        open(QString());
        QCOMPARE(popup->width(), 825);
        // A tag wider than 370 pixels makes the column as wide as a row may be, plus one.
        QVERIFY(mainMenuOf(popup)->fontMetrics().horizontalAdvance(wideTag) > 370);
        QCOMPARE(mainMenuOf(popup)->width(), 411);
        QCOMPARE(rowsOf(mainMenuOf(popup)).mid(0, 2), (QStringList{"C:Small", "C:" + wideTag}));
        hover(mainMenuOf(popup), 1);
        QCOMPARE(subMenuOf(popup)->width(), 410);

        // Short texts: the widest text plus 40 (plus one in the main menu).
        hover(mainMenuOf(popup), 0);
        const QFontMetrics metrics = subMenuOf(popup)->fontMetrics();
        QCOMPARE(subMenuOf(popup)->width(), metrics.horizontalAdvance("short") + 40);
        popup->filter("s");
        QCOMPARE(mainMenuOf(popup)->width(), 411); // the wide tag still counts
    }

    // 32 pixels a row, for the main menu or the largest tag, whichever has more, but never
    // taller than the screen's available height (in whole rows; the columns scroll the rest).
    void heights_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("rows");
        QTest::newRow("5 categories, 10 responses, largest tag 12") << "pop-h12"
                                                                    << "m" << 15;
        QTest::newRow("largest tag above the rows") << "pop-h12"
                                                    << "zz" << 12;
        QTest::newRow("all 17 rows") << "pop-h12"
                                     << "" << 17;
        QTest::newRow("largest tag 20") << "pop-h20"
                                        << "q" << 20;
        QTest::newRow("524 rows") << "pop-many"
                                  << "" << 524;
    }

    void heights()
    {
        QFETCH(QString, who);
        QFETCH(QString, typed);
        QFETCH(int, rows);
        use(who);
        open(QString());
        QSignalSpy changed(popup.get(), SIGNAL(heightChanged()));
        popup->filter(typed);
        QCOMPARE(changed.count(), 1);
        const int height = qMin(rows * 32, screenRows() * 32);
        QCOMPARE(popup->height(), height);
        QTest::qWait(60); // the deferred resize keeps it
        QCOMPARE(popup->height(), height);
    }

    // Rows beyond the screen's height scroll into the column as the keys reach them, in the
    // main menu and in a submenu alike; the scroll bar stands beside the rows.
    void aTallPopupScrollsToTheKeys()
    {
        use("pop-many");
        open(QString());
        QuickResponsesMenu* menu = mainMenuOf(popup);
        const int last = menu->count() - 1;
        QVERIFY(last + 1 > screenRows());
        QCOMPARE(popup->height(), screenRows() * 32);
        QVERIFY(shown(menu, 22));
        QVERIFY(!shown(menu, last));
        QVERIFY(menu->width() > menu->maximumItemWidth());
        QCOMPARE(rowRect(menu, 0).width(), menu->maximumItemWidth());
        // The mouse rests over the column: the rows scrolling under it do not take the
        // selection from the keys.
        QCursor::setPos(menu->mapToGlobal(QPoint(10, 40)));
        for (int i = 0; i < 23; ++i)
            QTest::keyClick(popup.get(), Qt::Key_Up); // to the first row, then round to the last
        QCOMPARE(menu->currentItemIndex(), last);
        QVERIFY(shown(menu, last));
        QVERIFY(!shown(menu, 0));
        QTest::keyClick(popup.get(), Qt::Key_Down);
        QCOMPARE(menu->currentItemIndex(), 0);
        QVERIFY(shown(menu, 0));
        QTest::keyClick(popup.get(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{QString()}); // the category A, as before

        // T00's 25 responses are more than the screen shows.
        open(QString());
        menu = mainMenuOf(popup);
        QCOMPARE(rowsOf(menu).at(2), QStringLiteral("C:T00"));
        hover(menu, 2);
        QuickResponsesMenu* sub = subMenuOf(popup);
        QTest::qWait(60); // the column settles, as it does before the operator's next key
        QCOMPARE(sub->count(), 25);
        QVERIFY(shown(sub, 0));
        QVERIFY(!shown(sub, 24));
        QTest::keyClick(popup.get(), Qt::Key_Up);
        QCOMPARE(sub->currentItemIndex(), 24);
        QVERIFY(shown(sub, 24));
        QVERIFY(menu->width() + sub->width() < popup->width());
        QTest::keyClick(popup.get(), Qt::Key_Return);
        QCOMPARE(chosen, QStringList{"resp 480"});
    }

    void manyResponsesAndOddTags()
    {
        use("pop-many");
        open(QString());
        const QStringList rows = rowsOf(mainMenuOf(popup));
        // Twenty tags, A and Real as categories; the reserved marker is no category.
        QCOMPARE(rows.size(), 22 + 502);
        QCOMPARE(rows.first(), QStringLiteral("C:A"));
        QVERIFY(!rows.contains("C:" + noTagMarker));
        QCOMPARE(rows.at(21), QStringLiteral("C:T19"));
        // A response naming a tag twice is listed twice under it.
        hover(mainMenuOf(popup), 0);
        QCOMPARE(rowsOf(subMenuOf(popup)), (QStringList{"R:twice", "R:twice"}));
        popup->filter("resp 49");
        QCOMPARE(mainMenuOf(popup)->count(), 22 + 11);
        QCOMPARE(popup->height(), qMin(33, screenRows()) * 32);
    }

    void aReloadedStoreRefillsTheOpenPopup()
    {
        use("pop-basic");
        open("he");
        hover(mainMenuOf(popup), 1);
        QCOMPARE(mainMenuOf(popup)->textAt(3), QStringLiteral("Hello, how can I help?"));
        QCOMPARE(subMenuOf(popup)->textAt(0), QStringLiteral("Hello, how can I help?"));
        // The editor deletes a response the columns list: their rows read as empty and are
        // drawn without it, not from what was freed.
        QuickResponsesHelper* store = Core::quickResponses();
        QuickResponse* gone = store->getResponses()->at(0);
        QCOMPARE(gone->text, mainMenuOf(popup)->textAt(3));
        store->getResponses()->removeAll(gone);
        for (QList<QuickResponse*>& tagged : *store->getTagResponsesMap())
            tagged.removeAll(gone);
        delete gone;
        QCOMPARE(mainMenuOf(popup)->textAt(3), QString());
        QCOMPARE(subMenuOf(popup)->textAt(0), QString());
        QVERIFY(!popup->grab().isNull());

        QSignalSpy changed(popup.get(), SIGNAL(heightChanged()));
        // Another sign-in replaces (and deletes) the responses the rows show.
        use("pop-wide");
        QVERIFY(changed.count() >= 1);
        QCOMPARE(keyedMenuOf(popup), mainMenuOf(popup));
        QCOMPARE(subMenuOf(popup)->count(), 0);
        QCOMPARE(rowsOf(mainMenuOf(popup)), (QStringList{"C:Small", "C:" + wideTag}));
        QVERIFY(!popup->grab().isNull());
        popup->filter(QString());
        QCOMPARE(mainMenuOf(popup)->count(), 4);
        QCOMPARE(mainMenuOf(popup)->textAt(2), QString(69, QLatin1Char('W')));
    }

    void elideLabel_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << "short" << false;
        QTest::newRow("too wide") << "start " + QString(200, QLatin1Char('x')) + " end" << true;
        QTest::newRow("markup") << "<b>" + QString(200, QLatin1Char('y')) + "</b>" << true;
    }

    void elideLabel()
    {
        QFETCH(QString, text);
        QFETCH(bool, elided);
        ElideLabel label;
        label.setFixedSize(120, 16);
        label.setText(text);
        label.show();
        QVERIFY(QTest::qWaitForWindowExposed(&label));
        const QString shown = label.shownText();
        if (!elided) {
            QCOMPARE(shown, text);
            return;
        }
        QVERIFY(shown.contains(QChar(0x2026)));
        QVERIFY(label.fontMetrics().horizontalAdvance(shown) <= label.width());
        QCOMPARE(shown.at(0), text.at(0));
        QCOMPARE(shown.at(shown.size() - 1), text.at(text.size() - 1));
        QCOMPARE(label.textFormat(), Qt::PlainText);
        label.grab(); // paints the shortened form
    }
};

QTEST_MAIN(TestQuickResponsesPopup)
#include "tst_quickresponsespopup.moc"
