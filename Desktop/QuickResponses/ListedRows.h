#pragma once

#include <QFontMetrics>
#include <QWidget>

// The lists of the editor and of the import page build a row only for a response in sight
// and stand for the others by their heights: a row's as measured, else the lowest measured
// so far, else (before any) about a row of one line of the list's font.
inline int listedRowHeight(int measured, int lowestMeasured, const QWidget* list)
{
    if (measured >= 0)
        return measured;
    return lowestMeasured > 0 ? lowestMeasured : 4 * list->fontMetrics().lineSpacing();
}
