#pragma once

#include <QWidget>

class Visitor;

// Stands in for the visitor details until the real class lands.
class VisitorDetailsView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorDetailsView(QWidget* parent = nullptr) : QWidget(parent) {}
    void setVisitor(Visitor* v) { visitor = v; }

private:
    Visitor* visitor = nullptr;
};
