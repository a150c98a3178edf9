#pragma once

#include <QMenu>
#include <QVariant>
#include <QWidget>

// The pressed look of the menu-strip items: the form's style sheet tests the dynamic
// property "IsPressed", which the toolkit evaluates only when the sheet is applied, so
// the sheet is set again after every change.
inline void setPressedLook(QWidget* widget, bool pressed)
{
    widget->setProperty("IsPressed", pressed);
    widget->setStyleSheet(widget->styleSheet());
}

// The menu a menu-strip selector drops below itself: the selector's face looks pressed
// from the press until the menu closes, and a release or leave with no menu open lifts it.
class PressedLookMenu : public QMenu
{
    Q_OBJECT
public:
    // anchor: the selector the menu drops below (and its parent); face: what looks pressed.
    PressedLookMenu(QWidget* anchor, QWidget* face);

    // Called from the selector's mouse and leave handlers.
    void pressed();
    void released();
    void left();

private:
    QWidget* anchor;
    QWidget* face;
};
