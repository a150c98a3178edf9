#include "Desktop/QuickResponses/QuickResponsesMenuItem.h"

#include "ui_QuickResponsesMenuItem.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/ShownTags.h"
#include "Network/QuickResponse.h"

#include <QMouseEvent>
#include <QStyle>

QuickResponsesMenuItem::QuickResponsesMenuItem(QString tagName, int count, QWidget* parent)
    : QWidget(parent), category(true), ui(new Ui_QuickResponsesMenuItem)
{
    ui->setupUi(this);
    ui->lbName->setText(tagName);
    ui->lbColor->setStyleSheet(Core::quickResponses()->getColorFor(tagName, true));
    ui->lbArrow->setVisible(count != 0);
    setFrameName(QStringLiteral("frmMenuCategory"));
}

QuickResponsesMenuItem::QuickResponsesMenuItem(QuickResponse* inResponse, QWidget* parent)
    : QWidget(parent), category(false), response(inResponse), ui(new Ui_QuickResponsesMenuItem)
{
    ui->setupUi(this);
    ui->lbArrow->hide();
    QString firstTag;
    if (inResponse) {
        ui->lbName->setText(inResponse->shortText);
        firstTag = shownTags(inResponse->tags).value(0);
    }
    ui->lbColor->setFixedSize(10, 10);
    ui->lbColor->setStyleSheet(Core::quickResponses()->getColorFor(firstTag, false));
    ui->frmMenuItem->layout()->setContentsMargins(4, 0, 0, 0);
    setFrameName(QStringLiteral("frmMenuItem"));
}

QuickResponsesMenuItem::~QuickResponsesMenuItem()
{
    delete ui;
}

QString QuickResponsesMenuItem::getText() const
{
    if (category)
        return ui->lbName->text();
    return response ? response->text : QString();
}

QString QuickResponsesMenuItem::shownText() const
{
    return ui->lbName->text();
}

void QuickResponsesMenuItem::setFrameName(const QString& name)
{
    ui->frmMenuItem->setObjectName(name);
    // A frame not polished yet picks the rule of its name up when it is first shown.
    if (!ui->frmMenuItem->testAttribute(Qt::WA_WState_Polished))
        return;
    // The style sheet selects by object name: polish again so the new rule applies now.
    ui->frmMenuItem->style()->unpolish(ui->frmMenuItem);
    ui->frmMenuItem->style()->polish(ui->frmMenuItem);
    ui->frmMenuItem->update();
}

void QuickResponsesMenuItem::select()
{
    selected = true;
    setFrameName(category ? QStringLiteral("frmMenuCategorySelected")
                          : QStringLiteral("frmMenuItemSelected"));
}

void QuickResponsesMenuItem::unselect()
{
    selected = false;
    setFrameName(category ? QStringLiteral("frmMenuCategory") : QStringLiteral("frmMenuItem"));
}

void QuickResponsesMenuItem::mousePressEvent(QMouseEvent* event)
{
    event->accept();
    emit clicked(category ? QString() : getText());
}

void QuickResponsesMenuItem::enterEvent(QEvent* event)
{
    QWidget::enterEvent(event);
    emit selectedByMouse(index);
}
