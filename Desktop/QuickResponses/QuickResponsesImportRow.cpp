/*
 * Shows one response of another operator as a checkable row. setResponse fills the tag chips and
 * the text. Every change of the check box, whether by the box itself, by setChecked or by a left
 * click anywhere on the row, runs updateStyle, which restyles the frame and emits toggled with the
 * watched response. The constructor's own call emits toggled with no response, before any receiver
 * can be connected.
 */
#include "Desktop/QuickResponses/QuickResponsesImportRow.h"

#include "ui_QuickResponsesImportRow.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QStyle>

QuickResponsesImportRow::QuickResponsesImportRow(bool checked, QWidget* parent)
    : QWidget(parent), ui(new Ui_QuickResponsesImportRow)
{
    ui->setupUi(this);
    chipsLayout = new QHBoxLayout(ui->tagsContainer);
    chipsLayout->setContentsMargins(0, 0, 0, 0);
    // The frame is styled for the initial state directly, because setting the box below happens
    // before the connection and so would not restyle it.
    updateStyle(checked);
    ui->cmdSelector->setChecked(checked);
    connect(ui->cmdSelector, &QCheckBox::toggled, this, &QuickResponsesImportRow::updateStyle);
}

QuickResponsesImportRow::~QuickResponsesImportRow()
{
    delete ui;
}

void QuickResponsesImportRow::setResponse(QuickResponse* inResponse, QString operatorLogin)
{
    response = inResponse;
    login = operatorLogin;
    if (!inResponse)
        return;
    QuickResponsesHelper* store = Core::quickResponses();
    // Another operator's response may carry any number of tags: the row shows as many as a
    // response of the own list may have, and how many more there are.
    const QStringList tags = shownTags(inResponse->tags);
    // For example, five tags with a limit of three give three chips plus a remainder chip for two.
    const int shown = qMin(int(tags.size()), int(QuickResponsesHelper::maxTagsPerResponse));
    for (int i = 0; i < shown; ++i) {
        auto* chip = new QuickResponsesTag(tags.at(i));
        chipsLayout->addWidget(chip);
        chip->setTagStyle(store->getStyleFor(operatorLogin, tags.at(i)));
        chip->nextState(1);
    }
    if (tags.size() > shown)
        chipsLayout->addWidget(QuickResponsesTag::remainder(tags.size() - shown));
    const QString text = inResponse->shortText;
    ui->lbResponse->setText(text);
    if (ui->lbResponse->height() < ui->lbResponse->sizeHint().height())
        ui->lbResponse->setText(QLatin1Char('\n') + text + QLatin1Char('\n'));
}

bool QuickResponsesImportRow::isChecked() const
{
    return ui->cmdSelector->isChecked();
}

void QuickResponsesImportRow::setChecked(bool inChecked)
{
    ui->cmdSelector->setChecked(inChecked);
}

void QuickResponsesImportRow::updateStyle(bool inChecked)
{
    ui->frmImportResponse->setObjectName(inChecked ? QStringLiteral("frmImportResponseSelected")
                                                   : QStringLiteral("frmImportResponse"));
    // A new object name switches the style-sheet selector, but the sheet is reapplied only by
    // unpolishing and polishing again.
    ui->frmImportResponse->style()->unpolish(ui->frmImportResponse);
    ui->frmImportResponse->style()->polish(ui->frmImportResponse);
    ui->frmImportResponse->update();
    // The import page treats an emission that already matches its selection as a no-op, as after
    // setAllChecked.
    emit toggled(response, ui->cmdSelector->isChecked());
}

void QuickResponsesImportRow::mouseReleaseEvent(QMouseEvent* event)
{
    // Toggling the box runs updateStyle through the connection, so a click anywhere on the row
    // restyles and emits like a click on the box.
    if (event->button() == Qt::LeftButton)
        ui->cmdSelector->toggle();
}
