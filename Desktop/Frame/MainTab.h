#pragma once

#include "Base/TypingLogLimit.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QWidget>

class BaseNotification;
class FileNotification;
class RedirectNotification;
class TextNotification;
class TypingNotification;
class Ui_MainTab;
class VisitorChatView;
class Visitor;
class VisitorListView;

// The body of the main window: the tab strip over a stack of pages, the visitor list
// ("Visitors") and one chat page per visitor. It decides when chat tabs open and raises
// the operator's attention for new messages and redirects. Every tab operation goes out
// through the interface hub, to which the strip and the host itself listen.
class MainTab : public QWidget
{
    Q_OBJECT
public:
    explicit MainTab(QWidget* parent = nullptr);
    ~MainTab() override;

    // The page of the "Visitors" tab.
    VisitorListView* visitorList() const { return listPage; }

private slots:
    VisitorChatView* openChat(QString id, bool activate);
    VisitorChatView* openChat(QString id, bool activate, bool openIfExists);
    void messageReceived(TextNotification* message);
    void typingReceived(TypingNotification* message);
    void openChatByNotification(BaseNotification* message);
    void redirectReceived(RedirectNotification* message);
    void activateTab(QString tabId);
    void closeTab(QString tabId);
    void setTabContent(QString tabId, QWidget* widget);
    void updateOnlineCount();
    void openVisitorTabByCall(QString vid, QString phone);
    void fileReceived(Visitor* visitor, FileNotification* file);
    void informationReceived(QString vid, QString line);
    void downloadRefused(QString url);
    void downloadFailed(QString url, QString message);
    // Hands on the newest preview of every visitor who typed since the last flush.
    void flushPreviews();

private:
    // address: the visitor's address as the notice that opens the tab names it, or "".
    // byNotice: opened for what a visitor sent, which logs itself: no entry of its own
    // for a tab that is open already.
    VisitorChatView* openTab(const QString& id, bool activate, bool openIfExists, const QString& address,
                             bool byNotice = false);
    void notify(const QString& vid, const QString& text);
    // A preview's log line, its tab and its delivery.
    void handOn(TypingNotification* message);
    // Hands a notice to the open tab of its visitor, if any.
    void deliver(BaseNotification* notice);
    // A new message or file: the tab's highlight, and the notification with the sound and
    // the attention hook as the settings and the application's state ask.
    void attention(const QString& vid, const QString& text);
    // "alwaysShowNotifications", read again only after a write to the settings: opening the
    // store costs more than all else a message does here.
    bool alwaysShowNotifications();

    Ui_MainTab* ui;
    TypingLogLimit typingLog;
    // The newest preview of each visitor with an open tab not yet handed on, as own copies:
    // a visitor may send thousands a second, and only the newest is worth showing. Handed
    // on by one queued flush, so they never queue up ahead of a message; a visitor's
    // message drops that visitor's (it ends the preview, which must not come after it).
    QHash<QString, TypingNotification*> pendingPreviews;
    bool alwaysShow = false;
    quint64 alwaysShowWrites = ~quint64(0); // the settings' writes when it was read
    VisitorListView* listPage;
    QMap<QString, VisitorChatView*> chatViews;
    QMap<QString, QWidget*> pages;
};
