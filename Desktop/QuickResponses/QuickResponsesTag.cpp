/*
 * Builds one tag chip from its generated form and keeps the tag's name in name, which every signal
 * carries while the label only draws it. Clicks on the name or the selector both emit
 * clicked(name); close and edit requests are forwarded with that same name. nextState switches
 * between the chip's layouts, and setTagStyle recolours it at run time.
 */
#include "Desktop/QuickResponses/QuickResponsesTag.h"

#include "ui_QuickResponsesTag.h"

#include <QButtonGroup>
#include <QLabel>
#include <QStyle>

QuickResponsesTag::QuickResponsesTag(QString inName, QButtonGroup* group, QWidget* parent)
    : QWidget(parent), ui(new Ui_QuickResponsesTag)
{
    ui->setupUi(this);
    if (group)
        group->addButton(ui->cmdSelector);
    setText(inName);

    // Checking the selector first lets its button group uncheck the other chips before listeners
    // hear of the click.
    connect(ui->lbText, &EditableLabel::clicked, this, [this] {
        if (!ui->cmdSelector->isChecked())
            ui->cmdSelector->setChecked(true);
        emit clicked(name);
    });
    connect(ui->cmdSelector, &QAbstractButton::clicked, this, [this] { emit clicked(name); });
    // Leaving the selected state ends any edit, so only the checked chip keeps an editable name.
    connect(ui->cmdSelector, &QAbstractButton::toggled, this, [this](bool checked) {
        if (!checked)
            ui->lbText->setEditable(false);
    });
    connect(ui->cmdClose, &QAbstractButton::clicked, this, &QuickResponsesTag::onClose);
    connect(ui->lbText, &EditableLabel::editRequest, this, [this](const QString&, const QString& newText) {
        // The request names the tag the chip stands for.
        emit editRequest(name, newText);
    });
    ui->cmdSelector->show();
    ui->cmdClose->show();
}

QuickResponsesTag::~QuickResponsesTag()
{
    delete ui;
}

void QuickResponsesTag::setText(QString text)
{
    name = text;
    ui->lbText->setName(text);
}

void QuickResponsesTag::setTagStyle(QString tagStyle)
{
    setStyleSheet(tagStyle);
    // Re-polishing applies the new stylesheet at once instead of at the next style change.
    style()->unpolish(this);
    style()->polish(this);
    update();
}

void QuickResponsesTag::openEditor()
{
    ui->lbText->makeReadOnly(false);
}

void QuickResponsesTag::select()
{
    ui->cmdSelector->setChecked(true);
}

QLabel* QuickResponsesTag::remainder(int leftOut)
{
    // For leftOut 5 the label reads "+5"; it has no parent, so whoever adds it to a layout takes
    // ownership.
    auto* label = new QLabel(QStringLiteral("+") + QString::number(leftOut));
    label->setObjectName(QStringLiteral("lbMoreTags"));
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

void QuickResponsesTag::nextState(int state)
{
    switch (state) {
    case 0:
        ui->lbText->lockEditor();
        ui->cmdSelector->hide();
        ui->cmdClose->show();
        break;
    case 1:
        ui->lbText->lockEditor();
        ui->cmdSelector->hide();
        ui->cmdClose->hide();
        break;
    // States 2 and 3 leave the editor's lock as it was.
    case 2:
        ui->cmdSelector->show();
        ui->cmdClose->show();
        break;
    case 3:
        ui->cmdSelector->show();
        ui->cmdClose->hide();
        break;
    default:
        break;
    }
}

void QuickResponsesTag::onClose()
{
    emit deleteRequest(name);
}
