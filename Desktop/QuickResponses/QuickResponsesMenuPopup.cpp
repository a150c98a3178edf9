#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"

#include "ui_QuickResponsesMenuPopup.h"

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/ScreenCompositing.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>

namespace {
constexpr int popupWidth = 825;
constexpr int rowHeight = 32;
// The layout settles after the rows are made; the resize to the size hint waits for it.
constexpr int resizeDelay = 30;
} // namespace

QuickResponsesMenuPopup::QuickResponsesMenuPopup(QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      ui(new Ui_QuickResponsesMenuPopup)
{
    ui->setupUi(this);
    current = ui->mainMenu;
    setFocusPolicy(Qt::NoFocus);

    connect(ui->mainMenu, &QuickResponsesMenu::activateMainMenu, this, &QuickResponsesMenuPopup::hideSubmenu);
    connect(ui->mainMenu, &QuickResponsesMenu::categorySelected, this,
            &QuickResponsesMenuPopup::onCategorySelected);
    connect(ui->mainMenu, &QuickResponsesMenu::responseSelected, this,
            &QuickResponsesMenuPopup::onResponseSelected);
    connect(ui->subMenu, &QuickResponsesMenu::responseSelected, this,
            &QuickResponsesMenuPopup::onResponseSelected);
    // A rebuilt store has replaced the tag lists that an open submenu shows: it closes first.
    connect(Core::quickResponses(), QOverload<>::of(&QuickResponsesHelper::loaded), this, [this] {
        if (current == ui->subMenu)
            backToMainMenu();
        else
            ui->subMenu->clear();
    });
    connect(Core::quickResponses(), QOverload<>::of(&QuickResponsesHelper::loaded), this,
            &QuickResponsesMenuPopup::updateInfo);

    // Only the two columns paint; the rest of the fixed width stays see-through. Where
    // nothing composes the windows, see-through pixels would show black: there the popup is
    // drawn opaque and its window cut to the columns, so that beside them the chat stays in
    // sight.
    if (screenComposes(screen()))
        setAttribute(Qt::WA_TranslucentBackground);
    else
        ui->frmMenuPopup->installEventFilter(this);
    setFixedWidth(popupWidth);
}

bool QuickResponsesMenuPopup::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->frmMenuPopup && (event->type() == QEvent::Resize || event->type() == QEvent::Move)) {
        const QRect columns = ui->frmMenuPopup->geometry();
        // An empty mask would be no mask at all; a popup without columns has no height anyway.
        if (!columns.isEmpty() && mask() != QRegion(columns))
            setMask(columns);
    }
    return QWidget::eventFilter(watched, event);
}

QuickResponsesMenuPopup::~QuickResponsesMenuPopup()
{
    delete ui;
}

void QuickResponsesMenuPopup::resizeLater()
{
    QTimer::singleShot(resizeDelay, this, [this] { resize(sizeHint()); });
}

int QuickResponsesMenuPopup::heightLimit() const
{
    // The screen the popup is shown on (it opens where it was last placed).
    QScreen* shownOn = QGuiApplication::screenAt(geometry().center());
    if (!shownOn)
        shownOn = screen();
    if (!shownOn)
        return QWIDGETSIZE_MAX;
    return qMax(1, shownOn->availableGeometry().height() / rowHeight) * rowHeight;
}

void QuickResponsesMenuPopup::settleLayouts()
{
    // A column's new size reaches the popup one layout level per pass of the event loop, and
    // the window would be painted between the passes with frames of the old size: the layouts
    // settle at once, from the columns outwards, and the popup is painted once.
    for (QWidget* level : {static_cast<QWidget*>(ui->frmMainMenu), static_cast<QWidget*>(ui->frmMenuPopup),
                           static_cast<QWidget*>(this)})
        if (QLayout* layout = level->layout())
            layout->activate();
}

void QuickResponsesMenuPopup::fitColumns()
{
    ui->frmMenuPopup->ensurePolished();
    // Inside the popup's border.
    const int room = height() - 2 * ui->frmMenuPopup->frameWidth();
    ui->mainMenu->fitTo(height(), room);
    ui->subMenu->fitTo(height(), room);
    settleLayouts();
}

void QuickResponsesMenuPopup::computeHeight(int rows)
{
    int largestTag = 0;
    if (tagMap) {
        for (auto it = tagMap->cbegin(); it != tagMap->cend(); ++it)
            largestTag = qMax(largestTag, it.value().size());
    }
    // Tall enough for the main menu and for the submenu of any category, but not taller than
    // the screen: the columns scroll the rest.
    setFixedHeight(qMin(qMax(rows, largestTag) * rowHeight, heightLimit()));
    fitColumns();
    emit heightChanged();
    resizeLater();
}

void QuickResponsesMenuPopup::updateInfo()
{
    QuickResponsesHelper* store = Core::quickResponses();
    QList<QuickResponse*>* list = store->getResponses();
    if (!list) {
        ui->mainMenu->clear();
        return;
    }
    tagMap = store->getTagResponsesMap();
    computeHeight(ui->mainMenu->fill(list, tagMap));
}

void QuickResponsesMenuPopup::filter(QString text)
{
    if (!tagMap && Core::quickResponses()->getResponses())
        updateInfo();
    computeHeight(ui->mainMenu->filter(text));
}

void QuickResponsesMenuPopup::onCategorySelected(QString inName)
{
    if (!tagMap)
        return;
    auto it = tagMap->find(inName);
    if (it == tagMap->end() || it.value().isEmpty())
        return;
    ui->subMenu->fill(&it.value());
    fitColumns();
    current = ui->subMenu;
    resizeLater();
}

void QuickResponsesMenuPopup::backToMainMenu()
{
    current = ui->mainMenu;
    ui->subMenu->clear();
    resizeLater();
}

void QuickResponsesMenuPopup::hideSubmenu()
{
    backToMainMenu();
}

void QuickResponsesMenuPopup::onResponseSelected(QString inText)
{
    hide();
    backToMainMenu();
    emit responseSelected(inText);
}

void QuickResponsesMenuPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        current->enterKey();
        break;
    case Qt::Key_Escape:
        hide();
        break;
    case Qt::Key_Left:
        if (current == ui->subMenu)
            backToMainMenu();
        else
            hide();
        break;
    case Qt::Key_Up:
        current->up();
        break;
    case Qt::Key_Down:
        current->down();
        break;
    case Qt::Key_Right:
        current->right();
        break;
    default:
        // Typing goes on in the message editor, which filters the popup again.
        emit keyPressed(event);
        break;
    }
}

void QuickResponsesMenuPopup::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->pos();
    const bool inside = p.x() >= 0 && p.x() <= ui->mainMenu->width() + ui->subMenu->width() && p.y() >= 0 &&
                        p.y() <= height();
    if (inside)
        return;
    hide();
    backToMainMenu();
    event->accept();
}
