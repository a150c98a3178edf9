#include "Desktop/QuickResponses/QuickResponsesMenuDelegate.h"

#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuItem.h"
#include "Desktop/QuickResponses/QuickResponsesMenuModel.h"

#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QStyle>
#include <QTextOption>

namespace {
QString lookKey(bool category, bool selected, int width, qreal ratio)
{
    return QStringLiteral("%1%2 %3 %4").arg(int(category)).arg(int(selected)).arg(width).arg(ratio);
}
} // namespace

QuickResponsesMenuDelegate::QuickResponsesMenuDelegate(QuickResponsesMenu* inMenu)
    : QAbstractItemDelegate(inMenu), menu(inMenu), categoryRow(new QuickResponsesMenuItem(true, inMenu)),
      responseRow(new QuickResponsesMenuItem(false, inMenu))
{
    // Inside the menu, so that they are styled as rows of it would be; never shown.
    categoryRow->hide();
    responseRow->hide();
}

QuickResponsesMenuDelegate::~QuickResponsesMenuDelegate() = default;

QuickResponsesMenuItem* QuickResponsesMenuDelegate::templateOf(bool category) const
{
    return category ? categoryRow : responseRow;
}

void QuickResponsesMenuDelegate::forgetLooks()
{
    looks.clear();
    colours.clear();
    rooms.clear();
}

QFont QuickResponsesMenuDelegate::textFont(bool category) const
{
    QuickResponsesMenuItem* row = templateOf(category);
    // The style sheets give their fonts when a widget is polished.
    row->ensurePolished();
    return row->nameLabel()->font();
}

int QuickResponsesMenuDelegate::textRoom(bool category, int width) const
{
    const int key = category ? -width : width;
    auto found = rooms.constFind(key);
    if (found != rooms.constEnd())
        return *found;
    // Where the row's parts lie is known once it has been drawn at that width.
    const Look& laidOut = look(category, false, width, 1.0);
    return *rooms.insert(key, width - laidOut.name.width());
}

QSize QuickResponsesMenuDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    Q_UNUSED(option)
    Q_UNUSED(index)
    return QSize(menu->rowWidth(), rowHeight);
}

const QuickResponsesMenuDelegate::Look& QuickResponsesMenuDelegate::look(bool category, bool selected,
                                                                         int width, qreal ratio) const
{
    const QString key = lookKey(category, selected, width, ratio);
    auto found = looks.constFind(key);
    if (found != looks.constEnd())
        return *found;

    QuickResponsesMenuItem* row = templateOf(category);
    if (selected)
        row->select();
    else
        row->unselect();
    row->ensurePolished();
    // As wide as a row of the column (a row is at most as wide as its form allows).
    row->resize(width, rowHeight);
    Look made;
    QLabel* colour = row->colourLabel();
    QLabel* name = row->nameLabel();
    made.background = QPixmap(row->size() * ratio);
    made.background.setDevicePixelRatio(ratio);
    made.background.fill(Qt::transparent);
    // The frame and the arrow; the colour label and the name are the rows' own.
    colour->setStyleSheet(QString());
    name->clear();
    row->render(&made.background, QPoint(), QRegion(), QWidget::DrawChildren);
    // A hidden widget lays its parts out when drawn: their places are known from here on.
    made.colour = QRect(colour->mapTo(row, QPoint(0, 0)), colour->size());
    made.name = QRect(name->mapTo(row, name->contentsRect().topLeft()), name->contentsRect().size());
    // The column's width follows what is typed: keep the looks of a few widths only.
    if (looks.size() >= 32)
        looks.clear();
    return *looks.insert(key, made);
}

QPixmap QuickResponsesMenuDelegate::colourLabel(bool category, const QString& style, qreal ratio) const
{
    const QString key = lookKey(category, false, 0, ratio) + style;
    auto found = colours.constFind(key);
    if (found != colours.constEnd())
        return *found;
    QLabel* label = templateOf(category)->colourLabel();
    label->setStyleSheet(style);
    label->ensurePolished();
    QPixmap made(label->size() * ratio);
    made.setDevicePixelRatio(ratio);
    made.fill(Qt::transparent);
    label->render(&made, QPoint(), QRegion(), QWidget::DrawChildren);
    // The frames are drawn without it.
    label->setStyleSheet(QString());
    return *colours.insert(key, made);
}

void QuickResponsesMenuDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const auto* model = static_cast<const QuickResponsesMenuModel*>(index.model());
    const int row = index.row();
    const bool category = model->isCategory(row);
    const bool selected = row == menu->currentItemIndex();
    const qreal ratio = painter->device()->devicePixelRatioF();
    const Look& shape = look(category, selected, option.rect.width(), ratio);
    const QPoint at = option.rect.topLeft();

    painter->drawPixmap(at, shape.background);
    painter->drawPixmap(at + shape.colour.topLeft(), colourLabel(category, model->colourStyle(row), ratio));

    // The text as ElideLabel paints it: whole when it fits, else shortened in the middle to
    // the label's width.
    const QLabel* name = templateOf(category)->nameLabel();
    const QString text = model->shownText(row);
    const QRect area = shape.name.translated(at);
    const QFontMetrics metrics(name->font());
    painter->save();
    painter->setFont(name->font());
    if (metrics.horizontalAdvance(text) > area.width()) {
        painter->setPen(name->palette().color(name->foregroundRole()));
        painter->drawText(QRectF(area), metrics.elidedText(text, Qt::ElideMiddle, area.width()),
                          QTextOption());
    } else {
        name->style()->drawItemText(painter, area,
                                    QStyle::visualAlignment(name->layoutDirection(), name->alignment()),
                                    name->palette(), name->isEnabled(), text, name->foregroundRole());
    }
    painter->restore();
}
