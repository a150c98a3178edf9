#pragma once

#include <QWidget>

class Ui_AboutWindow;

// The product logo and four lines: version, chat server, update channel and website.
// A mouse press anywhere in it closes it; closing destroys it.
class AboutWindow : public QWidget
{
    Q_OBJECT
public:
    explicit AboutWindow(QWidget* parent = nullptr);
    ~AboutWindow() override;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    Ui_AboutWindow* ui;
};
