#pragma once

#include <QWidget>

// Stands in for the quick-responses editor until the real class lands.
class QuickResponsesEditor : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesEditor(QWidget* parent = nullptr) : QWidget(parent) {}

public slots:
    void updateInfo() {}
};
