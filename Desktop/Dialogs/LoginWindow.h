#pragma once

#include <QDialog>

// Stands in for the login dialog until the real class lands.
class LoginWindow : public QDialog
{
    Q_OBJECT
public:
    LoginWindow(bool autologin, QWidget* parent);
};
