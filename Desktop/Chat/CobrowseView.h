#pragma once

#include <QList>
#include <QSslError>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QWidget>

class CobrowseNotification;
class CobrowseObject;
class MouseNotification;
class QNetworkReply;
class QWebView;
class Ui_CobrowseView;
class Visitor;
class WebPage;

// The "Cobrowse" page of a chat tab: the service's co-browsing page for one visitor in a web
// view, fed through the script object `qvDesktop` with the visitor, the language, the
// visitor's address and the co-browsing and mouse data that arrive over the chat connection.
// Every value goes into the page's script as a string literal that cannot end early. Only a
// document of the service's own origin gets `qvDesktop` and the statements; links elsewhere
// go to the desktop's browser.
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

    QWebView* webView() const;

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

private:
    void makePage();
    void offerBridge();

    Ui_CobrowseView* ui;
    WebPage* webPage = nullptr;
    Visitor* visitor = nullptr;
    CobrowseObject* cobrowseObject = nullptr;
    QString lastUrl;
};
