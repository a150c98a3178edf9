/*
 * Keeps a selector's face pressed while its menu is open, and drops the menu at the anchor's
 * lower-left corner.
 */
#include "Desktop/Frame/PressedLook.h"

PressedLookMenu::PressedLookMenu(QWidget* anchor, QWidget* face) : QMenu(anchor), anchor(anchor), face(face)
{
    connect(this, &QMenu::aboutToHide, this, [this] { setPressedLook(this->face, false); });
}

void PressedLookMenu::pressed()
{
    setPressedLook(face, true);
    move(anchor->mapToGlobal(QPoint(0, anchor->height())));
    show();
}

void PressedLookMenu::released()
{
    setPressedLook(face, false);
}

void PressedLookMenu::left()
{
    // While the menu is open, aboutToHide lifts the look instead.
    if (!isVisible())
        setPressedLook(face, false);
}
