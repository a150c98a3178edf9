#pragma once

#include <QModelIndex>
#include <QStringList>
#include <QVector>
#include <QWidget>

class GroupDelegate;
class QLabel;
class Ui_VisitorListView;
class Visitor;
class VisitorListModel;

// The page of the "Visitors" tab: the visitors on the sites right now, under three group
// rows by chat state (chatting, browsing, busy), eleven fixed columns and one per custom
// field the operator chose. Kept up to date from the visitor store; a click on the name or
// a double click opens the visitor's chat, a click on a link opens it in the browser. While
// the session is down the list is what the server last said: it is greyed and says so.
class VisitorListView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorListView(QWidget* parent);
    ~VisitorListView() override;

    // Whether the session that keeps the list up to date is up; while it is not, the list
    // is greyed under a line that says so (its window tells it; a list starts current).
    void showConnection(bool connected, bool connecting);

private slots:
    void VisitorChanged(const QVector<Visitor*>* added, QStringList modified, QStringList deleted);
    void doubleClicked(QModelIndex index);
    void clicked(QModelIndex index);
    void updateCustomColumns();

private:
    void retitleGroups();

    Ui_VisitorListView* form;
    VisitorListModel* model;
    GroupDelegate* delegate;
    // Above the list while it is not current.
    QLabel* staleNotice;
};
