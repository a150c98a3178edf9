/*
 * Runs one chat tab's page. Until the page is first shown it has no form: deliver() and the
 * download callbacks keep what arrives as transcript records, the newest typing preview and the
 * files asked for. On the first show, build() makes the form, wires the editor, buttons and
 * network signals, and hands the kept records to the chat pane. Sending, typing notices, seizing
 * and redirecting each check the visitor's address, then emit a Network signal. The operator menu,
 * the quick-response popup and the editor are made on first use. The destructor cuts every child's
 * connections to the page before deleting the form.
 */
#include "Desktop/Chat/VisitorChatView.h"

#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Business/OperatorHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/Chat/ChatControl.h"
#include "Desktop/Chat/CobrowseView.h"
#include "Desktop/Chat/LazyForm.h"
#include "Desktop/Chat/MessageEditor.h"
#include "Desktop/Chat/RedirectWindow.h"
#include "Desktop/Chat/VisitorDetailsView.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Visitors/VisitorRoles.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
#include "Network/Operator.h"
#include "Network/Visitor.h"
#include "ui_VisitorChatView.h"

#include <QAction>
#include <QDateTime>
#include <QDebug>
#include <QIcon>
#include <QMenu>
#include <QTextCursor>
#include <QUuid>

#include <utility>

// ui stays null here. deliver(), deliverInformation() and the download callbacks test it to choose
// between keeping records and passing on.
VisitorChatView::VisitorChatView(Visitor* visitor) : QWidget(nullptr), chatVisitor(visitor) {}

void VisitorChatView::showEvent(QShowEvent* event)
{
    // build() returns at once once the form exists, so only the first show does any work.
    build();
    QWidget::showEvent(event);
}

void VisitorChatView::build()
{
    // operatorMenu() and popup() also call build(), so the form can be made before the page is
    // ever shown.
    if (ui)
        return;
    ui = new Ui_VisitorChatView;
    buildForm(ui, this);
    // A page of the tab host lies flush with the strip, as the host lays out its pages.
    if (fedByHost)
        layout()->setContentsMargins(0, 0, 0, 0);
    // The co-browsing view is set up later, on the first change of the details tab, by
    // currentTagChanged().
    cobrowseStarted = false;
    // One decoded image for all tabs, where the form would decode its own in every tab.
    using VisitorRoles::icon;
    ui->cmdQuickResponses->setIcon(icon(QStringLiteral(":/Images/d.png")));
    ui->cmdQuckResponsesEditor->setIcon(icon(QStringLiteral(":/Images/QuickResponses/edit.png")));
    ui->cmdSeize->setIcon(icon(QStringLiteral(":/Images/Chat/seize_visitor.png")));
    ui->cmdRedirect->setIcon(icon(QStringLiteral(":/Images/d.png")));

    connect(ui->cmdSend, &QPushButton::pressed, this, &VisitorChatView::sendMessage);
    connect(ui->txtMessage, &MessageEditor::sendMessage, this, &VisitorChatView::sendMessage);
    connect(ui->txtMessage, &MessageEditor::textChanged, this, &VisitorChatView::messageChanged);
    connect(ui->txtMessage, &MessageEditor::sendUp, this, &VisitorChatView::quickResponsesClicked);
    connect(ui->cmdQuickResponses, &QPushButton::pressed, this, &VisitorChatView::quickResponsesClicked);
    connect(ui->cmdQuckResponsesEditor, &QPushButton::clicked, this,
            &VisitorChatView::quickResponsesEditorClicked);
    connect(ui->tabDetails, &QTabWidget::currentChanged, this, &VisitorChatView::currentTagChanged);
    connect(ui->cmdRedirect, &QPushButton::clicked, this, &VisitorChatView::redirectClicked);
    connect(ui->cmdSeize, &QPushButton::clicked, this, &VisitorChatView::seizeClicked);
    // Every page hears these network signals for every visitor: seized() and seizeRefused() keep
    // only their own visitor's id.
    connect(Core::operators(), &OperatorHelper::updated, this, &VisitorChatView::updateOperatorList);
    connect(Core::network(), &Network::visitorSeizedByYou, this, &VisitorChatView::seized);
    connect(Core::network(), &Network::visitorSeizeRefused, this, &VisitorChatView::seizeRefused);

    // Visitor::modified reports later changes only, so visitorModified() is also called once below
    // to set the buttons for the current state.
    connect(chatVisitor, &Visitor::modified, this, &VisitorChatView::visitorModified);
    ui->chat->setVisitor(chatVisitor);
    if (fedByHost)
        ui->chat->hearAfterHandOver();
    // std::exchange hands over the kept lines and preview and leaves both members empty. A built
    // page does not add to them again.
    ui->chat->takeRecords(std::exchange(records, {}), std::exchange(typing, {}));
    // Once built, downloadRefused() and downloadFailed() ignore every url, so the map of requested
    // files is no longer needed.
    requestedFiles.clear();
    ui->Details->setVisitor(chatVisitor);

    qCDebug(lcChat) << "visitor chat view initialized";
    visitorModified();
    // The timer is started only by messageChanged(), which is wired above, so no typing notice can
    // be sent before the page is built.
    connect(&typingTimer, &QTimer::timeout, this, &VisitorChatView::sendTyping);
}

