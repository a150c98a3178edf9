#include "Desktop/Frame/MainTab.h"

#include "Desktop/LogCategories.h"
#include "ui_MainTab.h"

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/Platform/NotificationCenter.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/NotificationCopy.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QLayout>

#include <utility>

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
    connect(hub, &UIHelper::openChat, this, qOverload<QString, bool>(&MainTab::openChat));
    connect(hub, &UIHelper::openVisitorTabByCall, this, &MainTab::openVisitorTabByCall);
    connect(hub, &UIHelper::activateTab, this, &MainTab::activateTab);
    connect(hub, &UIHelper::closeTab, this, &MainTab::closeTab);
    connect(hub, &UIHelper::setTabContent, this, &MainTab::setTabContent);
    connect(network, &Network::messageReceived, this, &MainTab::messageReceived);
    connect(network, &Network::typingReceived, this, &MainTab::typingReceived);
    connect(network, &Network::redirectReceived, this, &MainTab::redirectReceived);
    connect(hub, &UIHelper::updateOnlineCount, this, &MainTab::updateOnlineCount);
    connect(Core::files(), &FilesHelper::newFileReceived, this, &MainTab::fileReceived);
    connect(Core::files(), &FilesHelper::storageSpaceError, this, &MainTab::downloadRefused);
    connect(Core::files(), &FilesHelper::downloadFailed, this, &MainTab::downloadFailed);
    connect(Core::visitors(), &VisitorHelper::pushInformation, this, &MainTab::informationReceived);

    listPage = new VisitorListView(nullptr);
    emit hub->createTab(VISITORS, false);
    emit hub->setTabContent(VISITORS, listPage);
    emit hub->setTabName(VISITORS, tr("Visitors"));
    emit hub->setTabIcon(VISITORS, QStringLiteral(":/Images/List.png"));
    emit hub->activateTab(VISITORS);
    // Signed in already (a new window after a language change): the count is shown from
    // the start, as the store merged its last poll before this window was made.
    if (network->isConnected())
        updateOnlineCount();
}

