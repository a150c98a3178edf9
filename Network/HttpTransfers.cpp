#include "Network/HttpTransfers.h"

#include "Base/Endpoints.h"
#include "Network/LogCategories.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace {
// The address as the requester gave it. The reply's own URL is the parsed one, whose text
// form decodes percent escapes ("my%20file.pdf" comes back as "my file.pdf") and so no
// longer matches what the requester looks for.
const char* const requestedUrl = "vantorellRequestedUrl";

QString requested(const QNetworkReply* reply)
{
    return reply->property(requestedUrl).toString();
}

// A file server elsewhere than on this machine is spoken to over TLS, its certificate
// verified by the toolkit, whatever scheme the link was given with (as the upload does).
QUrl transferUrl(const QString& url)
{
    QUrl target(url);
    if (target.scheme() == QLatin1String("http") && !Endpoints::isLoopbackHost(target.host()))
        target.setScheme(QStringLiteral("https"));
    return target;
}

QNetworkRequest requestFor(const QString& url)
{
    return QNetworkRequest(transferUrl(url));
}

// Failures reach the interface thread queued.
const int failureType = qRegisterMetaType<Network::DownloadFailure>();

// The decoded bytes a download may bring, and the address of its current hop.
const char* const byteBound = "vantorellByteBound";
const char* const hops = "vantorellHops";

// What the toolkit holds of a download's body at a time: the rest waits in the socket, so
// that memory stays bounded however large the body and however slow the disk.
constexpr qint64 readBufferBytes = 256 * 1024;
// Redirects followed for one download.
constexpr int maxRedirects = 5;
// What a download must bring within the stall time: a trickle of a few bytes is no progress.
constexpr qint64 minProgressBytes = 1024;
// The bytes a download hop had at the last look of its watchdog.
const char* const progressMark = "vantorellProgress";

int statusOf(const QNetworkReply* reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// Only a whole answer is the file: not a part of it (206), no content (204) nor any other.
bool isWholeFile(int status)
{
    return status == 200 || status == 203;
}

// The encodings the toolkit asks for and decodes; a body in any other is not the file.
bool isDecoded(const QNetworkReply* reply)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    return encoding.isEmpty() || encoding == "identity" || encoding == "gzip" || encoding == "deflate";
}

bool isRedirect(int status)
{
    return status >= 300 && status < 400;
}

QString statusText(const QNetworkReply* reply)
{
    return QStringLiteral("HTTP %1 %2")
        .arg(statusOf(reply))
        .arg(reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
}

// The file a download is written to as it arrives, a child of its reply.
QTemporaryFile* downloadTarget(const QNetworkReply* reply)
{
    return reply->findChild<QTemporaryFile*>(QString(), Qt::FindDirectChildrenOnly);
}

// The timer that gives a transfer up, a child of its reply (the toolkit's reply may hold
// timers of its own).
const char* const watchdogName = "vantorellWatchdog";

QTimer* newWatchdog(QNetworkReply* reply)
{
    auto* timer = new QTimer(reply);
    timer->setObjectName(QLatin1String(watchdogName));
    return timer;
}

QTimer* watchdogOf(const QNetworkReply* reply)
{
    return reply->findChild<QTimer*>(QLatin1String(watchdogName), Qt::FindDirectChildrenOnly);
}
} // namespace

int HttpTransfers::transferIndex(QNetworkReply* reply) const
{
    for (int i = 0; i < transfers.size(); ++i) {
        if (transfers.at(i).second == reply)
            return i;
    }
    return -1;
}

void HttpTransfers::releaseTransfer(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    if (index >= 0)
        transfers.removeAt(index);
    reply->disconnect(this);
    reply->deleteLater();
}

HttpTransfers::HttpTransfers(AfterDelivery afterDelivery, QObject* parent)
    : QObject(parent), afterDelivery(std::move(afterDelivery))
{
}

HttpTransfers::~HttpTransfers()
{
    release();
}

void HttpTransfers::start()
{
    if (!manager)
        manager = new QNetworkAccessManager(this);
}

void HttpTransfers::release()
{
    // The running transfers go with the access manager (a download's file with its reply):
    // nothing may refer to them afterwards.
    for (const auto& transfer : qAsConst(transfers)) {
        transfer.second->disconnect(this);
        transfer.second->abort();
    }
    transfers.clear();
    delete manager;
    manager = nullptr;
}

