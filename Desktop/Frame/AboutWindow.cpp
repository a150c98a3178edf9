#include "Desktop/Frame/AboutWindow.h"

#include "ui_AboutWindow.h"

#include "Base/Endpoints.h"

AboutWindow::AboutWindow(QWidget* parent) : QWidget(parent), ui(new Ui_AboutWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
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
