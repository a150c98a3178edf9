#include "Desktop/Dialogs/SettingsWindow.h"

SettingsWindow::SettingsWindow(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("SettingsWindow"));
    setAttribute(Qt::WA_DeleteOnClose);
}
