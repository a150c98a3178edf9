#pragma once

#include <QWidget>

class Ui_SettingsWindow;

// The console's preferences on two pages, "General" and "Visitors". Every setting is read
// when the window is built and written back when it is destroyed, however it was closed;
// the window deletes itself when closed. The shown custom fields go to the custom-fields
// service, which keeps them and tells the visitor list.
class SettingsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit SettingsWindow(QWidget* parent = nullptr);
    ~SettingsWindow() override;

private slots:
    void onSaveClicked();
    void openFileDialog();

private:
    void warnIncorrectFolder();

    Ui_SettingsWindow* ui;
};
