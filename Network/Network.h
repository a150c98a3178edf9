#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMultiHash>
#include <QObject>
#include <QPair>
#include <QReadWriteLock>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVector>

#include <QXmppClient.h>
#include <QXmppIq.h>
#include <QXmppLogger.h>
#include <QXmppMessage.h>
#include <QXmppPresence.h>

#include "Network/DeliveryChecks.h"
#include "Network/HandOver.h"
#include "Network/NetworkTypes.h"
#include "Network/NotificationParser.h"
#include "Network/QueryLedger.h"
#include "Network/SessionControl.h"
#include "Network/SessionState.h"

#include <atomic>
#include <functional>
#include <memory>

class HttpTransfers;
class IncomingDispatch;
class QThread;
class QTimer;
class QUrl;
class QXmppElement;
class QXmppStanza;
class ReplyDispatch;
class VisitorLists;
class XmppMessage;
class XmppStreamGuard;

class BaseNotification;
class CobrowseNotification;
class FileNotification;
class InvitationNotification;
class MouseNotification;
class Operator;
class QuickResponse;
class RedirectNotification;
class ReplaceNotification;
class TextNotification;
class TypingNotification;
class Visitor;

// The network service: owns the operator's XMPP session and everything that travels over
// it, on a thread of its own. Other components emit the request signals (each connected
// to the private slot of the same name with a leading underscore, so the work runs queued
// on the network thread) and listen to the result signals. Only the direct queries, the
// atomic flags and the login fields (under `lock`) are touched from other threads.
//
// What the result signals carry, and who releases it:
//   - Notification records (every kind, live or in a history list) and the history lists
//     stay the service's. Each is moved to the interface thread before its signal goes out
//     and released there (HandOver) once every receiver connected for it has run: the release is
//     queued to the interface thread right after the emission, behind the calls that the
//     emission queued. A receiver therefore reads a record in its slot and keeps a copy
//     (copyNotification) of whatever it keeps beyond it; it never deletes the record and
//     never stores it or hands it on by a queued call. This holds for any receiver on the
//     interface thread, however many there are and whenever they connect; receivers on
//     other threads would have to connect directly (they then run on the network thread).
//   - Visitors, operators and quick responses (and the lists that carry them) pass to the
//     receiver, which adopts or deletes them; they too are moved to the interface thread
//     first. A save of quick responses carries the requester's own copy, which the service
//     deletes once it is sent.
//   - A downloaded file is handed over as a file (fileDownloadedTo): a receiver moves or
//     copies it in its slot; the service removes what is left once every receiver has run.
class Network : public QObject
{
    Q_OBJECT
public:
    // The operator's availability.
    enum OnlineState
    {
        Offline = 0,
        Away = 1,
        Dnd = 2,
        Online = 3
    };
    Q_ENUM(OnlineState)

    // Why a download brought no file.
    enum DownloadFailure
    {
        // The server answered with something else than the file (an error page, say).
        HttpStatus = 0,
        // A redirect elsewhere than to https (or from loopback to loopback), or too many.
        RedirectRefused = 1,
        // More than the download's bound in bytes.
        TooLarge = 2,
        // No answer, a broken connection or a certificate that does not verify.
        NetworkError = 3,
        // The service's own file for it could not be written.
        NotWritten = 4,
        // Too little came for too long: no answer, or one that trickles.
        Stalled = 5
    };
    Q_ENUM(DownloadFailure)

    explicit Network(QObject* parent = nullptr);
    ~Network() override;

    // Direct queries, callable from any thread: they read atomic members only.
    bool isInitialized() const { return initializedFlag.load(); }
    // Both follow where the session stands (sessionState()): signed in with a confirmed
    // availability, and a sign-in or reconnection not yet answered.
    bool isConnected() const
    {
        return SessionState::isSignedIn(sessionState()) && currentState.load() != Offline;
    }
    bool isConnecting() const { return SessionState::isConnecting(sessionState()); }
    OnlineState state() const { return currentState.load(); }
    // The client's stream reads through the read gate (XmppReadGate); false when this build of
    // the library cannot be gated and reads the way it always did.
    bool isReadGated() const;
    void setUiThread(QThread* thread) { uiThread.store(thread); }
    QThread* UiThread() const { return uiThread.load(); }

    // A confirmed chat message is checked this often for its receipt and sent again while
    // unconfirmed, up to DeliveryChecks::resends times; tests shorten the interval so that they
    // see the resends without waiting seconds for each. Callable from any thread; checks
    // already scheduled keep theirs.
    void setDeliveryCheckInterval(int ms) { deliveries->setInterval(ms); }

