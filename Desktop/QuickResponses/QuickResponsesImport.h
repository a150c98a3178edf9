#pragma once

#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>

class Operator;
class QSpacerItem;
class QVBoxLayout;
class QuickResponse;
class QuickResponsesImportRow;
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
//
// Another operator's list may be of any length: the rows layout holds rows only for the
// responses in sight, between two spacers that stand for the rows above and below them, so
// the scroll area is as tall as all rows would be. "Select all" and "None" act on every
// response of the list, built or not.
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

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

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
    // One response of the operator on display; its row exists only while in sight.
    struct Listed
    {
        QPointer<QuickResponse> response;
        QuickResponsesImportRow* row;
        int height; // -1 until its row has been measured
    };
    static QString keyOf(const QString& login, const QuickResponse* response);
    int indexOf(const QString& login, const QuickResponse* response) const;
    void select(const QString& login, const QuickResponse* response);
    void setAllChecked(bool checked);
    void clearSelection();
    void placeRows();
    void placeRowsOnce();
    int heightAt(int index) const;

    QString selectedOperator;
    QString listedOperator; // whose responses the rows were last built for
    QVector<Operator*>* operators = nullptr;
    QList<Selected> selection;
    QSet<QString> selectedKeys; // keyOf every response in the selection
    QVBoxLayout* rowsLayout;
    QSpacerItem* above = nullptr;
    QSpacerItem* below = nullptr;
    QVector<Listed> listed;
    int rowEstimate = 0;
    bool placing = false;
    bool placeAgain = false;
    Ui_QuickResponsesImport* ui;
};
