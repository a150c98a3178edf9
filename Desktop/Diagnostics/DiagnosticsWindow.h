#pragma once

#include <QTime>
#include <QWidget>

class QStandardItemModel;
struct LogItem;
namespace Ui {
class DiagnosticsWindow;
}

// Shows the in-memory log: info, warning and error entries under "General", the XMPP
// lines under "Xmpp". Filled with everything logged so far, then live. Deletes itself
// when closed; several may be open at once.
class DiagnosticsWindow : public QWidget
{
    Q_OBJECT
public:
    explicit DiagnosticsWindow(QWidget* parent = nullptr);
    ~DiagnosticsWindow() override;

private slots:
    void added(LogItem* item);
    void logMessage(QString stanza, QTime time, bool isIncoming, bool isIq, bool isMessage,
                    bool isOperatorToOperator);

private:
    void appendGeneral(LogItem* item);

    Ui::DiagnosticsWindow* ui;
    QStandardItemModel* generalModel;
    QStandardItemModel* xmppModel;
};
