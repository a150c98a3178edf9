#pragma once

#include <QWidget>

// Stands in for the visitor list until the real class lands.
class VisitorListView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorListView(QWidget* parent);
};
