#include "Desktop/Chat/WebPage.h"

#include "Desktop/LogCategories.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QWebFrame>
#include <QWebSecurityOrigin>
#include <QWebSettings>

namespace {

int defaultPort(const QString& scheme)
{
    if (scheme == QLatin1String("https"))
        return 443;
    if (scheme == QLatin1String("http"))
        return 80;
    return -1;
}

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const QString scheme = a.scheme().toLower();
    return defaultPort(scheme) > 0 && !a.host().isEmpty() && scheme == b.scheme().toLower() &&
           a.host().compare(b.host(), Qt::CaseInsensitive) == 0 &&
           a.port(defaultPort(scheme)) == b.port(defaultPort(scheme));
}

// The answer to a request that is not made: fails at once, from the event loop.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation operation, const QNetworkRequest& request, QObject* parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(operation);
        open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        setError(ContentAccessDenied, QStringLiteral("plain http refused for the co-browsing page"));
        setFinished(true);
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }

protected:
    qint64 readData(char*, qint64) override { return -1; }
};

class PageNetworkAccess : public QNetworkAccessManager
{
public:
    PageNetworkAccess(WebPage* page) : QNetworkAccessManager(page), page(page) {}

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request,
                                 QIODevice* data) override
    {
        if (!page->allowsPlainRequest(request)) {
            qCDebug(lcChat) << "co-browsing page: plain request refused" << request.url().toString();
            return new RefusedReply(operation, request, this);
        }
        return QNetworkAccessManager::createRequest(operation, request, data);
    }

private:
    WebPage* page;
};

} // namespace

WebPage::WebPage(QObject* parent) : QWebPage(parent)
{
    setNetworkAccessManager(new PageNetworkAccess(this));
}

void WebPage::setSecureMainFrame(bool secure)
{
    secureMainFrame = secure;
    settings()->setAttribute(QWebSettings::AllowRunningInsecureContent, secure);
}

bool WebPage::allowsPlainRequest(const QNetworkRequest& request) const
{
    const QString scheme = request.url().scheme().toLower();
    if (!secureMainFrame || (scheme != QLatin1String("http") && scheme != QLatin1String("ftp")))
        return true;
    auto* frame = qobject_cast<QWebFrame*>(request.originatingObject());
    return frame && frame->page() == this && frame != mainFrame();
}

bool WebPage::isHome(const QUrl& url) const
{
    for (const QUrl& address : home) {
        if (sameOrigin(url, address))
            return true;
    }
    return false;
}

bool WebPage::showsHome()
{
    // The document's own origin, not the address asked for: a redirect or a script may have
    // brought another origin's document.
    const QWebSecurityOrigin origin = mainFrame()->securityOrigin();
    QUrl url;
    url.setScheme(origin.scheme());
    url.setHost(origin.host());
    if (origin.port() > 0)
        url.setPort(origin.port());
    return isHome(url);
}

bool WebPage::acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request, NavigationType type)
{
    // What the frames inside the page show is the page's business, and so is its main frame
    // within its own origins.
    if ((frame && frame != mainFrame()) || (frame && isHome(request.url())))
        return QWebPage::acceptNavigationRequest(frame, request, type);
    if (type == NavigationTypeLinkClicked) {
        emit linkOutside(request.url());
        return false;
    }
    // No window of its own, and no form sent elsewhere. Other moves of the main frame (the
    // page's script, a redirect) may show another origin's document, which gets no bridge.
    if (!frame || type == NavigationTypeFormSubmitted || type == NavigationTypeFormResubmitted)
        return false;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}
