/*
 * Builds the sign-in dialog from its form, closes it when the form signals the operator is online,
 * and tells the UI hub each time it closes.
 */
#include "Desktop/Dialogs/LoginWindow.h"

#include "ui_LoginWindow.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"

#include <QCloseEvent>

LoginWindow::LoginWindow(bool autologin, QWidget* parent) : QDialog(parent), ui(new Ui_LoginWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    connect(ui->control, &LoginControl::hideWindow, this, &LoginWindow::close);
    if (autologin)
        ui->control->autologin();
}

LoginWindow::~LoginWindow()
{
    delete ui->control;
    delete ui;
}

void LoginWindow::closeEvent(QCloseEvent* event)
{
    // Emitted on every close, including the one the form triggers through hideWindow once the
    // operator is online.
    emit Core::ui()->loginWindowClosed();
    QDialog::closeEvent(event);
}
