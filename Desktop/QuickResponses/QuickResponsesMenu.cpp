#include "Desktop/QuickResponses/QuickResponsesMenu.h"

#include "ui_QuickResponsesMenu.h"

#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesMenuDelegate.h"
#include "Desktop/QuickResponses/QuickResponsesMenuModel.h"
#include "Network/QuickResponse.h"

#include <QListView>
#include <QMouseEvent>
#include <QScrollBar>

namespace {
// A text wider than this makes the column as wide as a row may be.
constexpr int wideText = 370;
constexpr int widestRow = 410;
// The least room a row gives besides its text.
constexpr int rowPadding = 40;
constexpr int rowHeight = QuickResponsesMenuDelegate::rowHeight;
} // namespace

QuickResponsesMenu::QuickResponsesMenu(QWidget* parent) : QWidget(parent), ui(new Ui_QuickResponsesMenu)
{
    ui->setupUi(this);
    setFocusPolicy(Qt::NoFocus);
    model = new QuickResponsesMenuModel(this);
    delegate = new QuickResponsesMenuDelegate(this);
    QListView* rows = ui->itemsView;
    rows->setModel(model);
    rows->setItemDelegate(delegate);
    rows->setMouseTracking(true);
    rows->verticalScrollBar()->setFocusPolicy(Qt::NoFocus);
    rows->setAttribute(Qt::WA_MacShowFocusRect, false);
    // The rows paint the column; beside and below them the frame shows through.
    rows->setAutoFillBackground(false);
    rows->viewport()->setAutoFillBackground(false);
    // The mouse is the menu's: the view neither selects nor drags, and a row is entered only
    // when the mouse moves onto it (not when the rows scroll under a mouse at rest).
    rows->viewport()->installEventFilter(this);
}

QuickResponsesMenu::~QuickResponsesMenu()
{
    delete ui;
}

int QuickResponsesMenu::count() const
{
    return model->rowCount();
}

bool QuickResponsesMenu::isCategoryAt(int index) const
{
    return model->isCategory(index);
}

QString QuickResponsesMenu::textAt(int index) const
{
    return model->fullText(index);
}

bool QuickResponsesMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui->itemsView->viewport())
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // A press on a row chooses it: a category hands over an empty text.
        const QModelIndex at = ui->itemsView->indexAt(static_cast<QMouseEvent*>(event)->pos());
        event->accept();
        if (at.isValid())
            emit responseSelected(isCategoryAt(at.row()) ? QString() : textAt(at.row()));
        return true;
    }
    case QEvent::MouseButtonRelease:
        event->accept();
        return true;
    case QEvent::MouseMove: {
        const QModelIndex at = ui->itemsView->indexAt(static_cast<QMouseEvent*>(event)->pos());
        const int row = at.isValid() ? at.row() : -1;
        if (row != hoveredRow) {
            hoveredRow = row;
            if (row >= 0)
                selectByMouse(row);
        }
        return false;
    }
    case QEvent::Leave:
        hoveredRow = -1;
        return false;
    default:
        return QWidget::eventFilter(watched, event);
    }
}

void QuickResponsesMenu::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::StyleChange:
        responseWidths.clear();
        tagWidths.clear();
        delegate->forgetLooks();
        break;
    case QEvent::PaletteChange:
        delegate->forgetLooks();
        break;
    default:
        break;
    }
}

int QuickResponsesMenu::calculateItemWidth(QString text)
{
    applyWidthRule(text);
    return menuWidth;
}

void QuickResponsesMenu::applyWidthRule(const QString& text)
{
    applyWidthRule(QFontMetrics(delegate->textFont(false)).horizontalAdvance(text),
                   qMax(rowPadding, delegate->textRoom(false, widestRow)));
}

void QuickResponsesMenu::applyWidthRule(int w, int padding)
{
    if (w > wideText)
        menuWidth = widestRow;
    else
        menuWidth = qMax(menuWidth, qMin(w + padding, widestRow));
}

void QuickResponsesMenu::useTextFonts()
{
    // The texts are measured in the fonts the rows draw them in, which a style sheet may make
    // other than the menu's own.
    const QFont tagFont = delegate->textFont(true);
    const QFont responseFont = delegate->textFont(false);
    // A category's colour strip and arrow may take more than the least room.
    tagPadding = qMax(rowPadding, delegate->textRoom(true, widestRow));
    responsePadding = qMax(rowPadding, delegate->textRoom(false, widestRow));
    if (tagMetrics && responseMetrics && tagMetrics->font == tagFont && responseMetrics->font == responseFont)
        return;
    tagMetrics.emplace(tagFont);
    responseMetrics.emplace(responseFont);
    responseWidths.clear();
    tagWidths.clear();
}

int QuickResponsesMenu::widthOf(const QuickResponse* response)
{
    auto found = responseWidths.find(response);
    if (found != responseWidths.end() &&
        (found->text.isSharedWith(response->shortText) || found->text == response->shortText))
        return found->width;
    const int w = responseMetrics->metrics.horizontalAdvance(response->shortText);
    responseWidths.insert(response, Measured{response->shortText, w});
    return w;
}

int QuickResponsesMenu::widthOf(const QString& tag)
{
    auto found = tagWidths.constFind(tag);
    if (found != tagWidths.constEnd())
        return *found;
    const int w = tagMetrics->metrics.horizontalAdvance(tag);
    tagWidths.insert(tag, w);
    return w;
}

void QuickResponsesMenu::setWidth(int width)
{
    fixedWidth = width;
    applyWidth();
}