void VisitorChatView::deliver(BaseNotification* notice)
{
    if (!notice)
        return;
    if (ui) {
        // Files and information lines reach a built pane directly, on this thread.
        ChatControl* pane = ui->chat;
        // A pane that subscribes to the network gets each notice itself; passing it on too would
        // show it twice.
        if (pane->hearsNetwork())
            return;
        if (auto* text = qobject_cast<TextNotification*>(notice))
            pane->messageReceived(text);
        else if (auto* typing = qobject_cast<TypingNotification*>(notice))
            pane->typingReceived(typing);
        else if (auto* redirect = qobject_cast<RedirectNotification*>(notice))
            pane->redirectReceived(redirect);
        return;
    }
    if (auto* text = qobject_cast<const TextNotification*>(notice)) {
        // An empty text makes no line.
        if (text->text.isEmpty())
            return;
        // The visitor's message ends the preview that led to it.
        if (text->incoming)
            typing.clear();
        records.append(ChatControl::textLine(text));
    } else if (auto* preview = qobject_cast<const TypingNotification*>(notice)) {
        // The page shows the newest preview only.
        if (!preview->text.isEmpty())
            typing = preview->text;
    } else if (auto* redirect = qobject_cast<const RedirectNotification*>(notice)) {
        // A redirect notice that gives no line comes back with kind None and is dropped.
        TranscriptLine line = ChatControl::redirectLine(chatVisitor, redirect);
        if (line.kind != TranscriptLine::None)
            records.append(std::move(line));
    } else if (auto* file = qobject_cast<const FileNotification*>(notice)) {
        if (file->incoming)
            typing.clear(); // as a message of theirs does
        records.append(ChatControl::fileLine(file));
        // Downloaded when it comes, as a built tab has it downloaded.
        requestedFiles.insert(file->url, file->fileName);
        Core::files()->downloadFile(file->url);
    }
}

void VisitorChatView::deliverInformation(const QString& line)
{
    // A built pane gets information lines directly, so they are kept only while the page has no
    // form.
    if (!ui)
        records.append(ChatControl::infoLine(line));
}

void VisitorChatView::downloadRefused(const QString& url)
{
    // This acts only on a file this page asked for before it was built. The line is made by
    // noSpaceLine from the file's name.
    const auto file = requestedFiles.constFind(url);
    if (!ui && file != requestedFiles.constEnd())
        records.append(ChatControl::infoLine(ChatControl::noSpaceLine(file.value())));
}

void VisitorChatView::downloadFailed(const QString& url, const QString& message)
{
    // The failure is kept with the message as given, and only for a url this page asked for.
    if (!ui && requestedFiles.contains(url))
        records.append(ChatControl::infoLine(message));
}

VisitorChatView::~VisitorChatView()
{
    // An unbuilt page made no form, timer connection or children, so there is nothing to stop or
    // cut.
    if (!ui)
        return;
    // Stopping the timer keeps sendTyping() from running during teardown.
    typingTimer.stop();
    ui->Cobrowse->stop();
    // The parts go after this body (the tab widget tells of its pages leaving): none of
    // them may reach a slot of the tab then.
    const QList<QObject*> parts = findChildren<QObject*>();
    for (QObject* part : parts)
        disconnect(part, nullptr, this, nullptr);
    // The popup has no parent and is not among the children found above, so its connections are
    // cut separately.
    if (quickResponsesPopup)
        disconnect(quickResponsesPopup.get(), nullptr, this, nullptr);
    // This deletes only the form's struct of pointers. The widgets are children of this page and
    // are deleted with it.
    delete ui;
}

