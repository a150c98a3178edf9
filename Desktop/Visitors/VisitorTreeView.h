#pragma once

#include <QTreeView>

// The tree of the visitor list: shows the pointing hand over cells that are links.
class VisitorTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit VisitorTreeView(QWidget* parent = nullptr);

    // Lays the rows out on the next pass of the event loop instead of after every change,
    // for updates that change many rows at once.
    void deferLayout() { scheduleDelayedItemsLayout(); }

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Qt::CursorShape appliedShape;
};
