#include "Desktop/Chat/ChatControl.h"

#include "Base/AppPaths.h"
#include "Base/Endpoints.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatObject.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/NotificationCopy.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"
#include "ui_ChatControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <utility>

namespace {

const char* timeFormat = "hh:mm";

} // namespace

ChatControl::ChatControl(QWidget* parent) : QWidget(parent), ui(new Ui_ChatControl)
{
    ui->setupUi(this);

    connect(Core::visitors(), &VisitorHelper::pushInformation, this,
            qOverload<QString, QString>(&ChatControl::pushInformation));
    connect(Core::network(), &Network::messageNotDelivered, this, &ChatControl::messageNotDelivered);
    connect(Core::files(), &FilesHelper::storageSpaceError, this, &ChatControl::downloadRefused);
    connect(Core::files(), &FilesHelper::downloadFailed, this, &ChatControl::downloadFailed);
}

ChatControl::~ChatControl()
{
    qCDebug(lcChat) << "~ChatControl()";
    // Nothing that goes with the pane (the view stops loading as it goes, the page may call
    // in) may reach a slot of a pane half destroyed.
    const QList<QObject*> parts = findChildren<QObject*>();
    for (QObject* part : parts)
        disconnect(part, nullptr, this, nullptr);
    if (chatObject)
        disconnect(chatObject, nullptr, this, nullptr);
    delete ui->web;
    delete ui;
    delete chatObject;
    release(history);
    qDeleteAll(pendingLines);
}

QMessageBox* ChatControl::fileActions()
{
    if (!fileActionBox) {
        fileActionBox = std::make_unique<QMessageBox>();
        fileActionBox->setObjectName(QStringLiteral("fileActions"));
        fileActionBox->setWindowTitle(tr("Open file"));
        fileActionBox->setText(tr("Choose action"));
        fileActionBox->addButton(tr("Open file"), QMessageBox::AcceptRole);
        fileActionBox->addButton(tr("Open folder"), QMessageBox::YesRole);
        fileActionBox->addButton(tr("Cancel"), QMessageBox::RejectRole);
    }
    return fileActionBox.get();
}

QWebView* ChatControl::webView() const
{
    return ui->web;
}

void ChatControl::setVisitor(Visitor* inVisitor)
{
    visitor = inVisitor;

    QWebPage* page = ui->web->page();
    page->setLinkDelegationPolicy(QWebPage::DelegateAllLinks);
    connect(page, &QWebPage::linkClicked, this, &ChatControl::onLinkClicked);
    connect(ui->web, &QWebView::loadFinished, this, &ChatControl::loadFinished);
    connect(page->mainFrame(), &QWebFrame::javaScriptWindowObjectCleared, this,
            &ChatControl::javaScriptWindowObjectCleared);

    chatObject = new ChatObject;
    connect(chatObject, &ChatObject::initialized, this, &ChatControl::pageSaysReady);

    if (Core::network()->isInitialized())
        QTimer::singleShot(0, this, &ChatControl::chatInitialized);

    page->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qvChat"), chatObject);
    ui->web->load(QUrl::fromLocalFile(AppPaths::transcriptPage()));

    Network* network = Core::network();
    connect(network, &Network::historyLoaded, this, &ChatControl::historyLoaded);
    connect(network, &Network::messageReceived, this, [this](TextNotification* message) {
        if (hearing)
            messageReceived(message);
    });
    connect(network, &Network::typingReceived, this, [this](TypingNotification* message) {
        if (hearing)
            typingReceived(message);
    });
    connect(network, &Network::redirectReceived, this, [this](RedirectNotification* message) {
        if (hearing)
            redirectReceived(message);
    });
    connect(Core::files(), &FilesHelper::newFileReceived, this, &ChatControl::fileReceived);

    emit network->loadHistory(visitor->id);
}