// Fills in an outgoing notice as if it came from the network: own login as sender, the visitor as
// receiver, the current time and a fresh UUID as id. sendMessage() uses it for the pane's echo.
void VisitorChatView::prepare(BaseNotification* notification)
{
    const Network::LoginFields login = Core::network()->loginFields();
    notification->from = login.jid;
    notification->to = chatVisitor->jid;
    notification->incoming = false;
    notification->time = QDateTime::currentDateTime();
    notification->id = QUuid::createUuid().toString();
    notification->operatorName = login.displayName;
    notification->operatorLogin = login.user;
    notification->vid = chatVisitor->id;
}

namespace {
// An empty address, or a bare domain, would take what is sent to the server itself.
bool namesSomeone(const QString& jid)
{
    // For example, "a@b" gives at=1 and size 3, so true. "@b" gives at=0, so false. "a@" gives
    // at=1, which is not below 1, so false. An address with no '@' gives -1, so false.
    const int at = jid.indexOf(QLatin1Char('@'));
    return at > 0 && at < jid.size() - 1;
}
} // namespace

bool VisitorChatView::addressKnown()
{
    if (namesSomeone(chatVisitor->jid))
        return true;
    // This needs the form. Every caller is reached only through connections made in build() or
    // through the menu that operatorMenu() builds.
    ui->chat->pushInformation(tr("Not sent: the visitor's address is not known"));
    return false;
}

void VisitorChatView::sendMessage()
{
    const QString text = ui->txtMessage->toPlainText();
    // A message without a word would still be sent, and resent until the visitor's receipt.
    if (text.trimmed().isEmpty())
        return;
    // The timer is stopped before the address check, so no typing notice follows even when the
    // send is refused.
    typingTimer.stop();
    if (!addressKnown())
        return; // the text stays in the editor
    // The editor is cleared only after the checks pass. The text that is echoed and sent keeps its
    // own spacing, untrimmed.
    ui->txtMessage->clear();

    TextNotification echo;
    prepare(&echo);
    echo.text = text;
    // The pane shows the operator's message at once, before the network emit.
    ui->chat->messageReceived(&echo);

    emit Core::network()->sendMessage(chatVisitor->jid, text, QStringLiteral("normal"), true, true);
}

void VisitorChatView::messageChanged()
{
    const QString text = ui->txtMessage->toPlainText();
    // The timer starts only when it is idle, so steady typing sends at most one notice per second.
    // For example, keys at 0, 300 and 700 ms give one notice at 1000 ms, and the next key after
    // that starts the timer again.
    if (!typingTimer.isActive() && !text.isEmpty())
        typingTimer.start(1000);
    if (quickResponsesPopup)
        quickResponsesPopup->filter(text);
}

void VisitorChatView::sendTyping()
{
    // The timer is stopped on each timeout, so each start gives one notice. The notice carries
    // only the visitor's address, never the text.
    typingTimer.stop();
    if (namesSomeone(chatVisitor->jid))
        emit Core::network()->sendTyping(chatVisitor->jid);
}

void VisitorChatView::visitorModified()
{
    // Only chat, browse, busy and offline change the controls. Any other state leaves them as they
    // were. doRedirect() relies on the redirect button being enabled only in "chat".
    const QString state = chatVisitor->state;
    bool edit, redirect, seize;
    if (state == QLatin1String("chat")) {
        edit = true, redirect = true, seize = false;
    } else if (state == QLatin1String("browse")) {
        edit = true, redirect = false, seize = true;
    } else if (state == QLatin1String("busy")) {
        edit = false, redirect = false, seize = true;
    } else if (state == QLatin1String("offline")) {
        edit = true, redirect = false, seize = false;
        // What a visitor who left was typing is not coming.
        ui->chat->clearTyping();
    } else {
        return;
    }
    ui->txtMessage->setEnabled(edit);
    ui->cmdSend->setEnabled(edit);
    ui->cmdRedirect->setEnabled(redirect);
    ui->cmdSeize->setEnabled(seize);
}

