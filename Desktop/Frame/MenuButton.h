#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class Ui_MenuButton;

// A large icon button of the menu strip; it acts on the press itself.
class MenuButton : public QWidget
{
    Q_OBJECT
public:
    MenuButton(QPixmap pixmap, QString text, QWidget* parent);
    ~MenuButton() override;

    // A parentless button whose click() reaches member of receiver; the caller places it.
    static MenuButton* button(QPixmap pixmap, QString text, const QObject* receiver, const char* member);
    template <typename Receiver>
    static MenuButton* button(QPixmap pixmap, QString text, const Receiver* receiver,
                              void (Receiver::*member)())
    {
        auto* button = new MenuButton(pixmap, text, nullptr);
        connect(button, &MenuButton::click, receiver, member);
        return button;
    }

signals:
    void click();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Ui_MenuButton* ui;
};
