#include "Desktop/QuickResponses/QuickResponsesMenu.h"

#include "ui_QuickResponsesMenu.h"

#include "Desktop/QuickResponses/QuickResponsesMenuItem.h"
#include "Desktop/QuickResponses/ShownTags.h"
#include "Network/QuickResponse.h"

#include <QScrollArea>
#include <QScrollBar>

namespace {
// A text wider than this makes the column as wide as a row may be.
constexpr int wideText = 370;
constexpr int widestRow = 410;
constexpr int rowPadding = 40;
constexpr int rowHeight = 32;
} // namespace

QuickResponsesMenu::QuickResponsesMenu(QWidget* parent) : QWidget(parent), ui(new Ui_QuickResponsesMenu)
{
    ui->setupUi(this);
    setFocusPolicy(Qt::NoFocus);
    ui->itemsScroll->setFocusPolicy(Qt::NoFocus);
    ui->itemsScroll->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    // The rows paint the column; nothing shows between or below them.
    ui->itemsScroll->viewport()->setAutoFillBackground(false);
    ui->itemsWidget->setAutoFillBackground(false);
}

QuickResponsesMenu::~QuickResponsesMenu()
{
    delete ui;
}

int QuickResponsesMenu::count() const
{
    return ui->itemsContainer->count();
}

QuickResponsesMenuItem* QuickResponsesMenu::itemAt(int index) const
{
    QLayoutItem* item = ui->itemsContainer->itemAt(index);
    return item ? qobject_cast<QuickResponsesMenuItem*>(item->widget()) : nullptr;
}

QRect QuickResponsesMenu::rowRect(int index) const
{
    QuickResponsesMenuItem* row = itemAt(index);
    if (!row)
        return QRect();
    return QRect(row->mapTo(this, QPoint(0, 0)), row->size());
}

void QuickResponsesMenu::fitTo(int height, int room)
{
    const int needed = count() * rowHeight;
    scrolling = needed > height;
    ui->itemsScroll->setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // As tall as its rows (a column that fits keeps its height), or the room it has.
    setFixedHeight(scrolling ? qMax(0, room) : needed);
    applyWidth();
    // The selected row is in view, also when the rows before it fill the column: now, and
    // again once the column has its size.
    revealPending = scrolling && currentRow;
    revealCurrent();
}

void QuickResponsesMenu::revealCurrent()
{
    if (!revealPending || !currentRow || !isVisible())
        return;
    ui->itemsWidget->layout()->activate();
    ui->itemsScroll->ensureWidgetVisible(currentRow, 0, 0);
}

void QuickResponsesMenu::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    revealCurrent();
}

void QuickResponsesMenu::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    revealCurrent();
}

void QuickResponsesMenu::applyWidth()
{
    const int bar = scrolling ? ui->itemsScroll->verticalScrollBar()->sizeHint().width() : 0;
    setFixedWidth(fixedWidth > 0 ? fixedWidth + bar : 0);
}

int QuickResponsesMenu::calculateItemWidth(QString text)
{
    applyWidthRule(text);
    return menuWidth;
}

void QuickResponsesMenu::applyWidthRule(const QString& text)
{
    const int w = fontMetrics().horizontalAdvance(text);
    if (w > wideText)
        menuWidth = widestRow;
    else if (menuWidth < w + rowPadding)
        menuWidth = w + rowPadding;
}

void QuickResponsesMenu::removeRows()
{
    // Rows go later: the row whose signal led here may still be on the stack. Hidden now,
    // so that nothing paints or hovers them meanwhile.
    while (QLayoutItem* item = ui->itemsContainer->takeAt(0)) {
        if (QWidget* row = item->widget()) {
            row->hide();
            row->disconnect(this);
            row->deleteLater();
        }
        delete item;
    }
    currentRow = nullptr;
    currentIndex = -1;
}

void QuickResponsesMenu::addRow(QuickResponsesMenuItem* row)
{
    row->setIndex(count());
    connect(row, &QuickResponsesMenuItem::selectedByMouse, this, &QuickResponsesMenu::selectByMouse);
    connect(row, &QuickResponsesMenuItem::clicked, this, &QuickResponsesMenu::responseSelected);
    ui->itemsContainer->addWidget(row);
}

