#include "Desktop/Visitors/GroupDelegate.h"

#include "Desktop/Visitors/VisitorRoles.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QTableView>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeView>

namespace {
constexpr int rowHeight = 28;
// No cell is wider than this many characters can fill; values can be far longer (a page
// title or a custom field of 100,000 characters), and laying them out whole on every paint
// would stall the list.
constexpr int drawnCharacters = 1000;
constexpr int tooltipCharacters = 2000;

// A list that is out of date paints its rows in this one faint colour, icons greyed too,
// so that nobody takes them for live.
const QColor staleColor(170, 170, 170);

QString shortened(const QString& text, int limit)
{
    return text.size() <= limit ? text : text.left(limit) + QChar(0x2026);
}
} // namespace

GroupDelegate::GroupDelegate(QTreeView* view, QObject* parent)
    : QStyledItemDelegate(parent), tableMode(false), tree(view), table(nullptr), textColor(60, 60, 60),
      backgroundColor(247, 247, 247), linkColor(79, 141, 196), verticalOffset(0)
{
}

GroupDelegate::GroupDelegate(QTableView* view, QObject* parent)
    : QStyledItemDelegate(parent), tableMode(true), tree(nullptr), table(view), textColor(60, 60, 60),
      backgroundColor(247, 247, 247), linkColor(79, 141, 196), verticalOffset(4)
{
}

void GroupDelegate::setStale(bool value)
{
    stale = value;
}

QSize GroupDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const
{
    return QSize(-1, rowHeight);
}

void GroupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const
{
    painter->save();
    if (!tableMode && !index.parent().isValid())
        paintGroup(painter, option, index);
    else
        paintCell(painter, option, index);
    painter->restore();
}

void GroupDelegate::paintCell(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const
{
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver)
        painter->fillRect(r, backgroundColor);

    int indent = (!tableMode && index.column() == 0) ? 24 : 0;
    const QVariant decoration = index.data(Qt::DecorationRole);
    if (decoration.canConvert<QIcon>()) {
        const QIcon icon = decoration.value<QIcon>();
        const QList<QSize> sizes = icon.availableSizes(QIcon::Normal, QIcon::Off);
        if (!sizes.isEmpty()) {
            const int w = sizes.first().width();
            const QRect place(r.x() + indent + 8, r.y() - verticalOffset, w, rowHeight);
            icon.paint(painter, place, Qt::AlignCenter, stale ? QIcon::Disabled : QIcon::Normal, QIcon::Off);
            indent += w + 8;
        }
    }

    QFont font = painter->font();
    font.setPixelSize(12);
    const bool link = index.data(VisitorRoles::IsLink).toBool();
    font.setUnderline(link);
    painter->setFont(font);
    painter->setPen(stale ? staleColor : link ? linkColor : textColor);
    const QRect textRect(QPoint(r.x() + indent + 8, r.y() + 6 - verticalOffset), r.bottomRight());
    // One line whatever the text holds: line breaks in a visitor's text show as spaces.
    painter->drawText(textRect, Qt::AlignLeft | Qt::TextSingleLine,
                      shortened(index.data(Qt::DisplayRole).toString(), drawnCharacters));
}

void GroupDelegate::paintGroup(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const
{
    const QRect r = option.rect;
    QFont font = painter->font();
    font.setPixelSize(14);
    font.setUnderline(false);
    painter->setFont(font);
    painter->setPen(stale ? staleColor : textColor);
    painter->fillRect(r, backgroundColor);
    if (index.column() == 0) {
        const bool expanded = tree && tree->isExpanded(index);
        const QPixmap sign(expanded ? QStringLiteral(":/Images/Visitors/icon_minus.png")
                                    : QStringLiteral(":/Images/Visitors/icon_plus.png"));
        if (!sign.isNull())
            painter->drawPixmap(QRect(r.x() + 8, r.y() + 6, 16, 16), sign);
    }
    painter->drawText(QPoint(r.x() + 32, r.y() + 18), index.data(Qt::DisplayRole).toString());
}

bool GroupDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                              const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    const QString text = index.data(Qt::ToolTipRole).toString();
    if (text.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
        return false;
    }
    // A tooltip label takes anything that looks like markup as rich text (images, links,
    // local files); escaping it keeps the visitor's text as it stands.
    QToolTip::showText(event->globalPos(),
                       Qt::convertFromPlainText(shortened(text, tooltipCharacters), Qt::WhiteSpaceNormal),
                       view->viewport(), option.rect);
    return true;
}
