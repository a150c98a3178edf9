/*
 * Shows the flag of the current interface language in the menu strip and offers a two-entry menu;
 * choosing an entry asks the UI hub to switch to that language. The widget's own mouse press,
 * release and leave events are handed on to the menu object, which is built with this selector and
 * the form's inner widget.
 */
#include "Desktop/Frame/LanguageSelector.h"

#include "ui_LanguageSelector.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Frame/Languages.h"
#include "Desktop/Frame/PressedLook.h"

#include <QIcon>

LanguageSelector::LanguageSelector(QWidget* parent)
    : QWidget(parent), ui(new Ui_LanguageSelector), menu(nullptr)
{
    ui->setupUi(this);
    menu = new PressedLookMenu(this, ui->widget);
    // The languages' own names, the same in either interface language.
    menu->addAction(QIcon(QStringLiteral(":/Images/MainMenu/colored/US.png")), QStringLiteral("English"),
                    this, &LanguageSelector::English);
    menu->addAction(QIcon(QStringLiteral(":/Images/MainMenu/colored/RU.png")), QStringLiteral("Русский"),
                    this, &LanguageSelector::Russian);
    updateIcon();
}

LanguageSelector::~LanguageSelector()
{
    delete ui;
}

void LanguageSelector::updateIcon()
{
    // Only here: a language change rebuilds the whole main window with this selector.
    ui->image->setPixmap(QPixmap(Core::ui()->language() == QLatin1String("ru")
                                     ? QStringLiteral(":/Images/MainMenu/colored/RU.png")
                                     : QStringLiteral(":/Images/MainMenu/colored/US.png")));
}

void LanguageSelector::English()
{
    // Both choices pass true as the second argument; only the language code differs between them.
    Core::ui()->setLanguage(Languages::English, true);
}

void LanguageSelector::Russian()
{
    Core::ui()->setLanguage(Languages::Russian, true);
}

void LanguageSelector::mousePressEvent(QMouseEvent*)
{
    menu->pressed();
}

void LanguageSelector::mouseReleaseEvent(QMouseEvent*)
{
    menu->released();
}

void LanguageSelector::leaveEvent(QEvent*)
{
    menu->left();
}
