#include "Desktop/Chat/WebPage.h"

#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebSecurityOrigin>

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

} // namespace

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
