#pragma once

#include <QWidget>

class Ui_MenuSeparator;

// The thin vertical line between groups of the menu strip.
class MenuSeparator : public QWidget
{
    Q_OBJECT
public:
    explicit MenuSeparator(QWidget* parent = nullptr);
    ~MenuSeparator() override;

private:
    Ui_MenuSeparator* ui;
};
