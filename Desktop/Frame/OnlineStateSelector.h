#pragma once

#include "Desktop/Frame/PressedLook.h"

#include <QWidget>

class Ui_OnlineStateSelector;

// The first item of the menu strip: the availability the server confirmed (or that the
// console is connecting or offline) and a menu to ask for another, change account or exit.
// A choice only asks the network service; the display follows its stateChanged().
class OnlineStateSelector : public QWidget
{
    Q_OBJECT
public:
    explicit OnlineStateSelector(QWidget* parent = nullptr);
    ~OnlineStateSelector() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void changeAccount();
    void exit();
    void stateChanged();

private:
    PressedLookMenu* menu;
    Ui_OnlineStateSelector* ui;
};
