#pragma once

#include <QDialog>

class Ui_LoginWindow;

// The sign-in dialog around the login form. It deletes itself when closed and closes once
// the operator is online; with autologin the form may sign in at once, from the
// constructor, before the dialog is shown.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    LoginWindow(bool autologin, QWidget* parent = nullptr);
    ~LoginWindow() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    Ui_LoginWindow* ui;
};
