#include "Desktop/Chat/WebPage.h"

#include "Desktop/LogCategories.h"

#include <QKeyEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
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

// QNetworkReply keeps its header setter to its subclasses; the page adds a header to the
// replies its own manager made, before the engine reads them.
struct ReplyHeaders : QNetworkReply
{
    static void add(QNetworkReply* reply, const QByteArray& name, const QByteArray& value)
    {
        const QByteArray present = reply->rawHeader(name);
        if (present.contains(value))
            return;
        // Policies given together, comma-separated, all hold.
        (reply->*&ReplyHeaders::setRawHeader)(name, present.isEmpty() ? value : present + ", " + value);
    }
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
        QNetworkReply* reply = QNetworkAccessManager::createRequest(operation, request, data);
        if (page->confinesConnections(request)) {
            connect(reply, &QNetworkReply::metaDataChanged, reply, [reply] {
                ReplyHeaders::add(reply, QByteArrayLiteral("Content-Security-Policy"),
                                  WebPage::connectPolicy());
            });
        }
        return reply;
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

bool WebPage::confinesConnections(const QNetworkRequest& request) const
{
    return secureMainFrame && request.originatingObject() == mainFrame();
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
        handOut(request.url());
        return false;
    }
    // No window of its own, and no form sent elsewhere. Other moves of the main frame (the
    // page's script, a redirect) may show another origin's document, which gets no bridge.
    if (!frame || type == NavigationTypeFormSubmitted || type == NavigationTypeFormResubmitted)
        return false;
    return QWebPage::acceptNavigationRequest(frame, request, type);
}

void WebPage::handOut(const QUrl& url)
{
    // A script may click links as often as it likes: only the operator's own click counts.
    bool log = false;
    if (!operatorInput) {
        notClicked.take(&log);
        if (log)
            qCWarning(lcChat) << "co-browsing page: a link the operator did not click not opened"
                              << url.toString().left(200) << "(the rest of this minute's not logged)";
        return;
    }
    operatorInput = false; // one link for one click
    if (!opened.take()) {
        tooOften.take(&log);
        if (log)
            qCWarning(lcChat) << "co-browsing page: more than one link a second not opened"
                              << url.toString().left(200) << "(the rest of this minute's not logged)";
        return;
    }
    emit linkOutside(url);
}

bool WebPage::event(QEvent* event)
{
    // The view hands the operator's clicks and keys to the page here; the engine dispatches
    // a click on a link (or the key that activates it) within that call.
    bool input = event->type() == QEvent::MouseButtonRelease;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        input = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
    }
    if (!input)
        return QWebPage::event(event);
    const QPointer<WebPage> guard(this);
    const bool outer = operatorInput;
    operatorInput = true;
    const bool handled = QWebPage::event(event);
    if (guard)
        operatorInput = outer;
    return handled;
}

bool WebPage::mayAsk(QWebFrame* frame)
{
    if (!dialogOpen && frame && frame == mainFrame() && (servicePage ? servicePage() : showsHome()))
        return true;
    bool log = false;
    refusedDialogs.take(&log);
    if (log)
        qCWarning(lcChat)
            << "co-browsing page: a dialog answered as cancelled (only the service's page asks, "
               "one question at a time; the rest of this minute's not logged)"
            << (frame ? frame->url().toString().left(200) : QString());
    return false;
}

template <typename Ask> bool WebPage::asking(Ask ask)
{
    const QPointer<WebPage> guard(this);
    dialogOpen = true;
    operatorInput = false; // whatever the page does while the box is open is not that click
    const bool answer = ask();
    if (guard)
        dialogOpen = false;
    return answer;
}

void WebPage::javaScriptAlert(QWebFrame* frame, const QString& message)
{
    if (mayAsk(frame))
        asking([&] {
            QWebPage::javaScriptAlert(frame, message);
            return true;
        });
}

bool WebPage::javaScriptConfirm(QWebFrame* frame, const QString& message)
{
    return mayAsk(frame) && asking([&] { return QWebPage::javaScriptConfirm(frame, message); });
}

bool WebPage::javaScriptPrompt(QWebFrame* frame, const QString& message, const QString& defaultValue,
                               QString* result)
{
    return mayAsk(frame) &&
           asking([&] { return QWebPage::javaScriptPrompt(frame, message, defaultValue, result); });
}
