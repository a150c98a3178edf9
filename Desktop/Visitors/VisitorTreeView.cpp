#include "Desktop/Visitors/VisitorTreeView.h"

#include "Desktop/Visitors/VisitorRoles.h"

#include <QMouseEvent>

VisitorTreeView::VisitorTreeView(QWidget* parent) : QTreeView(parent), appliedShape(Qt::ArrowCursor)
{
    // Moves without a pressed button must arrive too, for the cursor and the hovered cell.
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
}

void VisitorTreeView::mouseMoveEvent(QMouseEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    const Qt::CursorShape wanted = (index.isValid() && index.data(VisitorRoles::IsLink).toBool())
                                       ? Qt::PointingHandCursor
                                       : Qt::ArrowCursor;
    if (wanted != appliedShape) {
        appliedShape = wanted;
        // On the viewport only, so the shape never outlives the pointer's stay in the list.
        viewport()->setCursor(wanted);
    }
    QTreeView::mouseMoveEvent(event);
}

void VisitorTreeView::leaveEvent(QEvent* event)
{
    appliedShape = Qt::ArrowCursor;
    viewport()->unsetCursor();
    QTreeView::leaveEvent(event);
}
