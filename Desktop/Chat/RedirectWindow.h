#pragma once

#include <QDialog>
#include <QString>

class Ui_RedirectWindow;

// The message that goes with a redirect of the visitor to another operator; the chat tab
// runs it modally and reads message() when it is accepted.
class RedirectWindow : public QDialog
{
    Q_OBJECT
public:
    explicit RedirectWindow(QString login, QWidget* parent = nullptr);
    ~RedirectWindow() override;

    QString message() const;

private:
    Ui_RedirectWindow* ui;
};