void ChatControl::hearAfterHandOver()
{
    hearing = false;
    // Round the network thread: once this comes back, whatever the service emitted before it
    // subscribed has reached the tab host, which hands it over, and the rest reaches the pane.
    QPointer<ChatControl> self(this);
    QMetaObject::invokeMethod(
        Core::network(),
        [self] {
            QMetaObject::invokeMethod(
                qApp,
                [self] {
                    if (self)
                        self->hearing = true;
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ChatControl::takeRecords(const QVector<BaseNotification*>& records, const QStringList& information)
{
    for (BaseNotification* record : records) {
        if (auto* file = qobject_cast<FileNotification*>(record))
            requestedFiles.insert(file->url, file->fileName); // asked for when it came
        pendingLines.append(record);
    }
    pendingInformation += information;
    if (pageConnected())
        showPendingLines();
}

bool ChatControl::mine(const QString& visitorId) const
{
    return visitor && visitorId == visitor->id;
}

void ChatControl::loadFinished(bool ok)
{
    qCDebug(lcChat) << "loadFinished" << (ok ? "true" : "false");
}

void ChatControl::javaScriptWindowObjectCleared()
{
    pageReady = false;
    historyShown = false;
    filesShown.clear();
    ++pageGeneration;
    if (!chatObject)
        return;
    // The handlers of the previous document must not be called again: the engine may
    // already have released that document's script objects.
    chatObject->disconnect();
    connect(chatObject, &ChatObject::initialized, this, &ChatControl::pageSaysReady);
    ui->web->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qvChat"), chatObject);
}

void ChatControl::pageSaysReady()
{
    // Later, not inside the page's own script call: the replay lets events run, and a tab
    // closed meanwhile would take the page away under the script. A report that arrives
    // after the next document started is that of a page gone.
    const int generation = pageGeneration;
    QTimer::singleShot(0, this, [this, generation] {
        if (generation != pageGeneration)
            return;
        connectedGeneration = generation;
        chatInitialized();
    });
}

void ChatControl::chatInitialized()
{
    qCDebug(lcChat) << "chat initialized";
    // The page and the start-up call may both report the same document ready: its
    // information lines are shown once.
    const bool again = pageReady && flushedGeneration == pageGeneration;
    pageReady = true;
    QPointer<ChatControl> self(this);
    loadHistoryToChat();
    // The replay lets events run: the tab may have been closed, or a new page started.
    if (!self)
        return;
    if (pageConnected())
        showPendingLines();
    if (again || !pageReady)
        return;
    flushedGeneration = pageGeneration;
    const QStringList lines = pendingInformation;
    for (const QString& line : lines)
        pushInformation(line);
}

void ChatControl::pushInformation(QString message)
{
    qCDebug(lcChat) << "information was pushed" << message;
    if (pageReady)
        emit chatObject->addInfoMessage(QTime::currentTime().toString(timeFormat), message);
    else
        pendingInformation.append(message);
}

void ChatControl::pushInformation(QString visitorId, QString message)
{
    if (mine(visitorId))
        pushInformation(message);
}

void ChatControl::messageNotDelivered(QString jid, QString text)
{
    if (!visitor || jid.isEmpty() || jid != visitor->jid)
        return;
    // Named by its words, on one line and cut short: the operator finds it above.
    QString name = text.simplified();
    if (name.size() > 80)
        name = name.left(79) + QChar(0x2026);
    pushInformation(tr("Message was not delivered: %1").arg(name));
}

void ChatControl::downloadRefused(QString url)
{
    const auto file = requestedFiles.constFind(url);
    if (file != requestedFiles.constEnd())
        pushInformation(noSpaceLine(file.value()));
}

void ChatControl::downloadFailed(QString url, QString message)
{
    if (requestedFiles.contains(url))
        pushInformation(message);
}

void ChatControl::historyLoaded(QString visitorId, QVector<BaseNotification*>* notifications)
{
    if (!mine(visitorId) || !notifications)
        return;
    auto* copies = new QVector<BaseNotification*>;
    copies->reserve(notifications->size());
    for (const BaseNotification* item : *notifications)
        copies->append(item ? copyNotification(item) : nullptr);
    release(history);
    history = copies;
    loadHistoryToChat();
}

void ChatControl::loadHistoryToChat()
{
    // Replayed into a page that has connected to qvChat only: what goes out before is lost.
    if (!pageConnected() || historyShown || !history)
        return;
    historyShown = true;
    // The list is the replay's own from here on, so that the pane may go while the replay
    // lets pending events run.
    QVector<BaseNotification*>* items = history;
    history = nullptr;
    const int generation = pageGeneration;
    QPointer<ChatControl> self(this);

    emit chatObject->markLoaded();
    for (int i = 0; i < items->size(); ++i) {
        const BaseNotification* item = items->at(i);
        if (auto* text = qobject_cast<const TextNotification*>(item)) {
            emitText(text);
        } else if (auto* file = qobject_cast<const FileNotification*>(item)) {
            emitFile(file);
        } else if (auto* redirect = qobject_cast<const RedirectNotification*>(item)) {
            emit chatObject->redirected(
                tr("Visitor was redirected to you with message: %1").arg(redirect->message));
        }
        if (i % 10 == 0) {
            emit Core::ui()->update();
            if (!self) {
                release(items);
                return;
            }
            if (pageGeneration != generation) {
                // A new document started under the replay: it gets the whole history.
                if (!history)
                    history = items;
                else
                    release(items);
                loadHistoryToChat();
                return;
            }
        }
    }
    release(items);
}

void ChatControl::emitText(const TextNotification* message)
{
    const bool incoming = message->incoming;
    emit chatObject->addTextMessage(incoming ? QStringLiteral("Visitor") : QStringLiteral("Operator"),
                                    incoming ? visitor->shownName() : message->operatorName, message->id,
                                    message->time.toString(timeFormat), message->text);
}

void ChatControl::emitFile(const FileNotification* file)
{
    if (!file->id.isEmpty()) {
        if (filesShown.contains(file->id))
            return;
        filesShown.insert(file->id);
    }
    emit chatObject->addFileMessage(file->time.toString(timeFormat), fileLabel(file->incoming),
                                    file->fileName, file->url);
}

void ChatControl::showPendingLines()
{
    const QVector<BaseNotification*> lines = std::exchange(pendingLines, {});
    for (const BaseNotification* line : lines) {
        if (auto* text = qobject_cast<const TextNotification*>(line))
            emitText(text);
        else if (auto* file = qobject_cast<const FileNotification*>(line))
            emitFile(file);
        else if (auto* typing = qobject_cast<const TypingNotification*>(line))
            emit chatObject->addTypingMessage(typing->text);
        else if (auto* notice = qobject_cast<const RedirectNotification*>(line))
            emitNotice(notice);
    }
    qDeleteAll(lines);
}

void ChatControl::emitNotice(const RedirectNotification* line)
{
    switch (line->type) {
    case RedirectNotification::Fail:
        emit chatObject->failRedirect(line->message);
        break;
    case RedirectNotification::Ok:
        emit chatObject->confirmRedirect(line->message);
        break;
    case RedirectNotification::Notify:
        emit chatObject->redirected(line->message);
        break;
    default:
        break;
    }
}

RedirectNotification* ChatControl::redirectLine(Visitor* visitor, const RedirectNotification* notice)
{
    QString text;
    switch (notice->type) {
    case RedirectNotification::Fail:
        if (visitor->isRedirecting)
            text = tr("Redirection failed");
        break;
    case RedirectNotification::Ok:
        if (visitor->isRedirecting)
            text = tr("Redirection was successful");
        break;
    case RedirectNotification::Notify:
        visitor->currentOperator = Core::network()->loginFields().user;
        text = tr("Visitor was redirected to you with message: %1").arg(notice->message);
        break;
    default:
        return nullptr;
    }
    visitor->isRedirecting = false;
    if (text.isEmpty())
        return nullptr;
    auto* line = new RedirectNotification;
    line->vid = notice->vid;
    line->type = notice->type;
    line->message = text;
    return line;
}

QString ChatControl::noSpaceLine(const QString& fileName)
{
    return tr("Not enough free space to download %1").arg(fileName);
}

QString ChatControl::fileLabel(bool incoming)
{
    return incoming ? tr("File transferred from visitor:") : tr("File transferred to visitor:");
}

void ChatControl::release(QVector<BaseNotification*>* list)
{
    if (!list)
        return;
    qDeleteAll(*list);
    delete list;
}

void ChatControl::messageReceived(TextNotification* message)
{
    if (!message || !mine(message->vid))
        return;
    Log::info(QStringLiteral("ChatControl::messageReceived(") + message->text + QStringLiteral(")"));
    if (message->text.isEmpty())
        return;
    if (pageConnected())
        emitText(message);
    else
        pendingLines.append(copyNotification(message));
}

void ChatControl::typingReceived(TypingNotification* message)
{
    if (!message || !mine(message->vid))
        return;
    if (!message->text.isEmpty())
        emit chatObject->addTypingMessage(message->text);
}

void ChatControl::redirectReceived(RedirectNotification* message)
{
    if (!message || !mine(message->vid))
        return;
    const std::unique_ptr<RedirectNotification> line(redirectLine(visitor, message));
    if (line)
        emitNotice(line.get());
}

void ChatControl::fileReceived(Visitor* inVisitor, FileNotification* notification)
{
    if (!inVisitor || !notification || !mine(inVisitor->id))
        return;
    Log::info(QStringLiteral("ChatControl::fileReceived(") + notification->fileName + QStringLiteral(")"));
    if (pageConnected())
        emitFile(notification);
    else
        pendingLines.append(copyNotification(notification));
    // After the file's line, so that a refusal reads below it.
    requestedFiles.insert(notification->url, notification->fileName);
    Core::files()->downloadFile(notification->url);
}

void ChatControl::startRedirect(QString name, QString message)
{
    Q_UNUSED(name)
    if (chatObject)
        emit chatObject->startRedirect(message);
}

void ChatControl::seize(QString message)
{
    if (!visitor)
        return;
    visitor->currentOperator = Core::network()->loginFields().user;
    emit chatObject->seize(message);
}

void ChatControl::onLinkClicked(QUrl inUrl)
{
    const QString address = inUrl.toString();
    if (!Endpoints::isFileLink(address)) {
        // Only web addresses leave the pane; a page never hands the desktop other schemes.
        const QString scheme = inUrl.scheme().toLower();
        if (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
            QDesktopServices::openUrl(inUrl);
        else
            Log::warning(QStringLiteral("link not opened: ") + address);
        return;
    }
    FilesHelper* files = Core::files();
    const QString local = files->getLocalUrl(address);
    if (local.isEmpty() || !QFileInfo::exists(local)) {
        // Its failure is told here too.
        if (!requestedFiles.contains(address))
            requestedFiles.insert(address, inUrl.fileName());
        files->saveFileAs(address);
        return;
    }
    QMessageBox* box = fileActions();
    box->exec();
    const QMessageBox::ButtonRole role = box->buttonRole(box->clickedButton());
    if (role == QMessageBox::AcceptRole)
        QDesktopServices::openUrl(QUrl::fromLocalFile(local));
    else if (role == QMessageBox::YesRole)
        QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(local).absolutePath()));
}
