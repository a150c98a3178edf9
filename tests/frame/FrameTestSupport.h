#pragma once

// What the shell's tests read back from the real widgets: the strip's buttons, a panel's
// rendered colour, the hub's tab operations.

#include "Desktop/Frame/MainTab.h"
#include "Desktop/Frame/MainWindow.h"
#include "Desktop/Frame/TabBar.h"
#include "Desktop/Frame/TabButton.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLayout>
#include <QStackedWidget>
#include <QStringList>
#include <QWidget>

namespace FrameTest {

inline TabBar* strip(QWidget* window)
{
    return window->findChild<TabBar*>(QStringLiteral("Bar"));
}

inline MainTab* host(QWidget* window)
{
    return window->findChild<MainTab*>(QStringLiteral("tab"));
}

inline QStackedWidget* stack(QWidget* window)
{
    return window->findChild<QStackedWidget*>(QStringLiteral("Stack"));
}

// The buttons that a layout holds, also in the widgets it holds, in layout order.
inline void collectButtons(QLayout* layout, QList<TabButton*>* into)
{
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* item = layout->itemAt(i)->widget();
        if (auto* b = qobject_cast<TabButton*>(item))
            into->append(b);
        else if (item && item->layout())
            collectButtons(item->layout(), into);
    }
}

// The strip's buttons from left to right, in the order of the row's layout.
inline QList<TabButton*> stripButtons(QWidget* window)
{
    QList<TabButton*> ordered;
    collectButtons(strip(window)->findChild<QWidget*>(QStringLiteral("scrollContent"))->layout(), &ordered);
    return ordered;
}

// The strip's tab identifiers from left to right.
inline QStringList stripIds(QWidget* window)
{
    QStringList ids;
    for (TabButton* b : stripButtons(window))
        ids << b->id();
    return ids;
}

inline QWidget* panel(TabButton* button)
{
    return button->findChild<QWidget*>(QStringLiteral("panel"));
}

// The colour the widget paints a few pixels inside its left edge, half-way down.
inline QColor colourInside(QWidget* widget)
{
    const QImage image = widget->grab().toImage();
    return image.pixelColor(qMin(4, image.width() - 1), image.height() / 2);
}

using TestWidgets::topLevels;

} // namespace FrameTest
