#pragma once

#include "Base/CappedBody.h"

#include "Business/Platform/AutoUpdater.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

class QMessageBox;
class QNetworkAccessManager;
class QNetworkReply;

// Checks an update feed over HTTPS in the background and tells the operator, without
// modality, when it names a version newer than the running one. Failures (unreachable,
// refused certificate, malformed feed) go to the file log only.
//
// Accepted feed: XML whose "item" elements (RSS/appcast style, any namespace) each name
// one version, taken from the first valid one of: a "version" attribute (any namespace, e.g.
// sparkle:version) of the item's "enclosure" child, a child element named "version"
// (e.g. <sparkle:version>), a "version" attribute of the item. A version is dotted
// decimal numbers ("1.2.10"); items without one are skipped. The feed is malformed when
// it is larger than maxFeedSize, not well-formed XML, or no item names a version.
class FeedAutoUpdater : public QObject, public AutoUpdater
{
    Q_OBJECT
public:
    explicit FeedAutoUpdater(QString feed, QObject* parent = nullptr);
    ~FeedAutoUpdater() override;

    void checkForUpdates() override;

    // The newest version the feed names, or an empty string for a malformed feed.
    static QString newestVersion(const QByteArray& feed);
    // Numeric comparison of dotted versions (missing parts count as 0): <0, 0 or >0.
    // An invalid version sorts below every valid one.
    static int compareVersions(const QString& a, const QString& b);
    static bool isValidVersion(const QString& version);

    static constexpr qint64 maxFeedSize = 1 << 20;
    static constexpr int timeoutMs = 30000;

signals:
    // One per check: whether a newer version was found and told. A seam for the tests, which
    // wait for it (a check that tells nothing shows nothing); the console does not listen.
    void checkFinished(bool updateAvailable);

private:
    void replyFinished(QNetworkReply* reply);
    void tellOperator(const QString& newest, const QString& current);
    void finish(bool updateAvailable);

    QString feed;
    QNetworkAccessManager* manager;
    QPointer<QNetworkReply> running;
    // The feed read so far; one past maxFeedSize is malformed.
    CappedBody body;
    QPointer<QMessageBox> notice;
};