// A response's row; the first row of the menu starts selected.
void QuickResponsesMenu::addResponseRow(QuickResponse* response)
{
    auto* row = new QuickResponsesMenuItem(response);
    addRow(row);
    if (!currentRow) {
        currentRow = row;
        currentIndex = row->getIndex();
        row->select();
    }
    applyWidthRule(response->shortText);
}

int QuickResponsesMenu::fill(QList<QuickResponse*>* list, QMap<QString, QList<QuickResponse*>>* map)
{
    responses = list;
    tagMap = map;
    return updateMenu();
}

int QuickResponsesMenu::filter(QString text)
{
    filterText = text;
    return updateMenu();
}

int QuickResponsesMenu::updateMenu()
{
    removeRows();
    fixedWidth = 0;
    applyWidth();
    menuWidth = 0;

    if (tagMap) {
        for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it) {
            if (!isShownTag(it.key()))
                continue;
            applyWidthRule(it.key());
            if (!it.value().isEmpty())
                addRow(new QuickResponsesMenuItem(it.key(), it.value().size()));
        }
    }
    if (responses) {
        for (QuickResponse* response : qAsConst(*responses)) {
            if (!response)
                continue;
            if (!filterText.isEmpty() && !response->text.startsWith(filterText, Qt::CaseInsensitive))
                continue;
            addResponseRow(response);
        }
    }

    menuWidth += 1;
    fixedWidth = menuWidth;
    applyWidth();
    ui->itemsScroll->verticalScrollBar()->setValue(0);
    return count();
}

void QuickResponsesMenu::fill(QList<QuickResponse*>* list)
{
    responses = list;
    menuWidth = 0;
    removeRows();
    fixedWidth = 0;
    applyWidth();
    if (list) {
        for (QuickResponse* response : qAsConst(*list)) {
            if (!response)
                continue;
            addResponseRow(response);
        }
    }
    fixedWidth = menuWidth;
    applyWidth();
    ui->itemsScroll->verticalScrollBar()->setValue(0);
}

void QuickResponsesMenu::clear()
{
    removeRows();
    fixedWidth = 0;
    menuWidth = 0;
    fitTo(0, 0);
}

void QuickResponsesMenu::moveSelectionTo(int target, bool reveal)
{
    QuickResponsesMenuItem* row = itemAt(target);
    if (!row)
        return;
    if (currentRow)
        currentRow->unselect();
    currentRow = row;
    currentIndex = target;
    row->select();
    revealPending = false;
    // Keys reach rows below (or above) the column's visible part too; the mouse selects only
    // what it can see, and scrolling under it would move another row there.
    if (reveal)
        ui->itemsScroll->ensureWidgetVisible(row, 0, 0);
}

void QuickResponsesMenu::selectItemAt(int index)
{
    moveSelectionTo(index);
}

void QuickResponsesMenu::up()
{
    const int rows = count();
    if (rows == 0)
        return;
    const int start = currentRow ? currentIndex : rows;
    const int target = start != 0 ? start - 1 : rows - 1;
    if (currentRow && target == currentIndex)
        return;
    moveSelectionTo(target);
}

void QuickResponsesMenu::down()
{
    const int rows = count();
    if (rows == 0)
        return;
    int target;
    if (currentRow && currentIndex == rows - 1) {
        if (currentIndex == 0)
            return;
        target = 0;
    } else {
        target = currentRow ? currentIndex + 1 : 0;
    }
    moveSelectionTo(target);
}

void QuickResponsesMenu::selectByMouse(int inIndex)
{
    if (inIndex < 0 || inIndex >= count())
        return;
    if (inIndex != currentIndex || !currentRow)
        moveSelectionTo(inIndex, false);
    if (currentRow->isCategory())
        emit categorySelected(currentRow->getText());
    else
        emit activateMainMenu();
}

void QuickResponsesMenu::right()
{
    if (!currentRow)
        return;
    if (currentRow->isCategory())
        emit categorySelected(currentRow->getText());
    else
        emit responseSelected(currentRow->getText());
}

void QuickResponsesMenu::enterKey()
{
    if (!currentRow)
        return;
    // A category chosen with Return hands over an empty text: the message is cleared.
    emit responseSelected(currentRow->isCategory() ? QString() : currentRow->getText());
}
