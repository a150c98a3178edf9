/*
 * Paints its text cut in the middle with an ellipsis when it is wider than the contents rectangle;
 * plain text keeps markup in outside text from being read.
 */
#include "Desktop/Widgets/ElideLabel.h"

#include <QPainter>

ElideLabel::ElideLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

bool ElideLabel::needsElide() const
{
    return fontMetrics().horizontalAdvance(text()) > contentsRect().width();
}

QString ElideLabel::shownText() const
{
    return needsElide() ? fontMetrics().elidedText(text(), Qt::ElideMiddle, width()) : text();
}

void ElideLabel::paintEvent(QPaintEvent* event)
{
    // Text that fits keeps QLabel's own painting, with its alignment and margins.
    if (!needsElide()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRectF(0, 0, width(), height()), shownText(), QTextOption());
}
