#include "Desktop/QuickResponses/QuickResponsesImport.h"

#include "ui_QuickResponsesImport.h"

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/ListedRows.h"
#include "Desktop/QuickResponses/QuickResponsesImportRow.h"
#include "Network/Network.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"

#include <QApplication>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QWidgetItem>

QuickResponsesImport::QuickResponsesImport(QWidget* parent) : QWidget(parent), ui(new Ui_QuickResponsesImport)
{
    ui->setupUi(this);
    // The two halves of the selector are styled by these names.
    ui->cmdSelectAll->setObjectName(QStringLiteral("LeftSelectorButton"));
    ui->cmdSelectNothing->setObjectName(QStringLiteral("RightSelectorButton"));
    rowsLayout = new QVBoxLayout(ui->scrollAreaContainer);
    rowsLayout->setSpacing(0);
    ui->scrollAreaContainer->installEventFilter(this);
    ui->scrollArea->viewport()->installEventFilter(this);
    connect(ui->scrollArea->verticalScrollBar(), &QScrollBar::valueChanged, this,
            &QuickResponsesImport::placeRows);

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
    ui->scrollAreaContainer->removeEventFilter(this);
    ui->scrollArea->viewport()->removeEventFilter(this);
    ui->scrollArea->verticalScrollBar()->disconnect(this);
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
            selectedKeys.remove(keyOf(inOperatorName, copy));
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
    listed.clear();
    above = nullptr;
    below = nullptr;
    while (QLayoutItem* item = rowsLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

void QuickResponsesImport::fillResponses()
{
    clearResponses();
    const QList<QuickResponse*> responses = Core::quickResponses()->getResponses(selectedOperator);
    listed.reserve(responses.size());
    for (QuickResponse* response : responses)
        if (response)
            listed.append(Listed{response, nullptr, -1});
    above = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    below = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Fixed);
    rowsLayout->addItem(above);
    rowsLayout->addItem(below);
    rowsLayout->addStretch();
    // Another operator's list starts at its top; a list answered again stays where it was.
    if (listedOperator != selectedOperator) {
        listedOperator = selectedOperator;
        ui->scrollArea->verticalScrollBar()->setValue(0);
    }
    placeRows();
}

int QuickResponsesImport::heightAt(int index) const
{
    return listedRowHeight(listed.at(index).height, rowEstimate, this);
}

void QuickResponsesImport::placeRows()
{
    if (!above || !below)
        return;
    if (placing) {
        placeAgain = true; // the view moved meanwhile
        return;
    }
    placing = true;
    for (int round = 0; round < 3; ++round) {
        placeAgain = false;
        placeRowsOnce();
        if (!placeAgain)
            break;
    }
    placing = false;
}

void QuickResponsesImport::placeRowsOnce()
{
    QWidget* container = ui->scrollAreaContainer;
    const QMargins margins = rowsLayout->contentsMargins();
    const int width = qMax(0, container->width() - margins.left() - margins.right());
    const int top = qMax(0, ui->scrollArea->verticalScrollBar()->value() - margins.top());
    const int view = qMax(1, ui->scrollArea->viewport()->height());

    // The rows in sight, measured as the layout will give them their height; a row measured
    // taller or shorter than estimated moves the ones after it, so measure again.
    int first = 0;
    int last = -1;
    for (int pass = 0; pass < 4; ++pass) {
        first = 0;
        last = -1;
        int y = 0;
        for (int i = 0; i < listed.size() && y < top + view; ++i) {
            const int h = heightAt(i);
            if (y + h <= top)
                first = i + 1;
            else
                last = i;
            y += h;
        }
        bool measured = false;
        for (int i = first; i <= last; ++i) {
            Listed& entry = listed[i];
            if (!entry.row) {
                auto* row =
                    new QuickResponsesImportRow(indexOf(selectedOperator, entry.response) >= 0, container);
                row->setResponse(entry.response, selectedOperator);
                connect(row, &QuickResponsesImportRow::toggled, this,
                        &QuickResponsesImport::onResponseToggled);
                entry.row = row;
            }
            QuickResponsesImportRow* row = entry.row;
            // Not shown yet: showing a child lays its parent out at once, half placed.
            const int h =
                qBound(row->minimumHeight(),
                       row->hasHeightForWidth() ? row->heightForWidth(width) : row->sizeHint().height(),
                       row->maximumHeight());
            if (h != entry.height) {
                entry.height = h;
                measured = true;
                if (h > 0 && (rowEstimate == 0 || h < rowEstimate))
                    rowEstimate = h;
            }
        }
        if (!measured)
            break;
    }

    // The layout holds the rows in sight, in order, between the two spacers that stand for
    // the others; it is whole before any row is shown or hidden.
    for (int i = rowsLayout->count() - 1; i >= 0; --i)
        if (rowsLayout->itemAt(i)->widget())
            delete rowsLayout->takeAt(i);
    int aboveHeight = 0;
    int belowHeight = 0;
    QList<QuickResponsesImportRow*> gone;
    for (int i = 0; i < listed.size(); ++i) {
        Listed& entry = listed[i];
        if (i < first)
            aboveHeight += heightAt(i);
        else if (i > last)
            belowHeight += heightAt(i);
        if (!entry.row)
            continue;
        if (i < first || i > last) {
            gone.append(entry.row);
            entry.row = nullptr;
        } else {
            rowsLayout->insertWidget(rowsLayout->indexOf(below), entry.row);
        }
    }
    above->changeSize(0, aboveHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
    below->changeSize(0, belowHeight, QSizePolicy::Minimum, QSizePolicy::Fixed);
    rowsLayout->invalidate();
    QWidget* focused = QApplication::focusWidget();
    for (QuickResponsesImportRow* row : qAsConst(gone)) {
        // Hidden with the focus, a row would pass it on to the next, which the scroll area
        // would scroll into sight: the area itself keeps it.
        if (focused && row->isAncestorOf(focused))
            ui->scrollArea->setFocus(Qt::OtherFocusReason);
        // The row whose signal led here may still be on the stack.
        row->hide();
        row->disconnect(this);
        row->deleteLater();
    }
    for (int i = first; i <= last; ++i)
        listed.at(i).row->show();
}

bool QuickResponsesImport::eventFilter(QObject* watched, QEvent* event)
{
    // The rows in sight change with the view's height and, as they wrap, the list's width.
    if (event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (watched == ui->scrollArea->viewport() ||
            (watched == ui->scrollAreaContainer && resize->oldSize().width() != resize->size().width()))
            placeRows();
    }
    return QWidget::eventFilter(watched, event);
}

QString QuickResponsesImport::keyOf(const QString& login, const QuickResponse* response)
{
    return login + QLatin1Char('\n') + response->id;
}

int QuickResponsesImport::indexOf(const QString& login, const QuickResponse* response) const
{
    if (!response || !selectedKeys.contains(keyOf(login, response)))
        return -1;
    for (int i = 0; i < selection.size(); ++i) {
        const QuickResponse* copy = selection.at(i).copy;
        if (selection.at(i).login == login && copy->id == response->id)
            return i;
    }
    return -1;
}

void QuickResponsesImport::select(const QString& login, const QuickResponse* response)
{
    auto* copy = new QuickResponse(nullptr);
    copy->id = response->id;
    copy->text = response->text;
    copy->shortText = response->shortText;
    copy->tags = response->tags;
    selection.append({login, copy});
    selectedKeys.insert(keyOf(login, copy));
}

void QuickResponsesImport::onResponseToggled(QuickResponse* inResponse, bool isChecked)
{
    auto* row = qobject_cast<QuickResponsesImportRow*>(sender());
    if (inResponse && row) {
        const QString login = row->operatorLogin();
        const int at = indexOf(login, inResponse);
        if (isChecked && at < 0) {
            select(login, inResponse);
        } else if (!isChecked && at >= 0) {
            selectedKeys.remove(keyOf(login, inResponse));
            delete selection.takeAt(at).copy;
        }
    }
    ui->cmdImport->setEnabled(!selection.isEmpty());
}

void QuickResponsesImport::setAllChecked(bool checked)
{
    // Every response on display, with a row or not, in the order of the rows.
    if (checked) {
        for (const Listed& entry : qAsConst(listed))
            if (entry.response && indexOf(selectedOperator, entry.response) < 0)
                select(selectedOperator, entry.response);
    } else {
        QSet<QString> shown;
        for (const Listed& entry : qAsConst(listed))
            if (entry.response)
                shown.insert(entry.response->id);
        for (int i = selection.size() - 1; i >= 0; --i) {
            if (selection.at(i).login == selectedOperator && shown.contains(selection.at(i).copy->id)) {
                selectedKeys.remove(keyOf(selectedOperator, selection.at(i).copy));
                delete selection.takeAt(i).copy;
            }
        }
    }
    // The rows built follow; each finds its response already (un)checked.
    for (const Listed& entry : qAsConst(listed))
        if (entry.row)
            entry.row->setChecked(checked);
    ui->cmdImport->setEnabled(!selection.isEmpty());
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
    selectedKeys.clear();
}

void QuickResponsesImport::onImport()
{
    QList<QuickResponse*> checked;
    for (const Selected& selected : qAsConst(selection))
        checked.append(selected.copy);
    // The editor copies them into the own list before this returns.
    const QList<Selected> handedOver = selection;
    selection.clear();
    selectedKeys.clear();
    emit import(checked);
    for (const Selected& selected : handedOver)
        delete selected.copy;
    setAllChecked(false);
    ui->cmdImport->setEnabled(!selection.isEmpty());
}
