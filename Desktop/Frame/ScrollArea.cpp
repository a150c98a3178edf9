/*
 * A scroll area whose size hint is a fixed 10 by 10.
 */
#include "Desktop/Frame/ScrollArea.h"

ScrollArea::ScrollArea(QWidget* parent) : QScrollArea(parent) {}

QSize ScrollArea::sizeHint() const
{
    return QSize(10, 10);
}