void QuickResponsesMenu::applyWidth()
{
    const int bar = scrolling ? ui->itemsView->verticalScrollBar()->sizeHint().width() : 0;
    setFixedWidth(fixedWidth > 0 ? fixedWidth + bar : 0);
}

void QuickResponsesMenu::fitTo(int height, int room)
{
    const int needed = count() * rowHeight;
    scrolling = needed > height;
    ui->itemsView->setVerticalScrollBarPolicy(scrolling ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    // As tall as its rows (a column that fits keeps its height), or the room it has.
    setFixedHeight(scrolling ? qMax(0, room) : needed);
    applyWidth();
    // The selected row is in view, also when the rows before it fill the column: now, and
    // again once the column has its size.
    revealPending = scrolling && currentIndex >= 0;
    revealCurrent();
}

void QuickResponsesMenu::revealCurrent()
{
    if (!revealPending || currentIndex < 0 || !isVisible() || revealQueued)
        return;
    // Once the view has its new size too: it follows the column's after this.
    revealQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            revealQueued = false;
            if (revealPending && currentIndex >= 0)
                ui->itemsView->scrollTo(model->index(currentIndex, 0), QAbstractItemView::EnsureVisible);
        },
        Qt::QueuedConnection);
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
    useTextFonts();
    QVector<QuickResponsesMenuModel::Row> rows;
    menuWidth = 0;
    int selected = -1;
    if (tagMap) {
        for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it) {
            if (!isShownTag(it.key()))
                continue;
            // A tag without responses gets no row, but its name still counts for the width.
            applyWidthRule(widthOf(it.key()), tagPadding);
            if (!it.value().isEmpty())
                rows.append({it.key(), int(it.value().size()), nullptr});
        }
    }
    if (responses) {
        // Widths of responses since deleted (a reload replaces them all) are dropped now and
        // then; one at a reused address is measured again when its text differs.
        if (responseWidths.size() > 2 * responses->size() + 256)
            responseWidths.clear();
        rows.reserve(rows.size() + responses->size());
        for (QuickResponse* response : qAsConst(*responses)) {
            if (!response)
                continue;
            if (!filterText.isEmpty() && !response->text.startsWith(filterText, Qt::CaseInsensitive))
                continue;
            // The first response row starts selected (categories never do).
            if (selected < 0)
                selected = rows.size();
            rows.append({QString(), 0, response});
            applyWidthRule(widthOf(response), responsePadding);
        }
    }
    menuWidth += 1;
    currentIndex = selected;
    hoveredRow = -1;
    model->setRows(std::move(rows));
    setWidth(menuWidth);
    ui->itemsView->scrollToTop();
    return count();
}

void QuickResponsesMenu::fill(QList<QuickResponse*>* list)
{
    responses = list;
    useTextFonts();
    QVector<QuickResponsesMenuModel::Row> rows;
    menuWidth = 0;
    if (list) {
        rows.reserve(list->size());
        for (QuickResponse* response : qAsConst(*list)) {
            if (!response)
                continue;
            rows.append({QString(), 0, response});
            applyWidthRule(widthOf(response), responsePadding);
        }
    }
    currentIndex = rows.isEmpty() ? -1 : 0;
    hoveredRow = -1;
    model->setRows(std::move(rows));
    setWidth(menuWidth);
    ui->itemsView->scrollToTop();
}

void QuickResponsesMenu::clear()
{
    model->setRows({});
    currentIndex = -1;
    hoveredRow = -1;
    menuWidth = 0;
    setWidth(0);
    fitTo(0, 0);
}

void QuickResponsesMenu::updateRow(int index)
{
    if (index >= 0 && index < count())
        ui->itemsView->update(model->index(index, 0));
}

void QuickResponsesMenu::moveSelectionTo(int target, bool reveal)
{
    if (target < 0 || target >= count())
        return;
    const int before = currentIndex;
    currentIndex = target;
    updateRow(before);
    updateRow(target);
    revealPending = false;
    // Keys reach rows below (or above) the column's visible part too; the mouse selects only
    // what it can see, and scrolling under it would move another row there.
    if (reveal)
        ui->itemsView->scrollTo(model->index(target, 0), QAbstractItemView::EnsureVisible);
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
    const int start = currentIndex >= 0 ? currentIndex : rows;
    const int target = start != 0 ? start - 1 : rows - 1;
    if (currentIndex >= 0 && target == currentIndex)
        return;
    moveSelectionTo(target);
}

void QuickResponsesMenu::down()
{
    const int rows = count();
    if (rows == 0)
        return;
    int target;
    if (currentIndex >= 0 && currentIndex == rows - 1) {
        if (currentIndex == 0)
            return;
        target = 0;
    } else {
        target = currentIndex >= 0 ? currentIndex + 1 : 0;
    }
    moveSelectionTo(target);
}

void QuickResponsesMenu::selectByMouse(int inIndex)
{
    if (inIndex < 0 || inIndex >= count())
        return;
    if (inIndex != currentIndex)
        moveSelectionTo(inIndex, false);
    if (isCategoryAt(currentIndex))
        emit categorySelected(textAt(currentIndex));
    else
        emit activateMainMenu();
}

void QuickResponsesMenu::right()
{
    if (currentIndex < 0)
        return;
    if (isCategoryAt(currentIndex))
        emit categorySelected(textAt(currentIndex));
    else
        emit responseSelected(textAt(currentIndex));
}

void QuickResponsesMenu::enterKey()
{
    if (currentIndex < 0)
        return;
    // A category chosen with Return hands over an empty text: the message is cleared.
    emit responseSelected(isCategoryAt(currentIndex) ? QString() : textAt(currentIndex));
}