void HttpTransfers::getRemoteFileSize(const QString& url)
{
    if (!manager)
        return;
    QNetworkRequest request = requestFor(url);
    // The size of the file itself, not of an encoded form of it: a download bound to it
    // brings the file decoded.
    request.setRawHeader("Accept-Encoding", "identity");
    QNetworkReply* reply = manager->get(request);
    reply->setProperty(requestedUrl, url);
    transfers.append({true, reply});
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { remoteFileMetadataReady(reply); });
    // One that fails before its headers, or gets none in time, says so (unless cancelled),
    // so that nothing waits for its size for ever; then it leaves the table.
    const auto fail = [this, reply](const QString& detail) {
        const int index = transferIndex(reply);
        if (index < 0 || !transfers.at(index).first)
            return;
        transfers[index].first = false;
        qCDebug(lcNetwork).noquote() << "Size of" << requested(reply) << "not had:" << detail;
        emit remoteFileSizeFailed(requested(reply), detail);
    };
    QTimer* deadline = newWatchdog(reply);
    deadline->setSingleShot(true);
    connect(deadline, &QTimer::timeout, this, [reply, fail, this] {
        fail(QStringLiteral("no headers within %1 ms").arg(stallMs.load()));
        reply->abort();
    });
    deadline->start(stallMs.load());
    connect(reply, &QNetworkReply::finished, this, [this, reply, fail] {
        fail(reply->errorString());
        releaseTransfer(reply);
    });
}

void HttpTransfers::remoteFileMetadataReady(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    if (index < 0) {
        releaseTransfer(reply);
        return;
    }
    if (!transfers.at(index).first)
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qlonglong size = length.isValid() ? length.toLongLong() : 0;
    if (QTimer* deadline = watchdogOf(reply))
        deadline->stop();
    // Taken out first: the abort below finishes the reply at once.
    transfers.removeAt(index);
    reply->disconnect(this);
    emit remoteFileSize(requested(reply), size);
    // Only the headers were wanted; the body is never downloaded.
    reply->abort();
    reply->deleteLater();
}

void HttpTransfers::downloadFile(const QString& url, qlonglong maxBytes)
{
    if (!manager)
        return;
    // Written to a file as it arrives, whatever its size: never whole in memory. In the cache
    // folder rather than the temporary one, which is often kept in memory itself.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (folder.isEmpty() || !QDir().mkpath(folder))
        folder = QDir::tempPath();
    auto target = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/download-XXXXXX"));
    if (!target->open()) {
        qCDebug(lcNetwork) << "Download not started, no file for it:" << target->errorString();
        emit fileDownloadFailed(url, Network::NotWritten, target->errorString(), 0);
        return;
    }
    QNetworkReply* reply = startDownloadHop(transferUrl(url));
    reply->setProperty(requestedUrl, url);
    reply->setProperty(byteBound, maxBytes);
    target->setParent(reply);
    target.release();
    transfers.append({true, reply});
}

QNetworkReply* HttpTransfers::startDownloadHop(const QUrl& target)
{
    // Redirects are looked at here (followRedirect), never followed by the toolkit.
    QNetworkReply* reply = manager->get(QNetworkRequest(target));
    reply->setReadBufferSize(readBufferBytes);
    connect(reply, &QNetworkReply::metaDataChanged, this, [this, reply] { downloadMetaData(reply); });
    connect(reply, &QNetworkReply::readyRead, this, [this, reply] { takeDownloadData(reply); });
    connect(reply, &QNetworkReply::finished, this, [this, reply] { downloadFileFinished(reply); });
    QTimer* watchdog = newWatchdog(reply);
    connect(watchdog, &QTimer::timeout, this, [this, reply] { checkDownloadProgress(reply); });
    watchdog->start(stallMs.load());
    return reply;
}

void HttpTransfers::checkDownloadProgress(QNetworkReply* reply)
{
    const QTemporaryFile* target = downloadTarget(reply);
    const qint64 now = (target ? target->pos() : 0) + reply->bytesAvailable();
    if (now - reply->property(progressMark).toLongLong() < minProgressBytes) {
        failDownload(
            reply, Network::Stalled,
            QStringLiteral("less than %1 bytes within %2 ms").arg(minProgressBytes).arg(stallMs.load()));
        return;
    }
    reply->setProperty(progressMark, now);
}

