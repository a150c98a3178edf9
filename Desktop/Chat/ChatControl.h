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

#include "Desktop/Chat/TranscriptLine.h"

class BaseNotification;
class ChatObject;
class FileNotification;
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
    // Takes the visitor's typing preview away, shown or still to be shown.
    void clearTyping();

public:
    // Until the network service has passed the pane's subscription, the tab host hands over
    // the visitor's messages, previews and redirect notices that the service emitted before:
    // the pane leaves its own deliveries of them alone till then, so that each shows once.
    void hearAfterHandOver();
    bool hearsNetwork() const { return hearing; }
    // What came for the visitor before the pane was made, in order, shown once the page has
    // connected (the files among them were asked for already), and the newest typing
    // preview after them, if any.
    void takeRecords(const QVector<TranscriptLine>& records, const QString& typing);
    // The lines the notifications show.
    static TranscriptLine textLine(const TextNotification* message);
    static TranscriptLine fileLine(const FileNotification* file);
    static TranscriptLine infoLine(const QString& text);
    // What a redirect notice shows, with its effect on the visitor: a line of the notice's
    // type, or none (kind None) when it shows nothing.
    static TranscriptLine redirectLine(Visitor* visitor, const RedirectNotification* notice);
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

private:
    // The box a file link with a local copy opens, made at the first link that needs it.
    QMessageBox* fileActions();
    bool mine(const QString& visitorId) const;
    // Whether the current page has connected its handlers to qvChat.
    bool pageConnected() const { return connectedGeneration == pageGeneration; }
    // Adds a line to the conversation, shown after every line before it.
    void add(TranscriptLine line);
    // Gives the current page the lines it has not had, a slice at a time: each slice
    // stops after a few milliseconds (or after one line that took longer), and the rest,
    // with whatever comes meanwhile, follows once the event loop has run, so that neither a
    // long backlog nor many long messages at once hold up the interface.
    void feed();
    // Learns the page's work from a slice and the event loop's work after it till the
    // next (in ns).
    void fitSlice(qint64 took, qint64 after);
    // How long the next slice may take (in ns), so that it and the page's work for it fit
    // a cycle.
    qint64 sliceLength() const;
    void show(TranscriptLine& line);
    static QString fileLabel(bool incoming);

    Ui_ChatControl* ui;
    ChatObject* chatObject = nullptr;
    Visitor* visitor = nullptr;
    std::unique_ptr<QMessageBox> fileActionBox;
    // The conversation as the pane shows it, history included, in order; the current page
    // has been given the first `fed` lines of it.
    QVector<TranscriptLine> lines;
    int fed = 0;
    bool feedScheduled = false;
    // The page's work after a slice per unit of the slice's own time; taken as much
    // again till measured.
    double pageWork = 1;
    // A typing preview that came while lines were still to be given to the page.
    QString pendingTyping;
    // The names of the files this pane asked to download, by address.
    QHash<QString, QString> requestedFiles;
    bool pageReady = false;
    bool hearing = true;
    // Counts the documents the frame has started, so a slice notices a reload under it.
    int pageGeneration = 0;
    int connectedGeneration = -1;
    // The files the current page shows, by id: one that the history holds too is shown once.
    QSet<QString> filesShown;
};