    // A sign-in (connect, TLS, authentication) that takes longer is given up, or, for a
    // session that was up, tried again. Tests shorten it, as the delivery check's interval.
    void setSignInTimeout(int ms) { sessionControl->setSignInTimeout(ms); }
    // The wait before a session whose stream ended without a log-out is connected again: the
    // library's first delay. The library's own reconnections keep their back-off, scaled by
    // the same factor, so that a test that shortens this shortens those too.
    void setReconnectionDelay(int ms) { sessionControl->setReconnectionDelay(ms); }

    // A file transfer that brings too little for this long is given up: a size request whose
    // headers have not come, a download that brought less than a kilobyte in that time (a
    // trickle never ends; HttpTransfers::defaultStallMs). Tests shorten it, as the delivery
    // check's interval.
    void setTransferStallTimeout(int ms);

    // Where the session stands (SessionState.h); callable from any thread.
    SessionState::State sessionState() const { return sessionControl->state(); }
    // On the network thread only: the client has logged out and its stream is closed, and
    // nothing connects it again (no reconnection of the service's or of the library's is due)
    // until the operator signs in.
    bool isLoggedOut() const;

    // What the server said in its own words with the last stream error that ended or broke
    // the session (one plain line, bounded), empty when it said nothing; the next sign-in
    // forgets it. Callable from any thread: XmppError's receivers read it.
    QString lastStreamErrorText() const;

    // The resource of the console's own session.
    static QString resource();

    // Login fields. Every reader and writer, on any thread, goes through loginFields() and
    // editLoginFields(), which hold `lock` only while the fields are copied or assigned.
    QString user;
    QString password;
    QString host;
    QString jid;
    QString displayName;

    QDateTime serverTime;
    int timeOffset = 0;

    int port = 443; // login field

    // A child of the service, so that it moves to the network thread with it.
    NotificationParser parser{this};

    mutable QReadWriteLock lock;

    struct LoginFields
    {
        QString user;
        QString password;
        QString host;
        QString jid;
        QString displayName;
        int port = 443;
    };
    // A consistent copy of the login fields, taken under the read lock.
    LoginFields loginFields() const;
    // Changes the login fields in one hold of the write lock: edit gets them and what it
    // leaves there is stored. The lock is held meanwhile, so edit must not emit a signal or
    // call into the service.
    void editLoginFields(const std::function<void(LoginFields&)>& edit);

signals:
    // Requests.
    void login();
    void setState(OnlineState state);
    void updateState();
    void reconnect();
    void goOffline();
    void cancelLogin();
    void sendIqInit();
    void loadHistory(QString visitorId);
    void loadOperators();
    void sendSeizeVisitor(QString vid, QString login);
    void loadVisitorInfo(QString vid);
    void loadQuickResponses();
    void loadQuickResponses(QString inOperator);
    void saveQuickResponses(QList<QuickResponse*>* responses, QStringList deleted);
    void sendVisitorListDiff(QString revision);
    void sendMessage(QString jid, QString body, QString content = QStringLiteral("normal"), bool store = true,
                     bool confirmDelivery = true);
    void sendTyping(QString jid);
    // The visitor's address is read on the interface thread, where the visitor lives.
    void redirectVisitorTo(QString visitorJid, QString login, QString message);
    void sendInvitation(QString jid, QString text);
    void sendDesktopCommand(QString jid, QString type, QString value);
    void loadInvitationHistory(QString vid);
    void getRemoteFileSize(QString url);
    // maxBytes bounds the decoded bytes the download may bring (negative: no bound); past it
    // the download stops and fails with TooLarge.
    void downloadFile(QString url, qlonglong maxBytes = -1);
    void uploadFile(QString url);
    void cancelFileOperations();

    // Results, all emitted on the network thread.
    void initialized();
    void stateChanged();
    void connectingStatusChanged(bool isConnecting);
    void XmppError(int error);
    void SocketError(int error);
    void logMessage(QString stanza, QTime time, bool isIncoming, bool isIq, bool isMessage,
                    bool isOperatorToOperator);

    void historyLoaded(QString visitorId, QVector<BaseNotification*>* notifications);
    void operatorsLoaded(QVector<Operator*>* operators);
    void visitorSeizedByYou(QString vid);
    // The service answered a seize with anything but "ok": the chat stays where it was.
    void visitorSeizeRefused(QString vid);
    void visitorInfo(Visitor* visitor);
    void quickResponsesLoaded(QList<QuickResponse*>* responses);
    void quickResponsesLoaded(QString inOperstor, QList<QuickResponse*>* responses);

    void visitorListReceived(qlonglong revision, QVector<Visitor*> updatedVisitors, QStringList ids,
                             QStringList customFields);

    void messageReceived(TextNotification* message);
    // A confirmed chat message that got no receipt after its last resend: its address and text.
    void messageNotDelivered(QString jid, QString text);
    void typingReceived(TypingNotification* message);
    void replaceReceived(ReplaceNotification* message);
    void mouseReceived(MouseNotification* message);
    void cobrowseReceived(CobrowseNotification* message);
    void redirectReceived(RedirectNotification* message);
    void fileNotificationReceived(FileNotification* message);
    void invitationShown(InvitationNotification* message);
    void udpateVisitorInfo(Visitor* visitor);
    void visitorSeized(QString vid, QString login);

