#pragma once

// Reading the quick-response popup back as the operator sees it: what each column lists,
// how its rows are drawn (with the application's style sheet), and the mouse over them.

#include "Desktop/QuickResponses/QuickResponsesMenu.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QListView>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QtTest>

namespace QuickResponsesTest {

// The popup's two columns (a popup, or a pointer that holds one).
template <typename Popup> QuickResponsesMenu* mainMenuOf(const Popup& popup)
{
    return popup->template findChild<QuickResponsesMenu*>(QStringLiteral("mainMenu"));
}

template <typename Popup> QuickResponsesMenu* subMenuOf(const Popup& popup)
{
    return popup->template findChild<QuickResponsesMenu*>(QStringLiteral("subMenu"));
}

// The column that the popup's arrow keys move, found by pressing Down and undoing it with
// Up: the main menu when its selection moves, otherwise the submenu. Null when the main
// menu's selection cannot move (fewer than two rows), where Down tells nothing.
template <typename Popup> QuickResponsesMenu* keyedMenuOf(const Popup& popup)
{
    QuickResponsesMenu* main = mainMenuOf(popup);
    const int before = main->currentItemIndex();
    if (main->count() < (before < 0 ? 1 : 2))
        return nullptr;
    QuickResponsesMenu* sub = subMenuOf(popup);
    const int subBefore = sub->currentItemIndex();
    QTest::keyClick(&*popup, Qt::Key_Down);
    const bool mainMoved = main->currentItemIndex() != before;
    if (mainMoved ? before >= 0 : sub->currentItemIndex() != subBefore)
        QTest::keyClick(&*popup, Qt::Key_Up);
    return mainMoved ? main : sub;
}

// The list view whose items are the column's rows.
inline QListView* viewOf(QuickResponsesMenu* menu)
{
    return menu->findChild<QListView*>(QStringLiteral("itemsView"));
}

// What the row at index shows: the tag name, or the response's short text.
inline QString shownTextAt(QuickResponsesMenu* menu, int index)
{
    QListView* view = viewOf(menu);
    return view->model()->index(index, 0).data(Qt::DisplayRole).toString();
}

// Where the row at index lies in the menu (outside the menu when scrolled away).
inline QRect rowRect(QuickResponsesMenu* menu, int index)
{
    QListView* view = viewOf(menu);
    const QModelIndex at = view->model()->index(index, 0);
    if (!at.isValid())
        return QRect();
    const QRect row = view->visualRect(at);
    return QRect(view->viewport()->mapTo(menu, row.topLeft()), row.size());
}

// What a column lists, top down: "C:" and the tag name for a category, "R:" and the short
// text for a response.
inline QStringList rowsOf(QuickResponsesMenu* menu)
{
    QStringList rows;
    for (int i = 0; i < menu->count(); ++i)
        rows << (menu->isCategoryAt(i) ? QStringLiteral("C:") : QStringLiteral("R:")) + shownTextAt(menu, i);
    return rows;
}

// The row at index as drawn.
inline QImage rowImage(QuickResponsesMenu* menu, int index)
{
    return menu->grab(rowRect(menu, index)).toImage();
}

// A row's look from its colours under the application's style sheet: a category has a grey
// bottom line, a selected row a pale blue background.
inline QString lookOf(const QImage& row)
{
    const int x = qMin(row.width(), 410) - 4;
    const QColor background = row.pixelColor(x, 16);
    const QColor bottom = row.pixelColor(x, row.height() - 1);
    QString look = bottom == QColor("#aaaaaa") ? QStringLiteral("category") : QStringLiteral("response");
    if (background == QColor("#f0faff"))
        look += QStringLiteral(" selected");
    else if (background != QColor("#ffffff"))
        look += QStringLiteral(" ") + background.name();
    return look;
}

inline QString lookOf(QuickResponsesMenu* menu, int index)
{
    return lookOf(rowImage(menu, index));
}

// The one row that looks selected (-1: none, -2: more than one), among the rows in view.
inline int selectedRow(QuickResponsesMenu* menu)
{
    int found = -1;
    for (int i = 0; i < menu->count(); ++i) {
        if (!menu->rect().contains(rowRect(menu, i)))
            continue;
        if (lookOf(menu, i).endsWith(QLatin1String(" selected"))) {
            if (found >= 0)
                return -2;
            found = i;
        }
    }
    return found;
}

// The background colour a store style names, "rgb(r,g,b)".
inline QColor colourIn(const QString& style)
{
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("background-color: rgb\\((\\d+),(\\d+),(\\d+)\\)")).match(style);
    return m.hasMatch() ? QColor(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt())
                        : QColor();
}

inline QPoint centreInView(QuickResponsesMenu* menu, int index)
{
    return viewOf(menu)->viewport()->mapFrom(menu, rowRect(menu, index).center());
}

// The mouse moves onto the row at index.
inline void hover(QuickResponsesMenu* menu, int index)
{
    QWidget* viewport = viewOf(menu)->viewport();
    const QPoint at = centreInView(menu, index);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// A mouse button goes down on the row at index.
inline void press(QuickResponsesMenu* menu, int index)
{
    QTest::mousePress(viewOf(menu)->viewport(), Qt::LeftButton, {}, centreInView(menu, index));
}

} // namespace QuickResponsesTest
