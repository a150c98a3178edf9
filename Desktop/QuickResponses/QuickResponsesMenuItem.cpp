#include "Desktop/QuickResponses/QuickResponsesMenuItem.h"

#include "ui_QuickResponsesMenuItem.h"

#include <QStyle>

QuickResponsesMenuItem::QuickResponsesMenuItem(bool isCategory, QWidget* parent)
    : QWidget(parent), category(isCategory), ui(new Ui_QuickResponsesMenuItem)
{
    ui->setupUi(this);
    if (category) {
        // Every category listed has responses: the arrow shows.
        setFrameName(QStringLiteral("frmMenuCategory"));
    } else {
        ui->lbArrow->hide();
        ui->lbColor->setFixedSize(10, 10);
        ui->frmMenuItem->layout()->setContentsMargins(4, 0, 0, 0);
        setFrameName(QStringLiteral("frmMenuItem"));
    }
}

QuickResponsesMenuItem::~QuickResponsesMenuItem()
{
    delete ui;
}

QLabel* QuickResponsesMenuItem::colourLabel() const
{
    return ui->lbColor;
}

QLabel* QuickResponsesMenuItem::nameLabel() const
{
    return ui->lbName;
}

void QuickResponsesMenuItem::setFrameName(const QString& name)
{
    ui->frmMenuItem->setObjectName(name);
    // A frame not polished yet picks the rule of its name up when it is first polished.
    if (!ui->frmMenuItem->testAttribute(Qt::WA_WState_Polished))
        return;
    // The style sheet selects by object name: polish again so the new rule applies now.
    ui->frmMenuItem->style()->unpolish(ui->frmMenuItem);
    ui->frmMenuItem->style()->polish(ui->frmMenuItem);
    ui->frmMenuItem->update();
}

void QuickResponsesMenuItem::select()
{
    setFrameName(category ? QStringLiteral("frmMenuCategorySelected")
                          : QStringLiteral("frmMenuItemSelected"));
}

void QuickResponsesMenuItem::unselect()
{
    setFrameName(category ? QStringLiteral("frmMenuCategory") : QStringLiteral("frmMenuItem"));
}
