#include "Desktop/Chat/Web.h"

#include <QNetworkRequest>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>

namespace {

class OwnPage : public QWebPage
{
public:
    explicit OwnPage(QObject* parent) : QWebPage(parent) {}
    QUrl home;

protected:
    bool acceptNavigationRequest(QWebFrame* frame, const QNetworkRequest& request,
                                 NavigationType type) override
    {
        // Links are delegated by the base, which hands them to the pane and follows none.
        if (type == NavigationTypeLinkClicked)
            return QWebPage::acceptNavigationRequest(frame, request, type);
        // The first load and reloads of the page itself; nothing else, in no frame: a
        // dropped link, a script or a form would leave the pane showing a document it
        // does not feed.
        if (frame && frame == mainFrame() && !home.isEmpty() && request.url() == home)
            return QWebPage::acceptNavigationRequest(frame, request, type);
        return false;
    }
};

} // namespace

Web::Web(QWidget* parent) : QWebView(parent)
{
    setPage(new OwnPage(this));
    setAcceptDrops(false);
    QWebSettings* s = settings();
    s->setAttribute(QWebSettings::DeveloperExtrasEnabled, true);
    s->setAttribute(QWebSettings::LocalStorageEnabled, true);
    s->setAttribute(QWebSettings::WebAudioEnabled, true);
    s->setAttribute(QWebSettings::PluginsEnabled, true);
}

void Web::loadOwnPage(const QUrl& address)
{
    static_cast<OwnPage*>(page())->home = address;
    load(address);
}

bool Web::showsOwnPage() const
{
    const QUrl home = static_cast<OwnPage*>(page())->home;
    return !home.isEmpty() && page()->mainFrame()->url() == home;
}
