/*
 * Fetches an update feed over HTTPS, parses the versions it names, and tells the operator when one
 * is newer than the running build. checkForUpdates validates the address and starts one GET. The
 * body collects the reply as it arrives, up to maxFeedSize. replyFinished then checks the size,
 * the network error and the parsed version, in that order, and each check ends in finish, which
 * emits checkFinished. The running pointer clears by itself once the reply is deleted, and that is
 * what allows the next check. The notice box is reused while it stays open.
 */
#include "Desktop/Platform/FeedAutoUpdater.h"

#include "Base/Diagnostics.h"
#include "Base/Endpoints.h"
#include "Business/LogCategories.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrl>
#include <QXmlStreamReader>

namespace {
void logFailure(const QString& text)
{
    qCDebug(lcPlatform).noquote() << "update check:" << text;
    Diagnostics::Log(QStringLiteral("Update check: ") + text);
}

QString versionAttribute(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& a : attributes) {
        if (a.name() == QLatin1String("version"))
            return a.value().toString().trimmed();
    }
    return QString();
}
} // namespace

FeedAutoUpdater::FeedAutoUpdater(QString feed, QObject* parent)
    : QObject(parent), feed(std::move(feed)), manager(new QNetworkAccessManager(this))
{
}

FeedAutoUpdater::~FeedAutoUpdater()
{
    delete notice.data();
}

void FeedAutoUpdater::checkForUpdates()
{
    if (running)
        return; // one check at a time; the running one answers for both
    const QUrl url(feed);
    if (!url.isValid() || url.scheme() != QLatin1String("https")) {
        logFailure(QStringLiteral("the feed address is not an https address: ") + feed);
        // Queued so that checkFinished arrives after this call returns, as it would after a
        // network answer, and reaches a listener that connects only after calling.
        QMetaObject::invokeMethod(
            this, [this] { finish(false); }, Qt::QueuedConnection);
        return;
    }
    QNetworkRequest request(url);
    // Redirects are followed, but never from https down to plain http.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setTransferTimeout(timeoutMs);
    QNetworkReply* reply = manager->get(request);
    running = reply;
    body.start(maxFeedSize);
    // Taken in as it arrives; what the reply still buffers when it ends is read in the same way.
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { body.take(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { replyFinished(reply); });
}

void FeedAutoUpdater::replyFinished(QNetworkReply* reply)
{
    reply->deleteLater();
    // Takes whatever the reply still buffers, which no readyRead has delivered.
    body.take(reply);
    const QByteArray feedText = body.release();
    if (body.tooLarge()) {
        logFailure(QStringLiteral("malformed feed %1 (larger than %2 bytes)").arg(feed).arg(maxFeedSize));
        finish(false);
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        logFailure(QStringLiteral("%1 (%2)").arg(reply->errorString(), feed));
        finish(false);
        return;
    }
    const QString newest = newestVersion(feedText);
    if (newest.isEmpty()) {
        logFailure(QStringLiteral("malformed feed ") + feed);
        finish(false);
        return;
    }
    // The running version is the application's when it is dotted decimal, otherwise the one from
    // Endpoints.
    QString current = QCoreApplication::applicationVersion();
    if (!isValidVersion(current))
        current = Endpoints::version();
    // For example, newest "1.10" against current "1.9.3": the first parts are equal, then 10 > 9,
    // so the result is 1 and the feed's version counts as newer.
    const bool newer = compareVersions(newest, current) > 0;
    qCDebug(lcPlatform).noquote() << "update check: newest" << newest << "running" << current;
    if (newer)
        tellOperator(newest, current);
    finish(newer);
}

void FeedAutoUpdater::finish(bool updateAvailable)
{
    emit checkFinished(updateAvailable);
}

void FeedAutoUpdater::tellOperator(const QString& newest, const QString& current)
{
    // The notice deletes itself when closed, which clears the pointer, so a later check builds a
    // new box; while it is still open, only its text is replaced.
    if (!notice) {
        notice = new QMessageBox;
        notice->setObjectName(QStringLiteral("UpdateNotice"));
        notice->setAttribute(Qt::WA_DeleteOnClose);
        notice->setWindowModality(Qt::NonModal);
        notice->setIcon(QMessageBox::Information);
        // The version comes from the feed, so it is shown as plain text and never rendered as
        // markup.
        notice->setTextFormat(Qt::PlainText);
        notice->setStandardButtons(QMessageBox::Ok);
        notice->setWindowTitle(tr("Update available"));
    }
    notice->setText(tr("Version %1 of Vantorell Desktop is available on %2. You are using version %3.")
                        .arg(newest, Endpoints::productWebsite(), current));
    notice->show();
}

bool FeedAutoUpdater::isValidVersion(const QString& version)
{
    if (version.isEmpty())
        return false;
    const QStringList parts = version.split(QLatin1Char('.'));
    for (const QString& part : parts) {
        // At most nine digits per part, so toUInt can never overflow. An empty part, as in "1..2"
        // or "1.", makes the version invalid.
        if (part.isEmpty() || part.size() > 9)
            return false;
        for (QChar c : part) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        }
    }
    return true;
}

int FeedAutoUpdater::compareVersions(const QString& a, const QString& b)
{
    const bool validA = isValidVersion(a), validB = isValidVersion(b);
    if (!validA || !validB)
        return int(validA) - int(validB);
    const QStringList pa = a.split(QLatin1Char('.')), pb = b.split(QLatin1Char('.'));
    for (int i = 0; i < qMax(pa.size(), pb.size()); ++i) {
        // A missing part counts as 0, so "1.2" and "1.2.0" compare equal.
        const uint x = i < pa.size() ? pa.at(i).toUInt() : 0;
        const uint y = i < pb.size() ? pb.at(i).toUInt() : 0;
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

QString FeedAutoUpdater::newestVersion(const QByteArray& feed)
{
    QXmlStreamReader xml(feed);
    QString newest;
    int depth = 0;
    int itemDepth = -1; // depth of the open item, -1 outside one
    QString enclosureVersion, elementVersion, itemVersion;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            // Only an item outside another item opens one; items nested inside it are ignored
            // until it closes.
            if (itemDepth < 0 && xml.name() == QLatin1String("item")) {
                itemDepth = depth;
                enclosureVersion.clear();
                elementVersion.clear();
                itemVersion = versionAttribute(xml.attributes());
            } else if (itemDepth >= 0 && depth == itemDepth + 1) {
                if (xml.name() == QLatin1String("enclosure") && enclosureVersion.isEmpty()) {
                    enclosureVersion = versionAttribute(xml.attributes());
                } else if (xml.name() == QLatin1String("version") && elementVersion.isEmpty()) {
                    elementVersion = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed();
                    --depth; // readElementText consumed the end element
                }
            }
        } else if (xml.isEndElement()) {
            if (depth == itemDepth) {
                itemDepth = -1;
                // Checked in order of priority: the enclosure attribute, then the version element,
                // then the item's own attribute. The first valid one stands for the item, even if
                // a later one is higher.
                for (const QString& version : {enclosureVersion, elementVersion, itemVersion}) {
                    if (!isValidVersion(version))
                        continue;
                    if (newest.isEmpty() || compareVersions(version, newest) > 0)
                        newest = version;
                    break;
                }
            }
            --depth;
        }
    }
    // Any XML error makes the whole feed malformed, even when items read before the error named
    // versions.
    if (xml.hasError())
        return QString();
    return newest;
}
