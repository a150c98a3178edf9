/*
 * A dialog naming the operator the visitor goes to. It takes the redirect message as plain text
 * and refuses rich text, and message() returns that text.
 */
#include "Desktop/Chat/RedirectWindow.h"

#include "ui_RedirectWindow.h"

RedirectWindow::RedirectWindow(QString login, QWidget* parent) : QDialog(parent), ui(new Ui_RedirectWindow)
{
    ui->setupUi(this);
    // The login as text: it comes from the server.
    ui->label->setTextFormat(Qt::PlainText);
    ui->label->setText(tr("Redirect visitor to operator %1").arg(login));
    ui->txtMessage->setAcceptRichText(false);
    ui->txtMessage->setFocus();
}

RedirectWindow::~RedirectWindow()
{
    // The dialog owns ui, which was made in the constructor.
    delete ui;
}

QString RedirectWindow::message() const
{
    return ui->txtMessage->toPlainText();
}
