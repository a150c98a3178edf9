#pragma once

#include "Desktop/Chat/CobrowseObject.h"

#include <QList>
#include <QPointer>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class CobrowseNotification;
class MouseNotification;
class QNetworkReply;
class Ui_CobrowseView;
class Visitor;
class WebPage;

// The "Cobrowse" page of a chat tab: the service's co-browsing page for one visitor in a web
// view, fed through the script object `qvDesktop` with the visitor, the language, the
// visitor's address and the co-browsing and mouse data that arrive over the chat connection.
// Every value goes into the page's script as a string literal that cannot end early. Only a
// document of the service's own origins gets `qvDesktop` and the statements, and none that
// came with a certificate error; from a front end elsewhere than this machine only the https
// page, whatever site the visitor is on. Links elsewhere go to the desktop's browser.
// Interface thread only.
class CobrowseView : public QWidget
{
    Q_OBJECT
public:
    explicit CobrowseView(QWidget* parent = nullptr);
    ~CobrowseView() override;

    void setVisitor(Visitor* visitor);
    void stop();
    QVariant execute(QString statement);

    // The page for visitors on secure and on plain pages.
    static QUrl safeUrl();
    static QUrl normalUrl();
    // text as the inside of a quoted script string: no character of it can end the literal
    // or the statement.
    static QString scriptString(const QString& text);
    // Whether a mouse body is a plain list of numbers, the only kind passed to the page.
    static bool isMouseBody(const QString& body);

signals:
    void pushInformation(QString message);

private slots:
    void loadFinished(bool ok);
    void javaScriptWindowObjectCleared();
    void cobrowseReceived(CobrowseNotification* message);
    void mouseReceived(MouseNotification* message);
    void onStateChanged(bool following, bool highlighting, bool canRedirect);
    void onInformation(QString message);
    void onConfirmRedirect();
    void onLoadStyleSheet(QString url);
    void clickFollow();
    void clickHighlight();
    void clickRedirect();
    void visitorModified();
    void sslErrors(QNetworkReply* reply, QList<QSslError> errors);
    void openOutside(const QUrl& url);

protected:
    void showEvent(QShowEvent* event) override;

private:
    // The form (web view and buttons) is made when the page is first shown or used: most
    // chat tabs never co-browse.
    void build();
    void makePage();
    void offerBridge();
    // Whether the main frame shows the service's own page, come without a certificate error.
    bool showsServicePage();

    Ui_CobrowseView* ui = nullptr;
    WebPage* webPage = nullptr;
    Visitor* visitor = nullptr;
    // Deleted by the view only; guarded all the same, as a page holds it too.
    QPointer<CobrowseObject> cobrowseObject;
    QString lastUrl;
    bool certificateErrors = false; // for the service's origins since the main frame's last load
    bool askingRedirect = false;    // a redirect question is open: the page gets one at a time
};
