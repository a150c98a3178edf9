#include "Desktop/Dialogs/LoginWindow.h"

LoginWindow::LoginWindow(bool, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("LoginWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
}
