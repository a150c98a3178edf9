/*
 * A menu-strip icon button built from its form, with the text and image set once. It emits click()
 * on the mouse press rather than on the release.
 */
#include "Desktop/Frame/MenuButton.h"

#include "ui_MenuButton.h"

#include "Desktop/Frame/PressedLook.h"

MenuButton::MenuButton(QPixmap pixmap, QString text, QWidget* parent) : QWidget(parent), ui(new Ui_MenuButton)
{
    ui->setupUi(this);
    ui->text->setText(text);
    ui->image->setPixmap(pixmap);
}

MenuButton::~MenuButton()
{
    delete ui;
}

MenuButton* MenuButton::button(QPixmap pixmap, QString text, const QObject* receiver, const char* member)
{
    auto* button = new MenuButton(pixmap, text, nullptr);
    connect(button, SIGNAL(click()), receiver, member);
    return button;
}

void MenuButton::mousePressEvent(QMouseEvent*)
{
    emit click();
}

// Left empty, so a release adds nothing after the press has already clicked.
void MenuButton::mouseReleaseEvent(QMouseEvent*) {}

void MenuButton::leaveEvent(QEvent*)
{
    setPressedLook(ui->widget, false);
}
