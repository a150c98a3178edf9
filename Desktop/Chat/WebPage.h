#pragma once

#include <QWebPage>

// The co-browsing page's web page: every request carries the user agent the service's
// co-browsing page expects.
class WebPage : public QWebPage
{
    Q_OBJECT
public:
    explicit WebPage(QObject* parent = nullptr) : QWebPage(parent) {}

    static QString userAgent()
    {
        return QStringLiteral(
            "Mozilla/5.0 (Windows NT 6.3; WOW64; Trident/7.0; rv:11.0; Viruzezu3 Awesomium) like Gecko");
    }

protected:
    QString userAgentForUrl(const QUrl&) const override { return userAgent(); }
};
