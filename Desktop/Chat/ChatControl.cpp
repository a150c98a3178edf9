#include "Desktop/Chat/ChatControl.h"

#include "Base/AppPaths.h"
#include "Base/Diagnostics.h"
#include "Base/Endpoints.h"
#include "Base/TypingLogLimit.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/Log.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/ChatObject.h"
#include "Desktop/Chat/Web.h"
#include "Desktop/LogCategories.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Visitor.h"
#include "ui_ChatControl.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWebFrame>
#include <QWebPage>

#include <algorithm>
#include <utility>

namespace {

const char* timeFormat = "hh:mm";

// How long one slice of lines may hold the interface thread at most, and at least. The
// page's own work for a slice (layout, painting) follows in the event loop and grows with
// the lines given; a slice and that work together should take no longer than a cycle.
const qint64 longestSlice = 8000000; // ns
const qint64 shortestSlice = 1000000;
const qint64 cycle = 10000000;

} // namespace

ChatControl::ChatControl(QWidget* parent) : QWidget(parent), ui(new Ui_ChatControl)
{
    ui->setupUi(this);

    connect(Core::visitors(), &VisitorHelper::pushInformation, this,
            qOverload<QString, QString>(&ChatControl::pushInformation));
    connect(Core::network(), &Network::messageNotDelivered, this, &ChatControl::messageNotDelivered);
    connect(Core::files(), &FilesHelper::storageSpaceError, this, &ChatControl::downloadRefused);
    connect(Core::files(), &FilesHelper::downloadFailed, this, &ChatControl::downloadFailed);
    // A file saved where the operator chose is told under it as a failure is.
    connect(Core::files(), &FilesHelper::fileSaved, this, &ChatControl::downloadFailed);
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
    ui->web->loadOwnPage(QUrl::fromLocalFile(AppPaths::transcriptPage()));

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

void ChatControl::takeRecords(const QVector<TranscriptLine>& records, const QString& typing)
{
    for (const TranscriptLine& record : records) {
        if (record.kind == TranscriptLine::File)
            requestedFiles.insert(record.detail, record.text); // asked for when it came
    }
    lines += records;
    if (!typing.isEmpty())
        pendingTyping = typing;
    feed();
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
    filesShown.clear();
    ++pageGeneration;
    // Every document gets the whole conversation.
    fed = 0;
    if (!chatObject)
        return;
    // The handlers of the previous document must not be called again: the engine may
    // already have released that document's script objects.
    chatObject->disconnect();
    connect(chatObject, &ChatObject::initialized, this, &ChatControl::pageSaysReady);
    // Only the transcript page talks to the pane.
    if (ui->web->showsOwnPage())
        ui->web->page()->mainFrame()->addToJavaScriptWindowObject(QStringLiteral("qvChat"), chatObject);
}

void ChatControl::pageSaysReady()
{
    // Later, not inside the page's own script call: a tab closed meanwhile would take the
    // page away under the script. A report that arrives after the next document started is
    // that of a page gone.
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
    pageReady = true;
    feed();
}

void ChatControl::add(TranscriptLine line)
{
    lines.append(std::move(line));
    feed();
}

void ChatControl::feed()
{
    if (feedScheduled || !pageConnected())
        return;
    QElapsedTimer slice;
    slice.start();
    const int generation = pageGeneration;
    const qint64 length = sliceLength();
    const bool showing = fed < lines.size();
    bool full = false;
    while (fed < lines.size() && !full) {
        show(lines[fed++]);
        // Nothing a handler does may start another document under the slice; if it does,
        // that one starts from the first line when it is ready.
        if (generation != pageGeneration)
            return;
        full = slice.nsecsElapsed() >= length;
    }
    if (fed == lines.size() && !pendingTyping.isEmpty())
        emit chatObject->addTypingMessage(std::exchange(pendingTyping, {}));
    if (!showing)
        return;
    // One slice till the event loop has run and the page has laid out and painted what it
    // got: lines that come meanwhile (messages queued together, each of which may take the
    // page long) wait for the next.
    feedScheduled = true;
    const qint64 took = slice.nsecsElapsed();
    QTimer::singleShot(0, this, [this, took, slice, full] {
        feedScheduled = false;
        // A slice cut short by the lines it had tells little of the page's work per line.
        if (full)
            fitSlice(took, slice.nsecsElapsed() - took);
        feed();
    });
}

void ChatControl::fitSlice(qint64 took, qint64 after)
{
    // Smoothed: one long pause of the engine (a collection) or of the machine should
    // shorten a few slices, not all that follow.
    const double work = double(after) / double(std::max<qint64>(took, 1));
    pageWork = (pageWork + work) / 2;
}

qint64 ChatControl::sliceLength() const
{
    return std::clamp(qint64(cycle / (1 + pageWork)), shortestSlice, longestSlice);
}

void ChatControl::show(TranscriptLine& line)
{
    switch (line.kind) {
    case TranscriptLine::Mark:
        emit chatObject->markLoaded();
        break;
    case TranscriptLine::Text:
        emit chatObject->addTextMessage(line.incoming ? QStringLiteral("Visitor")
                                                      : QStringLiteral("Operator"),
                                        line.incoming ? visitor->shownName() : line.detail, line.id,
                                        line.time.toString(timeFormat), line.text);
        break;
    case TranscriptLine::File:
        if (!line.id.isEmpty()) {
            if (filesShown.contains(line.id))
                return;
            filesShown.insert(line.id);
        }
        emit chatObject->addFileMessage(line.time.toString(timeFormat), fileLabel(line.incoming), line.text,
                                        line.detail);
        // The visitor's file ends the preview that led to it, as the page has a text do.
        if (line.incoming)
            emit chatObject->addTypingMessage(QString());
        break;
    case TranscriptLine::Info:
        // A line carries the time at which it first reaches a page.
        if (!line.time.isValid())
            line.time = QDateTime::currentDateTime();
        emit chatObject->addInfoMessage(line.time.toString(timeFormat), line.text);
        break;
    case TranscriptLine::Redirected:
        emit chatObject->redirected(line.text);
        break;
    case TranscriptLine::StartRedirect:
        emit chatObject->startRedirect(line.text);
        break;
    case TranscriptLine::ConfirmRedirect:
        emit chatObject->confirmRedirect(line.text);
        break;
    case TranscriptLine::FailRedirect:
        emit chatObject->failRedirect(line.text);
        break;
    case TranscriptLine::Seize:
        emit chatObject->seize(line.text);
        break;
    case TranscriptLine::None:
        break;
    }
}

void ChatControl::pushInformation(QString message)
{
    qCDebug(lcChat) << "information was pushed" << message;
    add(infoLine(message));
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
    // Before whatever the page has not been given yet: the history is older.
    QVector<TranscriptLine> history;
    history.reserve(notifications->size() + 1);
    TranscriptLine mark;
    mark.kind = TranscriptLine::Mark;
    history.append(mark);
    for (const BaseNotification* item : *notifications) {
        if (auto* text = qobject_cast<const TextNotification*>(item)) {
            history.append(textLine(text));
        } else if (auto* file = qobject_cast<const FileNotification*>(item)) {
            history.append(fileLine(file));
        } else if (auto* redirect = qobject_cast<const RedirectNotification*>(item)) {
            TranscriptLine line;
            line.kind = TranscriptLine::Redirected;
            line.text = tr("Visitor was redirected to you with message: %1").arg(redirect->message);
            history.append(line);
        }
    }
    lines.insert(fed, history.size(), TranscriptLine());
    std::move(history.begin(), history.end(), lines.begin() + fed);
    feed();
}

TranscriptLine ChatControl::textLine(const TextNotification* message)
{
    TranscriptLine line;
    line.kind = TranscriptLine::Text;
    line.incoming = message->incoming;
    line.time = message->time;
    line.id = message->id;
    line.text = message->text;
    if (!message->incoming)
        line.detail = message->operatorName;
    return line;
}

TranscriptLine ChatControl::fileLine(const FileNotification* file)
{
    TranscriptLine line;
    line.kind = TranscriptLine::File;
    line.incoming = file->incoming;
    line.time = file->time;
    line.id = file->id;
    // Without the controls that would show the name otherwise than the file it opens.
    line.text = Visitor::shownText(file->fileName);
    line.detail = file->url;
    return line;
}

TranscriptLine ChatControl::infoLine(const QString& text)
{
    TranscriptLine line;
    line.kind = TranscriptLine::Info;
    line.text = text;
    return line;
}

TranscriptLine ChatControl::redirectLine(Visitor* visitor, const RedirectNotification* notice)
{
    TranscriptLine line;
    switch (notice->type) {
    case RedirectNotification::Fail:
        if (visitor->isRedirecting)
            line.text = tr("Redirection failed"), line.kind = TranscriptLine::FailRedirect;
        break;
    case RedirectNotification::Ok:
        if (visitor->isRedirecting)
            line.text = tr("Redirection was successful"), line.kind = TranscriptLine::ConfirmRedirect;
        break;
    case RedirectNotification::Notify:
        visitor->currentOperator = Core::network()->loginFields().user;
        line.text = tr("Visitor was redirected to you with message: %1").arg(notice->message);
        line.kind = TranscriptLine::Redirected;
        break;
    default:
        return line;
    }
    visitor->isRedirecting = false;
    return line;
}

QString ChatControl::noSpaceLine(const QString& fileName)
{
    return tr("Not enough free space to download %1").arg(Visitor::shownText(fileName));
}

QString ChatControl::fileLabel(bool incoming)
{
    return incoming ? tr("File transferred from visitor:") : tr("File transferred to visitor:");
}

void ChatControl::messageReceived(TextNotification* message)
{
    if (!message || !mine(message->vid))
        return;
    // The start of the text only, and within what visitors may write a second: a whole copy
    // of one of megabytes would take the interface as long as the page takes to show it.
    Log::info(QStringLiteral("ChatControl::messageReceived(") + TypingLogLimit::clipped(message->text) +
                  QStringLiteral(")"),
              Diagnostics::Visitors);
    if (message->text.isEmpty())
        return;
    // The visitor's message ends the preview that led to it.
    if (message->incoming)
        pendingTyping.clear();
    add(textLine(message));
}

void ChatControl::typingReceived(TypingNotification* message)
{
    if (!message || !mine(message->vid) || message->text.isEmpty())
        return;
    // After the lines still to come, which would clear it.
    pendingTyping = message->text;
    feed();
}

void ChatControl::clearTyping()
{
    pendingTyping.clear();
    if (chatObject)
        emit chatObject->addTypingMessage(QString());
}

void ChatControl::redirectReceived(RedirectNotification* message)
{
    if (!message || !mine(message->vid))
        return;
    TranscriptLine line = redirectLine(visitor, message);
    if (line.kind != TranscriptLine::None)
        add(std::move(line));
}

void ChatControl::fileReceived(Visitor* inVisitor, FileNotification* notification)
{
    if (!inVisitor || !notification || !mine(inVisitor->id))
        return;
    Log::info(QStringLiteral("ChatControl::fileReceived(") + notification->fileName + QStringLiteral(")"));
    if (notification->incoming)
        pendingTyping.clear();
    add(fileLine(notification));
    // After the file's line, so that a refusal reads below it.
    requestedFiles.insert(notification->url, notification->fileName);
    Core::files()->downloadFile(notification->url);
}

void ChatControl::startRedirect(QString name, QString message)
{
    Q_UNUSED(name)
    TranscriptLine line;
    line.kind = TranscriptLine::StartRedirect;
    line.text = message;
    add(std::move(line));
}

void ChatControl::seize(QString message)
{
    if (!visitor)
        return;
    visitor->currentOperator = Core::network()->loginFields().user;
    TranscriptLine line;
    line.kind = TranscriptLine::Seize;
    line.text = message;
    add(std::move(line));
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
