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

// What a column lists, top down: "C:" and the tag name for a category, "R:" and the short
// text for a response.
inline QStringList rowsOf(QuickResponsesMenu* menu)
{
    QStringList rows;
    for (int i = 0; i < menu->count(); ++i)
        rows << (menu->isCategoryAt(i) ? QStringLiteral("C:") : QStringLiteral("R:")) + menu->shownTextAt(i);
    return rows;
}

// The row at index as drawn.
inline QImage rowImage(QuickResponsesMenu* menu, int index)
{
    return menu->grab(menu->rowRect(index)).toImage();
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
        if (!menu->rect().contains(menu->rowRect(i)))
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
    return menu->view()->viewport()->mapFrom(menu, menu->rowRect(index).center());
}

// The mouse moves onto the row at index.
inline void hover(QuickResponsesMenu* menu, int index)
{
    QWidget* viewport = menu->view()->viewport();
    const QPoint at = centreInView(menu, index);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
}

// A mouse button goes down on the row at index.
inline void press(QuickResponsesMenu* menu, int index)
{
    QTest::mousePress(menu->view()->viewport(), Qt::LeftButton, {}, centreInView(menu, index));
}

} // namespace QuickResponsesTest
