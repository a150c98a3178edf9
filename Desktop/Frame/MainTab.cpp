#include "Desktop/Frame/MainTab.h"

#include "ui_MainTab.h"

#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/Platform/NotificationCenter.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Settings.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QLayout>

namespace {
const QString VISITORS = QStringLiteral("Visitors");
}

MainTab::MainTab(QWidget* parent) : QWidget(parent), ui(new Ui_MainTab), listPage(nullptr)
{
    ui->setupUi(this);
    ui->Stack->setContentsMargins(0, 0, 0, 0);
    ui->Stack->layout()->setContentsMargins(0, 0, 0, 0);
    ui->Stack->layout()->setSpacing(0);

    UIHelper* hub = Core::ui();
    Network* network = Core::network();
    connect(hub, SIGNAL(openChat(QString, bool)), this, SLOT(openChat(QString, bool)));
    connect(hub, SIGNAL(openVisitorTabByCall(QString, QString)), this,
            SLOT(openVisitorTabByCall(QString, QString)));
    connect(hub, SIGNAL(activateTab(QString)), this, SLOT(activateTab(QString)));
    connect(hub, SIGNAL(closeTab(QString)), this, SLOT(closeTab(QString)));
    connect(hub, SIGNAL(setTabContent(QString, QWidget*)), this, SLOT(setTabContent(QString, QWidget*)));
    connect(network, SIGNAL(messageReceived(TextNotification*)), this,
            SLOT(messageReceived(TextNotification*)));
    connect(network, SIGNAL(typingReceived(TypingNotification*)), this,
            SLOT(typingReceived(TypingNotification*)));
    connect(network, SIGNAL(redirectReceived(RedirectNotification*)), this,
            SLOT(redirectReceived(RedirectNotification*)));
    connect(hub, SIGNAL(updateOnlineCount()), this, SLOT(updateOnlineCount()));
    connect(Core::files(), SIGNAL(newFileReceived(Visitor*, FileNotification*)), this,
            SLOT(fileReceived(Visitor*, FileNotification*)));

    listPage = new VisitorListView(nullptr);
    emit hub->createTab(VISITORS, false);
    emit hub->setTabContent(VISITORS, listPage);
    emit hub->setTabName(VISITORS, tr("Visitors"));
    emit hub->setTabIcon(VISITORS, QStringLiteral(":/Images/List.png"));
    emit hub->activateTab(VISITORS);
    // Signed in already (a new window after a language change): the count is there now,
    // not only after the next poll.
    if (network->isConnected())
        updateOnlineCount();
}

MainTab::~MainTab()
{
    // The chat tabs go with the host (a new main window opens none): the store no longer
    // keeps their visitors open for them.
    VisitorHelper* store = Core::visitors();
    for (auto it = chatViews.cbegin(); it != chatViews.cend(); ++it)
        store->markVisitorAsUnused(it.key());
    delete ui;
}

VisitorChatView* MainTab::openChat(QString id, bool activate)
{
    return openChat(id, activate, true);
}

VisitorChatView* MainTab::openChat(QString id, bool activate, bool openIfExists)
{
    return openTab(id, activate, openIfExists, QString());
}

VisitorChatView* MainTab::openTab(const QString& id, bool activate, bool openIfExists, const QString& address)
{
    Log::info(QStringLiteral("Opening chat for visitor ") + id);
    if (id == VISITORS) {
        // A visitor identifier equal to the list's tab would take over the list's page.
        Log::warning(QStringLiteral("no chat tab for the identifier of the visitor list"));
        return nullptr;
    }
    UIHelper* hub = Core::ui();
    VisitorHelper* store = Core::visitors();
    if (VisitorChatView* existing = chatViews.value(id)) {
        if (!address.isEmpty())
            store->visitorById(id, false, address); // a tab without an address learns it here
        if (!openIfExists)
            return nullptr;
        Log::info(QStringLiteral("chat found (already exists)"));
        if (activate)
            emit hub->activateTab(existing->visitor()->id);
        return existing;
    }
    // A record made on demand has an address to reply to only when the notice that opened
    // the tab gave it.
    Visitor* visitor = store->visitorById(id, true, address);
    // However the tab was opened (the list, a message, a call), the store keeps its record
    // for it, so that the tab follows the visitor through a drop from the list and back.
    store->markVisitorAsUsed(id);
    auto* view = new VisitorChatView(visitor);
    store->holdVisitor(visitor, view); // until the page is gone, also once the visitor has left
    Log::info(QStringLiteral("creating new chat"));
    const QString tabId = visitor->id;
    emit hub->createTab(tabId, true);
    emit hub->setTabContent(tabId, view);
    emit hub->setTabName(tabId, visitor->shownName());
    emit hub->setTabIcon(tabId, QStringLiteral(":/Images/Customer.png"));
    chatViews.insert(id, view);
    // The messages already on their way here went out before the new pane subscribed:
    // queued behind them, this ends the pane's time as a new one.
    newPanes.insert(id);
    QMetaObject::invokeMethod(
        this, [this, id] { newPanes.remove(id); }, Qt::QueuedConnection);
    if (activate)
        emit hub->activateTab(tabId);
    return view;
}

