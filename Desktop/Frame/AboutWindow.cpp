#include "Desktop/Frame/AboutWindow.h"

#include "ui_AboutWindow.h"

#include "Base/Endpoints.h"

#include <QCoreApplication>

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent), ui(new Ui_AboutWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    // The version the program reports, which the build states once; the form's text stands
    // where no version was set (a window built outside the console).
    const QString version = QCoreApplication::applicationVersion();
    if (!version.isEmpty())
        ui->label_3->setText(version);
    // The addresses come from the one place that names the service's endpoints.
    ui->label_5->setText(Endpoints::chatDomain());
    const QString site = Endpoints::productWebsite().toHtmlEscaped();
    ui->label_9->setText(QStringLiteral("<a href=\"%1\">%1</a>").arg(site));
}

AboutWindow::~AboutWindow()
{
    delete ui;
}

void AboutWindow::mousePressEvent(QMouseEvent*)
{
    close();
}
