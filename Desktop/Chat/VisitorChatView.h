#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>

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
// Interface thread only.
class VisitorChatView : public QWidget
{
    Q_OBJECT
public:
    explicit VisitorChatView(Visitor* visitor);
    ~VisitorChatView() override;

    Visitor* visitor() { return chatVisitor; }
    // The transcript pane: the tab host hands it the notice that opened the tab.
    ChatControl* chat() const;

    QMenu* operatorMenu() const { return redirectMenu; }
    // The quick-response popup and editor window are made when the operator first opens
    // them: most chat tabs never do, and the popup holds a row for every response it shows.
    QuickResponsesMenuPopup* popup();
    QuickResponsesEditor* responsesEditor();

private slots:
    void sendMessage();
    void currentTagChanged(int tabId);
    void seizeClicked();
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

private:
    void prepare(BaseNotification* notification);
    // Whether the visitor's address names the visitor; if not, the transcript says so.
    bool addressKnown();
    void placeMenu();

    Ui_VisitorChatView* ui;
    Visitor* chatVisitor;
    QMenu* redirectMenu = nullptr;
    bool cobrowseStarted = false;
    QTimer typingTimer;
    std::unique_ptr<QuickResponsesMenuPopup> quickResponsesPopup;
    // A window of the tab's own, modal to the tab's window; goes (and saves) with the tab.
    std::unique_ptr<QuickResponsesEditor> quickResponsesEditor;
};