QMenu* VisitorChatView::operatorMenu()
{
    // The menu's parent is the redirect button, so the form must exist first.
    build();
    if (!redirectMenu) {
        redirectMenu = new QMenu(ui->cmdRedirect);
        // This keeps a long list of operators scrollable.
        redirectMenu->setStyleSheet(QStringLiteral("QMenu{ menu-scrollable: 1; }"));
        connect(redirectMenu, &QMenu::triggered, this, &VisitorChatView::doRedirect);
        // The new menu is filled at once. Later fills come with each OperatorHelper::updated
        // signal.
        updateOperatorList();
    }
    return redirectMenu;
}

void VisitorChatView::updateOperatorList()
{
    QVector<Operator*>* operators = Core::operators()->items();
    qCDebug(lcChat) << "updating list of operators" << (operators ? operators->size() : 0);
    // A menu still to be made is filled when it is made.
    if (!redirectMenu)
        return;
    // The menu is rebuilt from scratch on every update. Null entries and the operator's own login
    // are skipped.
    redirectMenu->clear();
    const QString own = Core::network()->loginFields().user;
    if (operators) {
        for (const Operator* op : *operators) {
            if (!op || op->login == own)
                continue;
            QAction* action = redirectMenu->addAction(op->name);
            action->setData(op->login);
            const QString& state = op->state;
            // Online and dnd operators stay choosable. Away and offline ones are listed but
            // disabled. Any other state gives an enabled entry with no icon.
            if (state == QLatin1String("online")) {
                action->setIcon(VisitorRoles::icon(QStringLiteral(":/Images/Statuses/online16.png")));
            } else if (state == QLatin1String("dnd")) {
                action->setIcon(VisitorRoles::icon(QStringLiteral(":/Images/Statuses/2ndline16.png")));
            } else if (state == QLatin1String("away")) {
                action->setIcon(VisitorRoles::icon(QStringLiteral(":/Images/Statuses/away16.png")));
                action->setEnabled(false);
            } else if (state == QLatin1String("offline")) {
                action->setIcon(VisitorRoles::icon(QStringLiteral(":/Images/Statuses/offline16.png")));
                action->setEnabled(false);
            }
        }
    }
    // The list's height may have changed, so the menu is placed again.
    placeMenu();
}

void VisitorChatView::placeMenu()
{
    // The menu's bottom edge rests on the button's top. For example, a button top at global y=700
    // and a menu hint height of 200 put the menu at y=500.
    const QPoint corner = ui->cmdRedirect->mapToGlobal(QPoint(0, 0));
    redirectMenu->move(corner.x(), corner.y() - redirectMenu->sizeHint().height());
}

void VisitorChatView::redirectClicked()
{
    operatorMenu();
    // Requests a fresh operator list. The menu is shown with what it holds now, and an updated
    // signal refills it.
    Core::operators()->update();
    placeMenu();
    redirectMenu->show();
}

void VisitorChatView::doRedirect(QAction* action)
{
    // The chat may end (the visitor leaves, another operator takes it) while the menu or the
    // dialog is open: nothing then goes to the visitor, and the transcript says why.
    const auto stillChatting = [this] {
        if (ui->cmdRedirect->isEnabled())
            return true;
        ui->chat->pushInformation(tr("Not redirected: the chat with the visitor has ended"));
        return false;
    };
    // Nothing is sent without a menu entry, a known address and a chat still open.
    if (!action || !addressKnown() || !stillChatting())
        return;
    const QString login = action->data().toString();
    RedirectWindow dialog(login, nullptr);
    // The modal dialog runs its own event loop, during which the visitor's state may change, so
    // the chat is checked again after it closes.
    if (dialog.exec() != QDialog::Accepted || !stillChatting())
        return;
    const QString message = dialog.message();
    // The visitor's record, the network and the pane are told in this order, all with the same
    // login.
    chatVisitor->redirect(login);
    emit Core::network()->redirectVisitorTo(chatVisitor->jid, login, message);
    ui->chat->startRedirect(login, tr("Visitor was redirected to %1 with message %2").arg(login, message));
}

