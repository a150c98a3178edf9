#pragma once

#include <QIcon>
#include <QRegExp>
#include <QStandardItemModel>
#include <QString>
#include <QWidget>

class Ui_VisitorDetailsView;
class Visitor;

// The "Details" page of a chat tab: everything known about its visitor, label and value,
// then one row per custom field; rewritten whenever the visitor changes. The table is made
// when the page is first shown, and rewritten while hidden only when next shown: a chat tab
// opened in the background costs none of it, and a poll rewrites only the page on screen.
class VisitorDetailsView : public QWidget
{
    Q_OBJECT
public:
    // Without a parent when a form builds it as a tab page.
    explicit VisitorDetailsView(QWidget* parent = nullptr);
    ~VisitorDetailsView() override;

    // Called once by the chat tab; the visitor stays the store's.
    void setVisitor(Visitor* visitor);

    void addRow(int& row, QString label, QString text);
    void addRow(int& row, QString label, QString text, QString link);
    void addRow(int& row, QString label, QString text, QIcon icon);

public slots:
    void showVisitor();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QStandardItem* writeRow(int row, const QString& label, const QString& text);

    Ui_VisitorDetailsView* ui = nullptr;
    Visitor* visitor;
    QStandardItemModel model;
    QRegExp linkPattern;
    // The visitor changed while the page was hidden.
    bool stale = false;
};