MainTab::~MainTab()
{
    // The chat tabs go with the host (a new main window opens none): the store need not
    // keep their visitors open for them.
    VisitorHelper* store = Core::visitors();
    for (auto it = chatViews.cbegin(); it != chatViews.cend(); ++it)
        store->markVisitorAsUnused(it.key());
    qDeleteAll(pendingPreviews);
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

VisitorChatView* MainTab::openTab(const QString& id, bool activate, bool openIfExists, const QString& address,
                                  bool byNotice)
{
    // What strangers send opens tabs at their pace: those entries go by its budget.
    const Diagnostics::Kind kind = byNotice ? Diagnostics::Visitors : Diagnostics::Note;
    if (!byNotice)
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
        if (!byNotice)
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
    if (byNotice)
        Log::info(QStringLiteral("Opening chat for visitor ") + id, kind);
    Log::info(QStringLiteral("creating new chat"), kind);
    const QString tabId = visitor->id;
    emit hub->createTab(tabId, true);
    emit hub->setTabContent(tabId, view);
    emit hub->setTabName(tabId, visitor->shownName());
    // The tab goes by the name the visitor has now (a rename, a record made on demand that
    // the first poll names), as the details and the transcript do.
    connect(visitor, &Visitor::modified, view, [visitor, tabId, shown = visitor->shownName()]() mutable {
        const QString name = visitor->shownName();
        if (name == shown)
            return;
        shown = name;
        emit Core::ui()->setTabName(tabId, name);
    });
    emit hub->setTabIcon(tabId, QStringLiteral(":/Images/Customer.png"));
    chatViews.insert(id, view);
    // The page builds its pane when first shown; until the pane hears the network itself,
    // this host hands it what comes for its visitor.
    view->setFedByHost();
    if (activate)
        emit hub->activateTab(tabId);
    return view;
}

void MainTab::openChatByNotification(BaseNotification* message)
{
    if (message->operatorToOperator) {
        Log::info(QStringLiteral("message is from operator to operator. Skipping"), Diagnostics::Visitors);
        return;
    }
    openTab(message->vid, false, true, message->from, true);
}

void MainTab::notify(const QString& vid, const QString& text)
{
    Visitor* visitor = Core::visitors()->visitorById(vid, true);
    // One popup on the screen for all tabs: the next message replaces it.
    NotificationCenter::instance()->showNotification(visitor->shownName(), text, vid);
}

void MainTab::messageReceived(TextNotification* message)
{
    // The one entry of a message, cut short: the traffic line holds its stanza.
    Log::info(QStringLiteral("MainTab::messageReceived(") + TypingLogLimit::clipped(message->text) +
                  QStringLiteral(")"),
              Diagnostics::Visitors);
    // The message ends the visitor's preview: an older one must not come after it.
    delete pendingPreviews.take(message->vid);
    if (message->operatorToOperator) {
        deliver(message); // an open tab of the visitor shows it, as its pane would
        return;
    }
    openChatByNotification(message);
    // A pane made after this message went out never receives it itself: its tab gets it
    // from here rather than from the history, which may not hold it.
    deliver(message);
    attention(message->vid, message->text);
}

void MainTab::attention(const QString& vid, const QString& text)
{
    UIHelper* hub = Core::ui();
    emit hub->highlight(vid);
    const bool always = alwaysShowNotifications();
    if (always || !hub->isActive()) {
        notify(vid, text);
        qCDebug(lcUi) << "message received; playing sound";
        hub->playSound();
    }
    if (!hub->isActive())
        hub->flash();
}

bool MainTab::alwaysShowNotifications()
{
    const quint64 writes = Settings::Store::writes();
    if (writes != alwaysShowWrites) {
        alwaysShow = Settings::alwaysShowNotifications.value();
        alwaysShowWrites = writes;
    }
    return alwaysShow;
}

void MainTab::fileReceived(Visitor* visitor, FileNotification* file)
{
    Q_UNUSED(visitor) // null for a visitor that the store does not hold
    if (!file)
        return;
    Log::info(QStringLiteral("MainTab::fileReceived(") + TypingLogLimit::clipped(file->fileName) +
                  QStringLiteral(")"),
              Diagnostics::Visitors);
    if (file->operatorToOperator)
        return;
    // Like a message: the tab opens in the background if it is not open.
    VisitorChatView* view = openTab(file->vid, false, true, file->from);
    if (!view)
        return;
    view->deliver(file);
    attention(file->vid, tr("File: %1").arg(file->fileName));
}

void MainTab::typingReceived(TypingNotification* message)
{
    // The first preview of a visitor without a tab opens it at once, as a message does;
    // that happens once a visitor, and it is newer than any kept.
    if (!message->operatorToOperator && !chatViews.contains(message->vid)) {
        delete pendingPreviews.take(message->vid);
        handOn(message);
        return;
    }
    if (pendingPreviews.isEmpty())
        QMetaObject::invokeMethod(this, &MainTab::flushPreviews, Qt::QueuedConnection);
    TypingNotification*& pending = pendingPreviews[message->vid];
    delete pending;
    pending = copyNotification(message);
}

void MainTab::flushPreviews()
{
    const QHash<QString, TypingNotification*> previews = std::exchange(pendingPreviews, {});
    for (TypingNotification* message : previews) {
        handOn(message);
        delete message;
    }
}

void MainTab::handOn(TypingNotification* message)
{
    if (typingLog.admit(message->vid))
        Log::info(QStringLiteral("MainTab::typingReceived(") + TypingLogLimit::clipped(message->text) +
                      QStringLiteral(")"),
                  Diagnostics::Previews);
    openChatByNotification(message);
    deliver(message);
}

void MainTab::deliver(BaseNotification* notice)
{
    if (VisitorChatView* view = chatViews.value(notice->vid))
        view->deliver(notice);
}

void MainTab::informationReceived(QString vid, QString line)
{
    if (VisitorChatView* view = chatViews.value(vid))
        view->deliverInformation(line);
}

void MainTab::downloadRefused(QString url)
{
    const FileInfo* info = Core::files()->getFileInfo(url);
    if (VisitorChatView* view = info ? chatViews.value(info->visitorId) : nullptr)
        view->downloadRefused(url);
}

void MainTab::downloadFailed(QString url, QString message)
{
    const FileInfo* info = Core::files()->getFileInfo(url);
    if (VisitorChatView* view = info ? chatViews.value(info->visitorId) : nullptr)
        view->downloadFailed(url, message);
}

void MainTab::redirectReceived(RedirectNotification* message)
{
    Log::info(QStringLiteral("MainTab::redirectReceived(") + TypingLogLimit::clipped(message->message) +
                  QStringLiteral(")"),
              Diagnostics::Visitors);
    openChatByNotification(message);
    deliver(message);
    UIHelper* hub = Core::ui();
    emit hub->highlight(message->vid);
    if (!hub->isActive()) {
        notify(message->vid, message->message);
        qCDebug(lcUi) << "redirect received. Playing sound";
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
    qCDebug(lcUi) << "emit push information";
    emit Core::visitors()->pushInformation(vid, tr("Visitor called you from phone %1").arg(phone));
}
