#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVector>
#include <QWidget>

#include <memory>

#include "Desktop/Chat/TranscriptLine.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"

class BaseNotification;
class ChatControl;
class QAction;
class QMenu;
class Ui_VisitorChatView;
class Visitor;

// The page of one chat tab: the transcript over the button row and the message editor,
// beside the visitor details and the co-browsing view. Sends the operator's messages and
// typing notices, seizes and redirects, and hosts the quick-response popup and editor.
// Its form, the transcript's web view and the history request are made when the page is
// first shown: visitors open tabs by writing, and most of them may never be looked at.
// Interface thread only.
class VisitorChatView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorChatView(Visitor* visitor);
    ~VisitorChatView() override;

    Visitor* visitor() { return chatVisitor; }

    // The tab host hands the page every message, preview, redirect notice, file and
    // information line of its visitor (the page's own pane is made, and subscribes, later).
    // Until the page is built they are kept as records; then the host's are passed on only
    // until the pane hears the network itself.
    void setFedByHost() { fedByHost = true; }
    void deliver(BaseNotification* notice);
    void deliverInformation(const QString& line);
    // A download that this page asked for before it was built was refused.
    void downloadRefused(const QString& url);
    // The same for a download that brought no file: message says why.
    void downloadFailed(const QString& url, const QString& message);

    // The menu of operators to redirect to, made when the operator first asks for it.
    QMenu* operatorMenu();
    // The quick-response popup and editor window are made when the operator first opens
    // them: most chat tabs never do, and the popup holds a row for every response it shows.
    QuickResponsesMenuPopup* popup();

private slots:
    void sendMessage();
    void currentTagChanged(int tabId);
    void seizeClicked();
    void seized(QString vid);
    void seizeRefused(QString vid);
    void redirectClicked();
    void doRedirect(QAction* action);
    void quickResponseSelected(QString inText);
    void quickResponsesEditorClicked();
    void moveQuickResponsesPopup();
    void quickResponsesClicked();
    void updateOperatorList();
    void visitorModified();
    void messageChanged();
    void sendTyping();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void build();
    QuickResponsesEditor* responsesEditor();
    void prepare(BaseNotification* notification);
    // Whether the visitor's address names the visitor; if not, the transcript says so.
    bool addressKnown();
    void placeMenu();

    Ui_VisitorChatView* ui = nullptr;
    Visitor* chatVisitor;
    bool fedByHost = false;
    // What came before the page was built, in order, and the newest typing preview since
    // the visitor's last message.
    QVector<TranscriptLine> records;
    QString typing;
    // The files asked for before the page was built, by address.
    QHash<QString, QString> requestedFiles;
    QMenu* redirectMenu = nullptr;
    bool cobrowseStarted = false;
    QTimer typingTimer;
    std::unique_ptr<QuickResponsesMenuPopup> quickResponsesPopup;
    // A window of the tab's own, modal to the tab's window; goes (and saves) with the tab.
    std::unique_ptr<QuickResponsesEditor> quickResponsesEditor;
};
