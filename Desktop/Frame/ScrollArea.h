#pragma once

#include <QScrollArea>

// The strip's scroll area: it asks for no width of its own, so that the tab strip does not
// grow to hold every tab button.
class ScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit ScrollArea(QWidget* parent = nullptr);

    QSize sizeHint() const override;
};