    void currentUploadValue(float value);
    void fileUploadingError();
    void fileUploaded(QString bytes);
    void remoteFileSize(QString url, qlonglong size);
    // A size request that brought no headers (a network error, or none in time): the size
    // stays unknown.
    void remoteFileSizeFailed(QString url, QString detail);
    // A download, written to a file of the service's as it arrived: path is that file, url
    // the address exactly as it was requested. The file is gone once every receiver has run,
    // unless one of them moved it away.
    void fileDownloadedTo(QString path, QString url);
    // The design's result signal of a download, with the content whole; the files service
    // takes a download from it as from fileDownloadedTo. The service itself emits only the
    // latter: a download may be of any size, and is written to a file as it arrives.
    void fileDownloaded(QByteArray fileData, QString url);
    // A download that brought no file: url as requested, why, a line for the log, and the
    // decoded bytes that had come.
    void fileDownloadFailed(QString url, Network::DownloadFailure failure, QString detail,
                            qlonglong received);

public slots:
    // Invoked by the availability menu through queued connections.
    void goOnline();
    void goDnd();
    void goAway();

private slots:
    void _initialize();

    void _login();
    void _setState(OnlineState state);
    void _updateState();
    void _reconnect();
    void _goOffline();
    void _cancelLogin();

    void _sendIqInit();
    void _loadHistory(QString visitorId);
    void _loadOperators();
    void _sendSeizeVisitor(QString vid, QString login);
    void _loadVisitorInfo(QString vid);
    void _loadQuickResponses();
    void _loadQuickResponses(QString inOperator);
    void _saveQuickResponses(QList<QuickResponse*>* responses, QStringList deleted);
    void _sendVisitorListDiff(QString revision);

    void _sendMessage(QString jid, QString body, QString content, bool store, bool confirmDelivery);
    void _sendTyping(QString jid);
    void _redirectVisitorTo(QString visitorJid, QString login, QString message);
    void _sendInvitation(QString jid, QString text);
    void _sendDesktopCommand(QString jid, QString type, QString value);
    void _loadInvitationHistory(QString vid);

    void _getRemoteFileSize(QString url);
    void _downloadFile(QString url, qlonglong maxBytes = -1);
    void _uploadFile(QString url);
    void _cancelFileOperations();

    void _sendPacket(const QXmppStanza& packet);

    void xmppDisconnected();
    void xmppStateChanged(QXmppClient::State state);
    void xmppError(QXmppClient::Error error);
    void xmppLogMessage(QXmppLogger::MessageType type, const QString& message);
    void xmppMessageReceived(const XmppMessage& message);
    void xmppPresenceReceived(const QXmppPresence& presence);
    void xmppTlsRefused();
    void xmppStreamErrorReceived(const QString& condition, const QString& text);

private:
    void connectToServer();
    void handleInitReply(const QXmppElement& query);
    // Each reply that the dispatch takes goes to its parser and result signal.
    void installReplyDispatch();
    void handOverQuickResponses(const QString& login, const QXmppElement& query);
    void releaseSession();
    // Notes the query in the ledger and sends it.
    void sendQuery(const QXmppIq& query);

    // Only the network thread touches the members below (atomics excepted). The features
    // beside the client each own their state: the session (sessionControl), the queries sent
    // (queries), the replies to them (replies), the visitor lists (visitorLists), the messages
    // that arrive (messageDispatch), the delivery checks (deliveries), the HTTP transfers (transfers)
    // and the hand-over of what they emit to the interface thread (handOver).
    HandOver handOver{[this] { return uiThread.load(); }};
    QueryLedger queries;
    // Takes the replies to them, on the ledger's word.
    ReplyDispatch* replies = nullptr;
    // Made with the service, as the delivery checks; its access manager at initialisation.
    HttpTransfers* transfers = nullptr;
    // Made with the service; its path on the client at initialisation.
    VisitorLists* visitorLists = nullptr;
    IncomingDispatch* messageDispatch = nullptr;

    std::atomic<bool> initializedFlag{false};
    QXmppClient* client = nullptr;
    std::atomic<OnlineState> currentState{Offline};
    std::atomic<OnlineState> desiredState{Online};
    std::atomic<QThread*> uiThread{nullptr};

    // Made with the service, so that the interval can be set from any thread at once.
    DeliveryChecks* deliveries = nullptr;

    XmppStreamGuard* guard = nullptr;
    // Made with the service: where the session stands, its sign-in bound and reconnection
    // delay; the service does what it asks of the client.
    SessionControl* sessionControl = nullptr;
};
