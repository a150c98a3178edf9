#pragma once

#include "Desktop/Visitors/VisitorRoles.h"

#include <QAbstractItemModel>
#include <QHash>
#include <QRegExp>
#include <QStringList>
#include <QVector>

class Visitor;

// The model of the visitor list: three group rows (Chat, Browsing, Busy) at the top level,
// the visitors' rows under them. A row holds only its visitor; every cell is read from the
// visitor's record when a view asks for it. The model keeps its groups sorted itself (by the
// values of the sort-key role) and applies each change notice of the store as one layout
// change, so that a poll of thousands of visitors costs one pass, not one per row.
class VisitorListModel : public QAbstractItemModel
{
    Q_OBJECT
public:
    enum Group
    {
        Chat,
        Browsing,
        Busy,
        Groups
    };
    // The fixed columns, in the order of the header's text; the custom fields' columns
    // follow them from FixedColumns on. What each shows, sorts by, tips, paints and links
    // is one row of a table that every role reads.
    enum ColumnType
    {
        NameColumn,
        IdColumn,
        VisitsColumn,
        PagesColumn,
        TimeOnSiteColumn,
        CityColumn,
        OsColumn,
        BrowserColumn,
        IpColumn,
        OperatorColumn,
        UrlColumn,
        FixedColumns
    };
    // A fixed column's width (0: none set, or not a fixed column).
    static int columnWidth(int column);

    explicit VisitorListModel(QObject* parent = nullptr);
    ~VisitorListModel() override;

    // One notice of the store, in the order it made the changes: the rows of deleted go,
    // the added visitors get rows (or their row, when one is left under their id), the
    // modified ones are refilled from their records and move when their chat state changed;
    // an identifier with no row is skipped. Rows whose values changed and that stay in place
    // are told to views as one change per group.
    void apply(const QVector<Visitor*>* added, const QStringList& modified, const QStringList& deleted);
    // The header: the eleven fixed texts and the custom fields shown after them. Every row
    // shows the new columns at once.
    void setColumns(const QStringList& fixed, const QStringList& custom);
    void setTitle(int group, const QString& title);
    // The interface language the places are shown in ("en" or "ru").
    void setLanguage(const QString& language);
    int visitorCount(int group) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

private:
    struct Row;
    class LayoutChange;
    enum KeyKind
    {
        NoKey,
        NumberKey,
        TimeKey,
        TextKey
    };

    KeyKind keyKind(int column) const;
    VisitorRoles::FieldValue customValue(const Visitor* visitor, int column) const;

    Row* rowOf(const QModelIndex& index) const;
    QVariant cell(const Row* row, int column, int role) const;
    QString text(const Visitor* visitor, int column) const;
    QVariant sortKey(const Visitor* visitor, int column) const;
    qint64 numberKey(const Visitor* visitor, int column) const;
    QString textKey(const Visitor* visitor, int column) const;
    bool before(const Row* left, const Row* right) const;
    void place(Row* row, int group);
    void detach(Row* row);
    void refill(Row* row, Visitor* visitor);
    void arrange(int group, QVector<Row*> incoming, bool resort);

    QVector<Row*> groups[Groups];
    QString titles[Groups];
    QHash<QString, Row*> rows;
    QStringList fixedHeader;
    QStringList customColumns;
    int columns = FixedColumns;
    int groupColumns[Groups] = {FixedColumns, FixedColumns, FixedColumns};
    int sortColumn = -1;
    Qt::SortOrder sortOrder = Qt::AscendingOrder;
    // Places among rows of equal sort keys: a row moved to another group goes before the
    // rows already there, a new one after them.
    qint64 front = 0;
    qint64 back = 0;
    // Filled while a layout change is open: rows waiting for their place, rows to delete.
    QVector<Row*> waiting;
    QVector<Row*> gone;
    bool touched[Groups] = {false, false, false};
    QString language;
    mutable QRegExp linkPattern;
};