void HttpTransfers::failDownload(QNetworkReply* reply, Network::DownloadFailure failure,
                                 const QString& detail)
{
    const int index = transferIndex(reply);
    if (index < 0 || !transfers.at(index).first)
        return;
    transfers[index].first = false;
    if (QTimer* watchdog = watchdogOf(reply))
        watchdog->stop();
    QTemporaryFile* target = downloadTarget(reply);
    const qlonglong received = target ? target->pos() : 0;
    qCDebug(lcNetwork).noquote() << "Download of" << requested(reply) << "failed:" << detail;
    emit fileDownloadFailed(requested(reply), failure, detail, received);
    // After the toolkit's own handler that signalled has returned (an abort inside it is
    // reported twice); the handlers find the entry inactive meanwhile and when it finishes.
    QMetaObject::invokeMethod(
        reply,
        [reply] {
            // One that failed already finishes by itself.
            if (!reply->isFinished() && reply->error() == QNetworkReply::NoError)
                reply->abort();
        },
        Qt::QueuedConnection);
}

void HttpTransfers::downloadMetaData(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    if (index < 0 || !transfers.at(index).first)
        return;
    const int status = statusOf(reply);
    if (status < 200)
        return;
    // The headers are progress: the body has its own stall time from here.
    if (QTimer* watchdog = watchdogOf(reply))
        watchdog->start();
    if (isRedirect(status)) {
        followRedirect(reply);
        return;
    }
    // Only a whole answer is the file: the error page is not fetched.
    if (!isWholeFile(status)) {
        failDownload(reply, Network::HttpStatus, statusText(reply));
        return;
    }
    if (!isDecoded(reply)) {
        failDownload(reply, Network::HttpStatus,
                     statusText(reply) + QStringLiteral(" in the encoding ") +
                         QString::fromLatin1(reply->rawHeader("Content-Encoding")) +
                         QStringLiteral(", which was not asked for"));
        return;
    }
    const qlonglong bound = reply->property(byteBound).toLongLong();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    // An encoded body may grow as it is decoded, so the announced length only refuses early.
    if (bound >= 0 && length.isValid() && length.toLongLong() > bound &&
        reply->rawHeader("Content-Encoding").isEmpty())
        failDownload(reply, Network::TooLarge,
                     QStringLiteral("%1 bytes announced, more than %2").arg(length.toLongLong()).arg(bound));
}

bool HttpTransfers::takeDownloadData(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    QTemporaryFile* target = downloadTarget(reply);
    if (index < 0 || !transfers.at(index).first || !target)
        return false;
    const int status = statusOf(reply);
    if (status < 200 || isRedirect(status))
        return true; // the body of a redirect being followed, or no answer yet
    if (!isWholeFile(status) || !isDecoded(reply)) {
        failDownload(reply, Network::HttpStatus, statusText(reply));
        return false;
    }
    // The bytes come decoded (a gzip body included): the bound counts what is stored.
    const qlonglong bound = reply->property(byteBound).toLongLong();
    while (reply->bytesAvailable() > 0) {
        const QByteArray piece = reply->read(readBufferBytes);
        if (piece.isEmpty())
            break;
        if (bound >= 0 && target->pos() + piece.size() > bound) {
            failDownload(reply, Network::TooLarge, QStringLiteral("more than %1 bytes").arg(bound));
            return false;
        }
        if (target->write(piece) != piece.size()) {
            failDownload(reply, Network::NotWritten, target->errorString());
            return false;
        }
    }
    return true;
}

