#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the place of the desktop's browser for the given schemes while it lives: every
// address the console hands to QDesktopServices::openUrl is kept here instead, whatever its
// scheme, and nothing is opened.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    explicit UrlSink(const QStringList& schemes = {QStringLiteral("http"), QStringLiteral("https"),
                                                   QStringLiteral("javascript"), QStringLiteral("file")})
        : schemes(schemes)
    {
        for (const QString& scheme : schemes)
            QDesktopServices::setUrlHandler(scheme, this, "open");
    }
    ~UrlSink() override
    {
        for (const QString& scheme : qAsConst(schemes))
            QDesktopServices::unsetUrlHandler(scheme);
    }

    QList<QUrl> urls;

public slots:
    void open(const QUrl& url) { urls << url; }

private:
    QStringList schemes;
};
