#include "Desktop/Frame/TabBar.h"

#include "ui_TabBar.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Frame/TabButton.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPointer>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSpacerItem>

namespace {
constexpr int scrollStep = 10;
// The chat tabs' buttons stand in groups of at most this many, the newest group first: a new
// tab moves the buttons of its own group and the groups, never every button of the strip.
constexpr int groupSize = 32;
} // namespace

TabBar::TabBar(QWidget* parent) : QWidget(parent), ui(new Ui_TabBar)
{
    ui->setupUi(this);
    ui->cmdScrollLeft->hide();
    ui->cmdScrollRight->hide();

    auto* row = new QHBoxLayout(ui->scrollContent);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addItem(new QSpacerItem(1, 1, QSizePolicy::Expanding, QSizePolicy::Expanding));

    ui->cmdScrollLeft->hide();
    ui->cmdScrollRight->hide();
    ui->scroll->adjustSize();
    ui->scrollContent->adjustSize();
    updateScrollButtons();

    UIHelper* hub = Core::ui();
    connect(hub, &UIHelper::createTab, this, &TabBar::createTab);
    connect(hub, &UIHelper::activateTab, this, &TabBar::activateTab);
    connect(hub, &UIHelper::setTabName, this, &TabBar::setTabName);
    connect(hub, &UIHelper::setTabIcon, this, &TabBar::setTabIcon);
    connect(hub, &UIHelper::highlight, this, &TabBar::highlight);
    connect(hub, &UIHelper::highlightCall, this, &TabBar::highlightCall);
    connect(hub, &UIHelper::closeTab, this, &TabBar::closeTab);
    connect(hub, &UIHelper::closeVisitorTabIfNotUsed, this, &TabBar::closeVisitorTabIfNotUsed);
    connect(ui->cmdScrollLeft, &QAbstractButton::clicked, this, &TabBar::scrollLeft);
    connect(ui->cmdScrollRight, &QAbstractButton::clicked, this, &TabBar::scrollRight);
    // The scroll range follows the content and the viewport only once their layouts have
    // run (showing or hiding "<" and ">" itself resizes the viewport): follow it too.
    connect(ui->scroll->horizontalScrollBar(), &QScrollBar::rangeChanged, this, &TabBar::updateScrollButtons);
}

TabBar::~TabBar()
{
    delete ui;
}

QSize TabBar::sizeHint() const
{
    return QSize(-1, 10);
}

void TabBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateScrollButtons();
}

void TabBar::createTab(QString tabId, bool closable)
{
    if (buttons.contains(tabId))
        return; // one button per identifier
    auto* b = new TabButton(tabId, closable, nullptr);
    buttons.insert(tabId, b);
    // The first tab ("Visitors") stays leftmost; the newest chat tab stands next to it.
    auto* row = static_cast<QHBoxLayout*>(ui->scrollContent->layout());
    if (buttons.size() == 1) {
        first = b;
        row->insertWidget(0, b);
    } else {
        if (!newestGroup || newestGroup->layout()->count() >= groupSize) {
            newestGroup = new QWidget;
            newestGroup->setObjectName(QStringLiteral("tabGroup"));
            auto* group = new QHBoxLayout(newestGroup);
            group->setContentsMargins(0, 0, 0, 0);
            group->setSpacing(row->spacing());
            row->insertWidget(first ? 1 : 0, newestGroup);
        }
        static_cast<QHBoxLayout*>(newestGroup->layout())->insertWidget(0, b);
    }
    updateScrollButtons();
}

void TabBar::activateTab(QString tabId)
{
    TabButton* b = buttons.value(tabId);
    if (!b)
        return;
    if (TabButton* old = buttons.value(current))
        old->unselect();
    b->select();
    current = tabId;
    // Its group, the row and the scroll area follow the selected look's size before the
    // button is scrolled into view.
    if (b->parentWidget() != ui->scrollContent)
        b->parentWidget()->layout()->activate();
    ui->scrollContent->layout()->activate();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ui->scroll->ensureWidgetVisible(b, 50, 50);
    updateScrollButtons();
}

void TabBar::closeTab(QString tabId)
{
    TabButton* b = buttons.take(tabId);
    if (!b)
        return;
    QWidget* group = b->parentWidget();
    delete b;
    // An empty group would leave a gap of the row's spacing.
    if (group != ui->scrollContent && group->layout()->count() == 0)
        delete group;
    if (tabId == current)
        current.clear();
    updateScrollButtons();
}

void TabBar::closeVisitorTabIfNotUsed(QString tabId)
{
    TabButton* b = buttons.value(tabId);
    if (b && !b->isViewed())
        emit Core::ui()->closeTab(tabId);
}

void TabBar::setTabName(QString tabId, QString name)
{
    if (TabButton* b = buttons.value(tabId)) {
        b->setText(name);
        updateScrollButtons();
    }
}

void TabBar::setTabIcon(QString tabId, QString imagePath)
{
    if (TabButton* b = buttons.value(tabId)) {
        b->setIcon(imagePath);
        updateScrollButtons();
    }
}

void TabBar::highlight(QString tabId)
{
    if (TabButton* b = buttons.value(tabId))
        b->highlight();
}

void TabBar::highlightCall(QString tabId)
{
    if (TabButton* b = buttons.value(tabId))
        b->highlightCall();
}

void TabBar::scrollLeft()
{
    QScrollBar* bar = ui->scroll->horizontalScrollBar();
    bar->setValue(qMax(bar->minimum(), bar->value() - scrollStep));
    updateScrollButtons();
}

void TabBar::scrollRight()
{
    QScrollBar* bar = ui->scroll->horizontalScrollBar();
    bar->setValue(qMin(bar->maximum(), bar->value() + scrollStep));
    updateScrollButtons();
}

void TabBar::updateScrollButtons()
{
    // Showing or hiding a button lays the row out again, which resizes the scroll area.
    if (updating)
        return;
    const QScopedValueRollback<bool> guard(updating, true);
    // The scroll range says whether the buttons fit, without asking each button for its
    // size: it follows the row once its layout has run, and tells so (rangeChanged).
    QScrollBar* bar = ui->scroll->horizontalScrollBar();
    if (bar->maximum() <= bar->minimum()) {
        ui->cmdScrollLeft->hide();
        ui->cmdScrollRight->hide();
        return;
    }
    ui->cmdScrollLeft->show();
    ui->cmdScrollRight->show();
    ui->cmdScrollLeft->setEnabled(bar->value() > bar->minimum());
    ui->cmdScrollRight->setEnabled(bar->value() < bar->maximum());
}
