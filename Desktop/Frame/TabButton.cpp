#include "Desktop/Frame/TabButton.h"

#include "ui_TabButton.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"

#include <QPixmap>
#include <QStyle>

namespace {
// A name from outside on one line: line breaks and other control characters would stretch
// or garble the strip, so each becomes a blank.
QString singleLine(QString text)
{
    for (QChar& c : text) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = QLatin1Char(' ');
    }
    return text;
}
} // namespace

TabButton::TabButton(QString tabId, bool closable, QWidget* parent)
    : QWidget(parent), ui(new Ui_TabButton), tabId(tabId), selected(false), unseen(false)
{
    ui->setupUi(this);
    connect(ui->cmdClose, &QAbstractButton::clicked, this, &TabButton::closeClicked);
    if (!closable)
        ui->cmdClose->hide();
}

TabButton::~TabButton()
{
    delete ui;
}

void TabButton::setText(QString text)
{
    const QString shown = singleLine(text);
    ui->label->setText(ui->label->fontMetrics().elidedText(shown, Qt::ElideRight, maximumTextWidth));
}

void TabButton::setIcon(QString imagePath)
{
    ui->image->setPixmap(QPixmap(imagePath));
}

void TabButton::setSelected(bool value)
{
    selected = value;
    unseen = false;
    ui->panel->setProperty("selected", value);
    ui->panel->setProperty("phone", false);
    ui->panel->setProperty("highlighted", false);
}

void TabButton::select()
{
    setSelected(true);
    repolish();
}

void TabButton::unselect()
{
    setSelected(false);
    repolish();
}

void TabButton::highlight()
{
    if (selected)
        return;
    // Marked already: the look stays, and a re-polish would lay the whole strip out again.
    if (unseen && ui->panel->property("highlighted").toBool())
        return;
    unseen = true;
    ui->panel->setProperty("highlighted", true);
    repolish();
}

void TabButton::highlightCall()
{
    // Not re-polished: the button is new and takes its look when first shown.
    unseen = true;
    ui->panel->setProperty("phone", true);
}

void TabButton::setHighlighted(bool value)
{
    ui->panel->setProperty("highlighted", value);
}

void TabButton::closeClicked()
{
    emit Core::ui()->closeTab(tabId);
}

void TabButton::mousePressEvent(QMouseEvent*)
{
    emit Core::ui()->activateTab(tabId);
}

void TabButton::repolish()
{
    // The panel's rules (the strip's, which hold them for all its buttons, parsed once)
    // test dynamic properties, evaluated only when the panel is polished.
    QStyle* style = ui->panel->style();
    style->unpolish(ui->panel);
    style->polish(ui->panel);
    ui->panel->update();
}
