#include "Desktop/Visitors/VisitorListView.h"

VisitorListView::VisitorListView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("VisitorListView"));
}
