#pragma once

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
