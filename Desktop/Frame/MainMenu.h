#pragma once

#include <QWidget>

class Ui_MainMenu;

// The row of large icon buttons across the top of the main window: availability,
// settings, language, bug report, about and online help. Each button opens a new window.
class MainMenu : public QWidget
{
    Q_OBJECT
public:
    explicit MainMenu(QWidget* parent = nullptr);
    ~MainMenu() override;

    // The path and query of the help page on the web front end.
    static QString helpPath();

private slots:
    void settings();
    void bugreport();
    void about();
    void onlinehelp();
    void recreateMenu();
    void languageChanged();

private:
    Ui_MainMenu* ui;
};
