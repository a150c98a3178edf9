#pragma once

#include "Desktop/Frame/PressedLook.h"

#include <QWidget>

class Ui_LanguageSelector;

// The menu-strip item with the flag of the interface language and a menu of the two
// languages. A choice restarts the main window in that language, still signed in.
class LanguageSelector : public QWidget
{
    Q_OBJECT
public:
    explicit LanguageSelector(QWidget* parent = nullptr);
    ~LanguageSelector() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private slots:
    void Russian();
    void English();

private:
    void updateIcon();

    Ui_LanguageSelector* ui;
    PressedLookMenu* menu;
};
