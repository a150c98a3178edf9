#pragma once

#include <QList>
#include <QString>
#include <QVector>
#include <QWidget>

class Operator;
class QVBoxLayout;
class QuickResponse;
class Ui_QuickResponsesImport;

// The import page of the editor: the other operators on the left, the chosen operator's
// responses as checkable rows on the right, and "Import", which hands the checked
// responses (of every operator visited) to the editor.
//
// The store replaces an operator's cached responses, deleting the old ones, whenever
// another answer for that operator arrives. So the page keeps its own copies of the checked
// responses, each with its operator's login, recognises them in rebuilt rows by identifier,
// and brings them up to date with every answer; the rows themselves are rebuilt with every
// answer for the operator on display.
class QuickResponsesImport : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesImport(QWidget* parent = nullptr);
    ~QuickResponsesImport() override;

    void fillResponses();
    void clearResponses();

signals:
    void import(QList<QuickResponse*> inResponse);

private slots:
    void onImport();
    void onSelectAll();
    void onSelectNothing();
    void fillOperatorsList();
    void onOperatorSelected(QString inIndex);
    void onResponsesLoaded(QString inOperatorName);
    void onResponseToggled(QuickResponse* inResponse, bool isChecked);

private:
    struct Selected
    {
        QString login;
        QuickResponse* copy;
    };
    int indexOf(const QString& login, const QuickResponse* response) const;
    void setAllChecked(bool checked);
    void clearSelection();

    QString selectedOperator;
    QVector<Operator*>* operators = nullptr;
    QList<Selected> selection;
    QVBoxLayout* rowsLayout;
    Ui_QuickResponsesImport* ui;
};
