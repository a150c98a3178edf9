#pragma once

// What the shell's tests read back from the real widgets: the strip's buttons, the pages of
// the stack, a selector's menu, a panel's rendered colour.

#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Frame/MainTab.h"
#include "Desktop/Frame/MainWindow.h"
#include "Desktop/Frame/TabBar.h"
#include "Desktop/Frame/TabButton.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Visitor.h"
#include "support/Widgets.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMenu>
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

// The identifier of the strip button that looks selected: "" when none does, and every
// such identifier, space-separated, when several do.
inline QString selectedTab(QWidget* window)
{
    QStringList ids;
    for (TabButton* b : stripButtons(window)) {
        if (b->isSelected())
            ids << b->id();
    }
    return ids.join(QLatin1Char(' '));
}

// The strip's button of a tab identifier (null when the row holds none).
inline TabButton* tabButton(QWidget* window, const QString& tabId)
{
    for (TabButton* b : stripButtons(window)) {
        if (b->id() == tabId)
            return b;
    }
    return nullptr;
}

// What a strip button shows as its name.
inline QString shownText(const TabButton* button)
{
    return button->findChild<QLabel*>(QStringLiteral("label"))->text();
}

// The stack's page of a tab identifier (null when none): the visitor list for "Visitors",
// otherwise the chat page of that visitor.
inline QWidget* tabPage(QWidget* window, const QString& tabId)
{
    QStackedWidget* pages = stack(window);
    for (int i = 0; i < pages->count(); ++i) {
        QWidget* page = pages->widget(i);
        if (auto* chat = qobject_cast<VisitorChatView*>(page)) {
            if (chat->visitor()->id == tabId)
                return chat;
        } else if (tabId == QLatin1String("Visitors") && qobject_cast<VisitorListView*>(page)) {
            return page;
        }
    }
    return nullptr;
}

// The visitor identifiers of the chat pages that the stack holds, sorted.
inline QStringList chatPages(QWidget* window)
{
    QStringList ids;
    QStackedWidget* pages = stack(window);
    for (int i = 0; i < pages->count(); ++i) {
        if (auto* chat = qobject_cast<VisitorChatView*>(pages->widget(i)))
            ids << chat->visitor()->id;
    }
    ids.sort();
    return ids;
}

// The menu that a menu-strip selector drops below itself.
inline QMenu* selectorMenu(QWidget* selector)
{
    return selector->findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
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
