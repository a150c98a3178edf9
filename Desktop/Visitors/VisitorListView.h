#pragma once

#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QRegExp>
#include <QStringList>
#include <QVector>
#include <QWidget>

class QSortFilterProxyModel;
class QStandardItem;
class QStandardItemModel;
class Ui_VisitorListView;
class Visitor;

// The page of the "Visitors" tab: the visitors on the sites right now, under three group
// rows by chat state (chatting, browsing, busy), eleven fixed columns and one per custom
// field the operator chose. Kept up to date from the visitor store; a click on the name or
// a double click opens the visitor's chat, a click on a link opens it in the browser.
class VisitorListView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorListView(QWidget* parent);
    ~VisitorListView() override;

    // Writes one visitor into the cells of its row.
    void DisplayVisitor(Visitor* visitor, QList<QStandardItem*> row);

private slots:
    void VisitorChanged(const QVector<Visitor*>* added, QStringList modified, QStringList deleted);
    void doubleClicked(QModelIndex index);
    void clicked(QModelIndex index);
    void updateCustomColumns();

private:
    void display(Visitor* visitor, const QList<QStandardItem*>& row);
    QStandardItem* groupOf(const QString& state) const;
    bool inGroup(const QList<QStandardItem*>& row) const;
    void retitleGroups();

    Ui_VisitorListView* form;
    QStandardItemModel* model;
    QSortFilterProxyModel* proxy;
    QStandardItem* chatGroup;
    QStandardItem* busyGroup;
    QStandardItem* browsingGroup;
    QStringList customColumns;
    QMap<QString, QList<QStandardItem*>> rows;
    QRegExp linkPattern;
};
