#pragma once

#include <QHash>
#include <QMessageBox>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVector>
#include <QWidget>

#include <memory>

class BaseNotification;
class ChatObject;
class FileNotification;
class QWebView;
class RedirectNotification;
class TextNotification;
class TypingNotification;
class Ui_ChatControl;
class Visitor;

// The transcript pane of a chat tab: the local page "VisitorChat.html" in a web view, fed
// through the script object `qvChat` with the visitor's history, live messages, typing
// previews, redirect and seize notices, files and information lines. Links never navigate
// the pane: files go through the file transfers, other web addresses to the desktop's browser.
// Interface thread only.
class ChatControl : public QWidget
{
    Q_OBJECT
public:
    explicit ChatControl(QWidget* parent = nullptr);
    ~ChatControl() override;

    // Called once by the chat tab.
    void setVisitor(Visitor* visitor);

    QSize sizeHint() const override { return QSize(400, -1); }

    QWebView* webView() const;
    // The page's `qvChat`, null until setVisitor.
    ChatObject* bridge() const { return chatObject; }

public slots:
    void messageReceived(TextNotification* message);
    void startRedirect(QString name, QString message);
    void seize(QString message);
    // An information line of this pane's visitor (from the co-browsing page).
    void pushInformation(QString message);
    // A file of this pane's visitor once its size is known.
    void fileReceived(Visitor* visitor, FileNotification* notification);
    void typingReceived(TypingNotification* message);
    void redirectReceived(RedirectNotification* message);

public:
    // Until the network service has passed the pane's subscription, the tab host hands over
    // the visitor's messages, previews and redirect notices that the service emitted before:
    // the pane leaves its own deliveries of them alone till then, so that each shows once.
    void hearAfterHandOver();
    bool hearsNetwork() const { return hearing; }
    // What came for the visitor before the pane was made (copies, now the pane's), shown in
    // order once the page has connected; the files among them were asked for already.
    void takeRecords(const QVector<BaseNotification*>& records, const QStringList& information);
    // What a redirect notice shows, with its effect on the visitor: a line of the notice's
    // type with the text to show (the caller's), or null when it shows nothing.
    static RedirectNotification* redirectLine(Visitor* visitor, const RedirectNotification* notice);
    static QString noSpaceLine(const QString& fileName);

private slots:
    void loadFinished(bool ok);
    void javaScriptWindowObjectCleared();
    void historyLoaded(QString visitorId, QVector<BaseNotification*>* notifications);
    void pushInformation(QString visitorId, QString message);
    void messageNotDelivered(QString jid, QString text);
    void downloadRefused(QString url);
    void downloadFailed(QString url, QString message);
    void chatInitialized();
    void pageSaysReady();
    void onLinkClicked(QUrl inUrl);
    void loadHistoryToChat();

private:
    // The box a file link with a local copy opens, made at the first link that needs it.
    QMessageBox* fileActions();
    bool mine(const QString& visitorId) const;
    void emitText(const TextNotification* message);
    void emitFile(const FileNotification* file);
    void emitNotice(const RedirectNotification* line);
    // Whether the current page has connected its handlers to qvChat.
    bool pageConnected() const { return connectedGeneration == pageGeneration; }
    void showPendingLines();
    static QString fileLabel(bool incoming);
    static void release(QVector<BaseNotification*>* list);

    Ui_ChatControl* ui;
    ChatObject* chatObject = nullptr;
    Visitor* visitor = nullptr;
    std::unique_ptr<QMessageBox> fileActionBox;
    // Our own copies of the history records: the network service's records are shared with
    // other receivers and released after the last of them.
    QVector<BaseNotification*>* history = nullptr;
    QStringList pendingInformation;
    // The names of the files this pane asked to download, by address.
    QHash<QString, QString> requestedFiles;
    bool historyShown = false;
    bool pageReady = false;
    bool hearing = true;
    // Counts the documents the frame has started, so a replay notices a reload under it.
    int pageGeneration = 0;
    int flushedGeneration = -1;
    int connectedGeneration = -1;
    // Live lines that came before the page had connected to qvChat (what is emitted then is
    // lost): copies, shown in order once it has.
    QVector<BaseNotification*> pendingLines;
    // The files the current page shows, by id: one that the history holds too is shown once.
    QSet<QString> filesShown;
};
