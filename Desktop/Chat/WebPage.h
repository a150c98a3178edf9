#pragma once

#include "Desktop/Chat/CobrowseObject.h"

#include <QList>
#include <QUrl>
#include <QWebPage>

#include <functional>

// The co-browsing page's web page: every request carries the user agent the service's
// co-browsing page expects, and the page stays within its own origins: a link elsewhere is
// handed out (linkOutside), never followed inside the view, and only when the operator
// clicked it (mouse, or Return, Enter or Space on the view), one for each click and at most
// one a second. With a secure main frame the frames inside the page may show plain http
// sites (a visitor's), which the engine lets into an https page only with insecure content
// allowed; plain requests of the main frame itself, or of nobody's frame, are refused, and
// the main frame's documents come with a policy that keeps their scripts (and their workers
// and the blank frames they make) from plain WebSockets, which pass no network access
// manager: no script or data over plain http or ws reaches the page or leaves it. Dialogs
// (alert, confirm, prompt) only for the service's own document in the main frame, one at a
// time; any other is answered as cancelled.
class WebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit WebPage(QObject* parent = nullptr);

    static QString userAgent()
    {
        return QStringLiteral(
            "Mozilla/5.0 (Windows NT 6.3; WOW64; Trident/7.0; rv:11.0; Viruzezu3 Awesomium) like Gecko");
    }

    // The addresses whose origins (scheme, host and port) are the page's own.
    void setHome(const QList<QUrl>& addresses) { home = addresses; }
    bool isHome(const QUrl& url) const;
    // Whether the main frame shows a document of one of those origins.
    bool showsHome();
    void setSecureMainFrame(bool secure);
    // Whether a request over plain http (or ftp) goes out: with a secure main frame only for
    // a frame inside the page.
    bool allowsPlainRequest(const QNetworkRequest& request) const;
    // Whether the reply to request gets connectPolicy(): with a secure main frame, every
    // reply to the main frame.
    bool confinesConnections(const QNetworkRequest& request) const;
    // Whether the main frame shows the service's page, which may ask the operator; the
    // page's own origins (showsHome) unless set.
    void setServicePage(std::function<bool()> shows) { servicePage = std::move(shows); }
    // The policy the main frame's documents get with a secure main frame: their scripts may
    // connect with every scheme but plain ws (plain http reaches the network access manager,
    // which refuses it as it refuses the rest of the main frame's plain requests).
    static QByteArray connectPolicy()
    {
        return QByteArrayLiteral("connect-src http: https: wss: data: blob:");
    }

signals:
    // A link that leads out of the page's own origins, or into a new window.
    void linkOutside(const QUrl& url);

protected:
    QString userAgentForUrl(const QUrl&) const override { return userAgent(); }
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override;
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
    bool javaScriptConfirm(QWebFrame* frame, const QString& message) override;
    bool javaScriptPrompt(QWebFrame* frame, const QString& message, const QString& defaultValue,
                          QString* result) override;
    bool event(QEvent* event) override;

private:
    void handOut(const QUrl& url);
    // Whether frame may show a dialog now; logs the refusals, once a minute.
    bool mayAsk(QWebFrame* frame);
    // Runs the base's dialog, marked as open while it runs.
    template <typename Ask> bool asking(Ask ask);

    QList<QUrl> home;
    bool secureMainFrame = false;
    std::function<bool()> servicePage;
    bool dialogOpen = false;
    bool operatorInput = false; // within the delivery of an operator's click or key
    PageCallBound opened{1, 1000};
    PageCallBound notClicked{0, PageCallBound::minute}; // for the log lines only
    PageCallBound tooOften{0, PageCallBound::minute};
    PageCallBound refusedDialogs{0, PageCallBound::minute};
};