void VisitorChatView::seizeClicked()
{
    // The seize names the visitor's current operator as well as the visitor.
    if (!addressKnown())
        return;
    // The transcript tells the outcome when the service answers.
    emit Core::network()->sendSeizeVisitor(chatVisitor->jid, chatVisitor->currentOperator);
}

void VisitorChatView::seized(QString vid)
{
    // Ids are compared case-insensitively, since every page receives every seize answer.
    if (vid.compare(chatVisitor->id, Qt::CaseInsensitive) != 0)
        return;
    ui->chat->seize(tr("Visitor is transferred to you"));
    // The chat is the operator's from this answer on: writing opens before the next poll
    // brings the service's record.
    chatVisitor->setProperty("state", QStringLiteral("chat"));
}

void VisitorChatView::seizeRefused(QString vid)
{
    if (vid.compare(chatVisitor->id, Qt::CaseInsensitive) == 0)
        ui->chat->pushInformation(tr("The seize was refused"));
}

QuickResponsesMenuPopup* VisitorChatView::popup()
{
    // The popup forwards keys to the message editor, so the form must exist first.
    build();
    if (!quickResponsesPopup) {
        quickResponsesPopup = std::make_unique<QuickResponsesMenuPopup>();
        QuickResponsesMenuPopup* made = quickResponsesPopup.get();
        // A frameless popup with no focus leaves the editor focused while the operator types, and
        // the popup's own keys go to the editor.
        made->setWindowFlags(Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
        made->setFocusPolicy(Qt::NoFocus);
        connect(made, &QuickResponsesMenuPopup::keyPressed, ui->txtMessage, &MessageEditor::keyPressEvent);
        connect(made, &QuickResponsesMenuPopup::responseSelected, this,
                &VisitorChatView::quickResponseSelected);
        connect(made, &QuickResponsesMenuPopup::heightChanged, this,
                &VisitorChatView::moveQuickResponsesPopup);
        // As if it had followed the editor from the start.
        made->filter(ui->txtMessage->toPlainText());
    }
    return quickResponsesPopup.get();
}

void VisitorChatView::quickResponsesClicked()
{
    QuickResponsesMenuPopup* shown = popup();
    // The popup's rows are refreshed only when the helper returns responses.
    if (Core::quickResponses()->getResponses())
        shown->updateInfo();
    // Each press of the button or sendUp from the editor toggles the popup.
    if (shown->isVisible())
        shown->hide();
    else
        shown->show();
}

void VisitorChatView::moveQuickResponsesPopup()
{
    const QPoint corner = ui->cmdQuickResponses->mapToGlobal(QPoint(0, 0));
    // The popup's bottom rests on the button's top but never goes above the screen's top. For
    // example, a button top at y=120 and a popup height of 300 give y=max(0,-180)=0.
    quickResponsesPopup->move(corner.x(), qMax(0, corner.y() - quickResponsesPopup->height()));
}

void VisitorChatView::quickResponseSelected(QString inText)
{
    // The chosen response replaces the editor's text. The cursor then moves to the end, so the
    // operator types after it.
    ui->txtMessage->setFocus();
    ui->txtMessage->setPlainText(inText);
    QTextCursor cursor = ui->txtMessage->textCursor();
    cursor.movePosition(QTextCursor::End);
    ui->txtMessage->setTextCursor(cursor);
}

QuickResponsesEditor* VisitorChatView::responsesEditor()
{
    if (!quickResponsesEditor)
        quickResponsesEditor = std::make_unique<QuickResponsesEditor>(this);
    return quickResponsesEditor.get();
}

void VisitorChatView::quickResponsesEditorClicked()
{
    QuickResponsesEditor* editor = responsesEditor();
    if (Core::quickResponses()->getResponses())
        editor->updateInfo();
    // An operator list is also requested whenever the editor is opened.
    Core::operators()->update();
    editor->show();
}

void VisitorChatView::currentTagChanged(int tabId)
{
    // Co-browsing starts on the first change of the details tab, whichever tab is chosen, and only
    // once.
    Q_UNUSED(tabId)
    if (cobrowseStarted)
        return;
    cobrowseStarted = true;
    ui->Cobrowse->setVisitor(chatVisitor);
    // qOverload picks the QString overload of pushInformation for the connection.
    connect(ui->Cobrowse, &CobrowseView::pushInformation, ui->chat,
            qOverload<QString>(&ChatControl::pushInformation));
}