void HttpTransfers::followRedirect(QNetworkReply* reply)
{
    const QUrl from = reply->url();
    const QUrl location = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (location.isEmpty()) {
        failDownload(reply, Network::RedirectRefused,
                     statusText(reply) + QStringLiteral(" without a Location"));
        return;
    }
    const QUrl target = from.resolved(location);
    const QString scheme = target.scheme().toLower();
    // Over TLS anywhere; in the clear only from this machine to this machine.
    const bool allowed = scheme == QLatin1String("https") ||
                         (scheme == QLatin1String("http") && Endpoints::isLoopbackHost(from.host()) &&
                          Endpoints::isLoopbackHost(target.host()));
    if (!allowed) {
        failDownload(reply, Network::RedirectRefused,
                     QStringLiteral("redirect to ") + target.toString() + QStringLiteral(" refused"));
        return;
    }
    const int hop = reply->property(hops).toInt() + 1;
    if (hop > maxRedirects) {
        failDownload(reply, Network::RedirectRefused,
                     QStringLiteral("more than %1 redirects").arg(maxRedirects));
        return;
    }
    QNetworkReply* next = startDownloadHop(target);
    next->setProperty(requestedUrl, reply->property(requestedUrl));
    next->setProperty(byteBound, reply->property(byteBound));
    next->setProperty(hops, hop);
    if (QTemporaryFile* file = downloadTarget(reply)) {
        file->setParent(next);
        next->setProperty(progressMark, file->pos());
    }
    transfers[transferIndex(reply)].second = next;
    reply->disconnect(this);
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

void HttpTransfers::downloadFileFinished(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    QTemporaryFile* target = downloadTarget(reply);
    if (index >= 0 && transfers.at(index).first && target) {
        const int status = statusOf(reply);
        switch (reply->error()) {
        case QNetworkReply::NoError:
            if (isRedirect(status))
                followRedirect(reply);
            else if (!isWholeFile(status))
                failDownload(reply, Network::HttpStatus,
                             statusText(reply)); // an interim answer taken as the last
            break;
        default:
            if (isRedirect(status))
                failDownload(reply, Network::RedirectRefused, reply->errorString());
            else if (status != 0 && !isWholeFile(status))
                failDownload(reply, Network::HttpStatus, statusText(reply));
            else
                failDownload(reply, Network::NetworkError, reply->errorString());
            break;
        }
        if (takeDownloadData(reply)) {
            if (!target->flush()) {
                failDownload(reply, Network::NotWritten, target->errorString());
            } else {
                target->close();
                // An empty body too: a visitor may send an empty file. The file outlives its
                // reply until every receiver has run.
                target->setAutoRemove(false);
                const QString path = target->fileName();
                emit fileDownloadedTo(path, requested(reply));
                afterDelivery([path] { QFile::remove(path); });
            }
        }
    }
    releaseTransfer(reply);
}

void HttpTransfers::uploadFile(const QString& url)
{
    if (!manager)
        return;
    auto* file = new QFile(url);
    if (!file->open(QIODevice::ReadOnly)) {
        qCDebug(lcNetwork) << "QFile Error: File not found!";
        delete file;
        return;
    }
    auto* body = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart part;
    part.setHeader(QNetworkRequest::ContentTypeHeader, QMimeDatabase().mimeTypeForFile(url).name());
    const QString name = url.split(QLatin1Char('/')).last();
    part.setHeader(QNetworkRequest::ContentDispositionHeader,
                   QStringLiteral("form-data; name=\"file\"; filename=\"%1\"").arg(name));
    part.setBodyDevice(file);
    file->setParent(body);
    body->append(part);

    // The operator's file crosses the network over TLS: the service's front end serves https,
    // whatever scheme its address was given with. Only one on this machine is spoken to as
    // configured.
    QUrl target(Endpoints::webFrontEnd() + QStringLiteral("/nx/upload"));
    if (!Endpoints::isLocalWebFrontEnd())
        target.setScheme(QStringLiteral("https"));
    QNetworkReply* reply = manager->post(QNetworkRequest(target), body);
    body->setParent(reply);
    transfers.append({true, reply});
    connect(reply, &QNetworkReply::finished, this, [this, reply] { uploadFileFinished(reply); });
    connect(reply, &QNetworkReply::uploadProgress, this,
            [this, reply](qint64 sent, qint64 total) { uploadProgress(reply, sent, total); });
}

void HttpTransfers::uploadProgress(QNetworkReply* reply, qlonglong bytesSent, qlonglong bytesTotal)
{
    const int index = transferIndex(reply);
    if (index < 0 || !transfers.at(index).first)
        return;
    if (bytesSent != 0 && bytesTotal != 0)
        emit currentUploadValue(float(double(bytesSent) / double(bytesTotal)));
}

void HttpTransfers::uploadFileFinished(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    if (index >= 0 && transfers.at(index).first) {
        const QByteArray answer = reply->readAll();
        if (answer.isEmpty()) {
            emit fileUploadingError();
        } else {
            const int zero = answer.indexOf('\0');
            const QString text = QString::fromUtf8(zero < 0 ? answer : answer.left(zero));
            // The front end's error page.
            if (text.startsWith(QLatin1String("<html>")))
                emit fileUploadingError();
            else
                emit fileUploaded(text);
        }
    }
    releaseTransfer(reply);
}

void HttpTransfers::cancelAll()
{
    QList<QNetworkReply*> running;
    for (int i = transfers.size() - 1; i >= 0; --i) {
        transfers[i].first = false;
        running.append(transfers.at(i).second);
    }
    // An aborted reply finishes at once; its handler finds the entry inactive, reports
    // nothing and releases it. Whatever is still in the table afterwards goes too.
    for (QNetworkReply* reply : qAsConst(running))
        reply->abort();
    for (QNetworkReply* reply : qAsConst(running)) {
        if (transferIndex(reply) >= 0)
            releaseTransfer(reply);
    }
}
