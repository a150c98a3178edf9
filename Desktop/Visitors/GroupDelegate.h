#pragma once

#include <QColor>
#include <QStyledItemDelegate>

class QTableView;
class QTreeView;

// Paints the visitor list: its group rows and its visitor cells (icon, then the text, links
// underlined in the link colour), every row 28 pixels high. In table mode it paints every
// cell of a table the same way, slightly higher, for the visitor details.
class GroupDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    GroupDelegate(QTreeView* view, QObject* parent);
    GroupDelegate(QTableView* view, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Paints the rows faint, for a list that nothing keeps up to date meanwhile (whoever sets
    // it repaints the view).
    void setStale(bool stale);
    // Tooltips carry visitor text: shown as plain text, never as markup.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    void paintGroup(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCell(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;

    bool tableMode;
    QTreeView* tree;
    QTableView* table;
    QColor textColor;
    QColor backgroundColor;
    QColor linkColor;
    int verticalOffset;
    bool stale = false;
};
