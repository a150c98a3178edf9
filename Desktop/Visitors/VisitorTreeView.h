#pragma once

#include <QTreeView>

// The tree of the visitor list: shows the pointing hand over cells that are links.
class VisitorTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit VisitorTreeView(QWidget* parent = nullptr);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Qt::CursorShape appliedShape;
};