void MainTab::openChatByNotification(BaseNotification* message)
{
    if (message->operatorToOperator) {
        Log::info(QStringLiteral("message is from operator to operator. Skipping"));
        return;
    }
    openTab(message->vid, false, true, message->from);
}

void MainTab::notify(const QString& vid, const QString& text)
{
    Visitor* visitor = Core::visitors()->visitorById(vid, true);
    // One per tab on the screen at a time: the next message of the tab replaces it.
    NotificationCenter::instance()->showNotification(visitor->DisplayName(false, false), text, vid);
}

void MainTab::messageReceived(TextNotification* message)
{
    Log::info(QStringLiteral("MainTab::messageReceived(") + message->text + QStringLiteral(")"));
    if (message->operatorToOperator)
        return;
    openChatByNotification(message);
    // A pane made after this message went out never receives it itself (this one may have
    // opened it): it gets it from here rather than from the history, which may not hold it.
    if (VisitorChatView* view = newPanes.contains(message->vid) ? chatViews.value(message->vid) : nullptr)
        view->chat()->messageReceived(message);
    attention(message->vid, message->text);
}

void MainTab::attention(const QString& vid, const QString& text)
{
    UIHelper* hub = Core::ui();
    emit hub->highlight(vid);
    const bool always = Settings::alwaysShowNotifications.value();
    if (always || !hub->isActive()) {
        notify(vid, text);
        qDebug() << "message received; playing sound";
        hub->playSound();
    }
    if (!hub->isActive())
        hub->flash();
}

void MainTab::fileReceived(Visitor* visitor, FileNotification* file)
{
    Q_UNUSED(visitor) // null for a visitor that the store does not hold yet
    if (!file)
        return;
    Log::info(QStringLiteral("MainTab::fileReceived(") + file->fileName + QStringLiteral(")"));
    if (file->operatorToOperator)
        return;
    // Like a message: the tab opens in the background if it is not open.
    const bool opens = !chatViews.contains(file->vid);
    VisitorChatView* view = openTab(file->vid, false, true, file->from);
    if (!view)
        return;
    // A new pane subscribed during this very notice, so it gets the file from here.
    if (opens)
        view->chat()->fileReceived(view->visitor(), file);
    attention(file->vid, tr("File: %1").arg(file->fileName));
}

void MainTab::typingReceived(TypingNotification* message)
{
    Log::info(QStringLiteral("MainTab::typingReceived(") + message->text + QStringLiteral(")"));
    openChatByNotification(message);
}

void MainTab::redirectReceived(RedirectNotification* message)
{
    Log::info(QStringLiteral("MainTab::redirectReceived(") + message->message + QStringLiteral(")"));
    openChatByNotification(message);
    UIHelper* hub = Core::ui();
    emit hub->highlight(message->vid);
    if (!hub->isActive()) {
        notify(message->vid, message->message);
        qDebug() << "redirect received. Playing sound";
        hub->playSound();
        hub->flash();
    }
}

void MainTab::activateTab(QString tabId)
{
    if (QWidget* w = pages.value(tabId))
        ui->Stack->setCurrentWidget(w);
}

void MainTab::setTabContent(QString tabId, QWidget* widget)
{
    pages.insert(tabId, widget);
    if (QLayout* layout = widget->layout())
        layout->setContentsMargins(0, 0, 0, 0);
    ui->Stack->addWidget(widget);
}

void MainTab::closeTab(QString tabId)
{
    QWidget* w = pages.value(tabId);
    if (!w)
        return;
    const bool shown = ui->Stack->currentWidget() == w;
    chatViews.remove(tabId);
    ui->Stack->removeWidget(w);
    // Deferred: the close may come from inside one of the page's own operations.
    w->deleteLater();
    pages.remove(tabId);
    // The stack shows a neighbouring page now: its tab is the one the operator looks at.
    if (shown) {
        const QString next = pages.key(ui->Stack->currentWidget());
        if (!next.isEmpty())
            emit Core::ui()->activateTab(next);
    }
}

void MainTab::updateOnlineCount()
{
    emit Core::ui()->setTabName(VISITORS, tr("Visitors (%1)").arg(Core::visitors()->onlineCount()));
}

void MainTab::openVisitorTabByCall(QString vid, QString phone)
{
    if (!openChat(vid, false, false))
        return; // a tab was open already: no mark, no information line
    emit Core::ui()->highlightCall(vid);
    qDebug() << "emit push information";
    emit Core::visitors()->pushInformation(vid, tr("Visitor called you from phone %1").arg(phone));
}
