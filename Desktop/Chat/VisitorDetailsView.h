#pragma once

#include <QIcon>
#include <QRegExp>
#include <QStandardItemModel>
#include <QString>
#include <QWidget>

class Ui_VisitorDetailsView;
class Visitor;

// The "Details" page of a chat tab: everything known about its visitor, label and value,
// then one row per custom field; rewritten whenever the visitor changes.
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

private:
    QStandardItem* writeRow(int row, const QString& label, const QString& text);

    Ui_VisitorDetailsView* ui;
    Visitor* visitor;
    QStandardItemModel model;
    QRegExp linkPattern;
};
