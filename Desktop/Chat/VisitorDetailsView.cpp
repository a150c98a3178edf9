/*
 * Shows a visitor's record in a two-column table of labels and values, with one more row per
 * custom field. The form and table are made on the first show. While the page is hidden,
 * showVisitor() only marks the view stale, and showEvent() rewrites it when it is next shown. The
 * addRow overloads write one row each and advance a shared counter, and the link form marks web
 * addresses with the IsLink and LinkAddress roles.
 */
#include "Desktop/Chat/VisitorDetailsView.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Chat/LazyForm.h"
#include "Desktop/Visitors/GroupDelegate.h"
#include "Desktop/Visitors/VisitorRoles.h"
#include "Network/Visitor.h"
#include "ui_VisitorDetailsView.h"

#include <QHeaderView>
#include <QItemSelectionModel>

using namespace VisitorRoles;

// The link pattern is built once per view and used for every custom field.
VisitorDetailsView::VisitorDetailsView(QWidget* parent)
    : QWidget(parent), visitor(nullptr),
      linkPattern(VisitorRoles::linkPattern(), Qt::CaseSensitive, QRegExp::RegExp)
{
}

VisitorDetailsView::~VisitorDetailsView()
{
    if (!ui)
        return;
    // The table goes before the model it shows.
    delete ui->list;
    delete ui;
}

void VisitorDetailsView::build()
{
    if (ui)
        return;
    ui = new Ui_VisitorDetailsView;
    buildForm(ui, this);
    ui->list->horizontalHeader()->hide();
    ui->list->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    ui->list->setModel(&model);
    // Each header made a selection model of its own for the model, then took the table's:
    // the first ones would only follow every change of the model.
    for (QHeaderView* header : {ui->list->horizontalHeader(), ui->list->verticalHeader()}) {
        const auto own = header->findChildren<QItemSelectionModel*>(QString(), Qt::FindDirectChildrenOnly);
        for (QItemSelectionModel* unused : own) {
            if (unused != header->selectionModel())
                delete unused;
        }
    }
    ui->list->setItemDelegate(new GroupDelegate(ui->list, this));
}

void VisitorDetailsView::showEvent(QShowEvent* event)
{
    // Whether this is the first show must be read before build() sets ui.
    const bool first = !ui;
    build();
    QWidget::showEvent(event);
    // The record as it is now, whatever it went through while the page was hidden.
    if (first || stale)
        showVisitor();
}

void VisitorDetailsView::setVisitor(Visitor* visitor)
{
    // Only one visitor's changes are followed at a time. showVisitor() below redraws at once, or
    // marks the view stale if it is hidden.
    if (this->visitor)
        disconnect(this->visitor, &Visitor::modified, this, &VisitorDetailsView::showVisitor);
    this->visitor = visitor;
    if (visitor)
        connect(visitor, &Visitor::modified, this, &VisitorDetailsView::showVisitor);
    showVisitor();
}

QStandardItem* VisitorDetailsView::writeRow(int row, const QString& label, const QString& text)
{
    auto* labelItem = new QStandardItem(label);
    labelItem->setEditable(false);
    // setItem replaces whatever item the cell held, so a rewrite reuses the same rows.
    model.setItem(row, 0, labelItem);
    auto* value = new QStandardItem(text);
    value->setEditable(false);
    value->setToolTip(text);
    model.setItem(row, 1, value);
    return value;
}

void VisitorDetailsView::addRow(int& row, QString label, QString text)
{
    writeRow(row, label, text);
    ++row;
}

void VisitorDetailsView::addRow(int& row, QString label, QString text, QString link)
{
    QStandardItem* value = writeRow(row, label, text);
    // Only web addresses become links; anything else stays a plain row.
    if (!link.isEmpty() && isWebAddress(link)) {
        value->setData(true, IsLink);
        value->setData(link, LinkAddress);
        value->setToolTip(link);
    }
    ++row;
}

void VisitorDetailsView::addRow(int& row, QString label, QString text, QIcon icon)
{
    QStandardItem* value = writeRow(row, label, text);
    value->setIcon(icon);
    ++row;
}

void VisitorDetailsView::showVisitor()
{
    if (!visitor)
        return;
    // Nothing is built or written while hidden. showEvent() catches up on the next show.
    if (!isVisible()) {
        stale = true;
        return;
    }
    stale = false;
    build();
    const QString language = Core::ui()->language();
    const QString city = visitor->City(language);
    // Seventeen fixed rows are written from row 0 in this order, so custom fields start at row 17.
    int row = 0;
    addRow(row, tr("Name"), visitor->shownName());
    addRow(row, tr("Visits"), visitor->visits);
    addRow(row, tr("Viewed pages"), visitor->viewedPages);
    // For example, one hour, five minutes and three seconds show as "01:05:03".
    addRow(row, tr("Time on site"), visitor->timeOnSite.toString(QStringLiteral("hh:mm:ss")));
    // The country code is lowercased for the icon's path, so "DE" gives
    // ":/Images/Countries/de.png".
    addRow(row, tr("Country"), visitor->Country(language),
           icon(QStringLiteral(":/Images/Countries/") + visitor->countryCode.toLower() +
                QStringLiteral(".png")));
    addRow(row, tr("City"), city.isEmpty() ? tr("undefined") : city);
    addRow(row, tr("Organization"), visitor->organization);
    addRow(row, tr("IP"), visitor->ip);
    // The source and current address double as their links and become links only when they are web
    // addresses.
    addRow(row, tr("Source"), visitor->referrer, visitor->referrer);
    addRow(row, tr("Current url"), visitor->currentUrl, visitor->currentUrl);
    addRow(row, tr("Title"), visitor->currentPageTitle);
    addRow(row, tr("Chat status"), visitor->state);
    addRow(row, tr("Invite status"), visitor->inviteState);
    addRow(row, tr("Current operator"), visitor->currentOperator);
    addRow(row, tr("Operating system"), visitor->os,
           icon(QStringLiteral(":/Images/Os/") + visitor->OsIcon().trimmed() + QStringLiteral(".png")));
    addRow(row, tr("Browser"), visitor->browserName,
           icon(QStringLiteral(":/Images/Browsers/") + visitor->BrowserIcon() + QStringLiteral(".png")));
    addRow(row, tr("Trigger"), visitor->trigger);

    for (auto it = visitor->customFields.cbegin(); it != visitor->customFields.cend(); ++it) {
        // fieldValue splits the value into shown text and an address using the link pattern.
        // addRow links the row only if that address is a web address.
        const FieldValue value = fieldValue(it.value(), linkPattern);
        addRow(row, it.key(), value.text, value.address);
    }
}
