#include "Desktop/QuickResponses/QuickResponsesImport.h"

#include "ui_QuickResponsesImport.h"

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesImportRow.h"
#include "Network/Network.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"

#include <QVBoxLayout>

QuickResponsesImport::QuickResponsesImport(QWidget* parent) : QWidget(parent), ui(new Ui_QuickResponsesImport)
{
    ui->setupUi(this);
    // The two halves of the selector are styled by these names.
    ui->cmdSelectAll->setObjectName(QStringLiteral("LeftSelectorButton"));
    ui->cmdSelectNothing->setObjectName(QStringLiteral("RightSelectorButton"));
    rowsLayout = new QVBoxLayout(ui->scrollAreaContainer);
    rowsLayout->setSpacing(0);

    connect(ui->cmdImport, &QPushButton::clicked, this, &QuickResponsesImport::onImport);
    connect(ui->cmdSelectAll, &QPushButton::clicked, this, &QuickResponsesImport::onSelectAll);
    connect(ui->cmdSelectNothing, &QPushButton::clicked, this, &QuickResponsesImport::onSelectNothing);
    connect(ui->lwOperators, &QListWidget::currentTextChanged, this,
            &QuickResponsesImport::onOperatorSelected);
    connect(Core::operators(), &OperatorHelper::updated, this, &QuickResponsesImport::fillOperatorsList);
    connect(Core::quickResponses(), QOverload<QString>::of(&QuickResponsesHelper::loaded), this,
            &QuickResponsesImport::onResponsesLoaded);
}

QuickResponsesImport::~QuickResponsesImport()
{
    clearSelection();
    delete ui;
}

void QuickResponsesImport::fillOperatorsList()
{
    ui->lwOperators->clear();
    operators = Core::operators()->items();
    const QString own = Core::network()->loginFields().user;
    if (operators) {
        for (const Operator* op : qAsConst(*operators))
            if (op && op->login != own)
                ui->lwOperators->addItem(op->login);
    }
    // Highlighted, not current: nothing is requested until the operator picks a row.
    if (ui->lwOperators->count() > 0)
        ui->lwOperators->item(0)->setSelected(true);
}

void QuickResponsesImport::onOperatorSelected(QString inIndex)
{
    const int row = ui->lwOperators->currentRow();
    if (row < 0 || row >= ui->lwOperators->count())
        return;
    selectedOperator = inIndex;
    QuickResponsesHelper* store = Core::quickResponses();
    if (store->responsesInCache(selectedOperator))
        fillResponses();
    else
        store->load(selectedOperator); // the rows on display stay until the answer
}

void QuickResponsesImport::onResponsesLoaded(QString inOperatorName)
{
    // The checked responses follow the new answer: a changed one is imported as it is now,
    // one the operator no longer has is no longer checked.
    const QList<QuickResponse*> current = Core::quickResponses()->getResponses(inOperatorName);
    for (int i = selection.size() - 1; i >= 0; --i) {
        if (selection.at(i).login != inOperatorName)
            continue;
        QuickResponse* copy = selection.at(i).copy;
        const QuickResponse* now = nullptr;
        for (const QuickResponse* response : current)
            if (response && response->id == copy->id) {
                now = response;
                break;
            }
        if (!now) {
            delete selection.takeAt(i).copy;
            continue;
        }
        copy->text = now->text;
        copy->shortText = now->shortText;
        copy->tags = now->tags;
    }
    ui->cmdImport->setEnabled(!selection.isEmpty());
    // The rows may point at the responses this answer has just replaced.
    if (inOperatorName == selectedOperator)
        fillResponses();
}

void QuickResponsesImport::clearResponses()
{
    while (QLayoutItem* item = rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void QuickResponsesImport::fillResponses()
{
    clearResponses();
    const QList<QuickResponse*> responses = Core::quickResponses()->getResponses(selectedOperator);
    for (QuickResponse* response : responses) {
        if (!response)
            continue;
        auto* row = new QuickResponsesImportRow(indexOf(selectedOperator, response) >= 0);
        row->setResponse(response, selectedOperator);
        rowsLayout->addWidget(row);
        connect(row, &QuickResponsesImportRow::toggled, this, &QuickResponsesImport::onResponseToggled);
    }
    rowsLayout->addStretch();
}

int QuickResponsesImport::indexOf(const QString& login, const QuickResponse* response) const
{
    for (int i = 0; i < selection.size(); ++i) {
        const QuickResponse* copy = selection.at(i).copy;
        if (selection.at(i).login == login && copy->id == response->id)
            return i;
    }
    return -1;
}

void QuickResponsesImport::onResponseToggled(QuickResponse* inResponse, bool isChecked)
{
    auto* row = qobject_cast<QuickResponsesImportRow*>(sender());
    if (inResponse && row) {
        const QString login = row->operatorLogin();
        const int at = indexOf(login, inResponse);
        if (isChecked && at < 0) {
            auto* copy = new QuickResponse(nullptr);
            copy->id = inResponse->id;
            copy->text = inResponse->text;
            copy->shortText = inResponse->shortText;
            copy->tags = inResponse->tags;
            selection.append({login, copy});
        } else if (!isChecked && at >= 0) {
            delete selection.takeAt(at).copy;
        }
    }
    ui->cmdImport->setEnabled(!selection.isEmpty());
}

void QuickResponsesImport::setAllChecked(bool checked)
{
    for (int i = 0; i < rowsLayout->count(); ++i)
        if (auto* row = qobject_cast<QuickResponsesImportRow*>(rowsLayout->itemAt(i)->widget()))
            row->setChecked(checked);
}

void QuickResponsesImport::onSelectAll()
{
    setAllChecked(true);
}

void QuickResponsesImport::onSelectNothing()
{
    setAllChecked(false);
}

void QuickResponsesImport::clearSelection()
{
    for (const Selected& selected : qAsConst(selection))
        delete selected.copy;
    selection.clear();
}

void QuickResponsesImport::onImport()
{
    QList<QuickResponse*> checked;
    for (const Selected& selected : qAsConst(selection))
        checked.append(selected.copy);
    // The editor copies them into the own list before this returns.
    const QList<Selected> handedOver = selection;
    selection.clear();
    emit import(checked);
    for (const Selected& selected : handedOver)
        delete selected.copy;
    setAllChecked(false);
    ui->cmdImport->setEnabled(!selection.isEmpty());
}
