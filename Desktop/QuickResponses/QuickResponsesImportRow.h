#pragma once

#include "Network/QuickResponse.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class QHBoxLayout;
class Ui_QuickResponsesImportRow;

// One response of another operator on the import page: its short text, its tag chips (a tag
// of the own list in its own colour, any other by its place among that operator's tags) and a
// check box. The response is the store's cached object; the row only watches it.
class QuickResponsesImportRow : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesImportRow(bool checked, QWidget* parent = nullptr);
    ~QuickResponsesImportRow() override;

    void setResponse(QuickResponse* response, QString operatorLogin);
    bool isChecked() const;
    QString operatorLogin() const { return login; }

public slots:
    void setChecked(bool inChecked);

signals:
    void toggled(QuickResponse* inResponse, bool inChecked);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private slots:
    void updateStyle(bool inChecked);

private:
    QHBoxLayout* chipsLayout;
    QPointer<QuickResponse> response;
    Ui_QuickResponsesImportRow* ui;
    QString login;
};
