#pragma once

#include <QList>
#include <QUrl>
#include <QWebPage>

// The co-browsing page's web page: every request carries the user agent the service's
// co-browsing page expects, and the page stays within its own origins: a link elsewhere is
// handed out (linkOutside), never followed inside the view. With a secure main frame the
// frames inside the page may show plain http sites (a visitor's), which the engine lets into
// an https page only with insecure content allowed; plain requests of the main frame itself,
// or of nobody's frame, are refused, so that no script or data over http reaches the page.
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

signals:
    // A link that leads out of the page's own origins, or into a new window.
    void linkOutside(const QUrl& url);

protected:
    QString userAgentForUrl(const QUrl&) const override { return userAgent(); }
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override;

private:
    QList<QUrl> home;
    bool secureMainFrame = false;
};
