// The network service's HTTP transfers: the size and content of files that visitors send,
// the upload to the web front end, and the cancel of everything running.

#include "Network/Network.h"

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

QNetworkRequest requestFor(const QString& url)
{
    return QNetworkRequest(QUrl(url));
}

// The file a download is written to as it arrives, a child of its reply.
QTemporaryFile* downloadTarget(const QNetworkReply* reply)
{
    return reply->findChild<QTemporaryFile*>(QString(), Qt::FindDirectChildrenOnly);
}
} // namespace

int Network::transferIndex(QNetworkReply* reply) const
{
    for (int i = 0; i < transfers.size(); ++i) {
        if (transfers.at(i).second == reply)
            return i;
    }
    return -1;
}

void Network::releaseTransfer(QNetworkReply* reply)
{
    const int index = transferIndex(reply);
    if (index >= 0)
        transfers.removeAt(index);
    reply->disconnect(this);
    reply->deleteLater();
}

void Network::_getRemoteFileSize(QString url)
{
    if (!manager)
        return;
    QNetworkReply* reply = manager->get(requestFor(url));
    reply->setProperty(requestedUrl, url);
    transfers.append({true, reply});
    connect(reply, &QNetworkReply::metaDataChanged, this, &Network::remoteFileMetadataReady);
    // A request that fails, or is cancelled, before its headers leaves the table too.
    connect(reply, &QNetworkReply::finished, this, [this, reply] { releaseTransfer(reply); });
}

void Network::remoteFileMetadataReady()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const int index = transferIndex(reply);
    if (index < 0) {
        releaseTransfer(reply);
        return;
    }
    if (!transfers.at(index).first)
        return;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    const qlonglong size = length.isValid() ? length.toLongLong() : 0;
    // Taken out first: the abort below finishes the reply at once.
    transfers.removeAt(index);
    reply->disconnect(this);
    emit remoteFileSize(requested(reply), size);
    // Only the headers were wanted; the body is never downloaded.
    reply->abort();
    reply->deleteLater();
}

void Network::_downloadFile(QString url)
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
        return;
    }
    QNetworkReply* reply = manager->get(requestFor(url));
    reply->setProperty(requestedUrl, url);
    target->setParent(reply);
    target.release();
    transfers.append({true, reply});
    connect(reply, &QNetworkReply::readyRead, this, &Network::downloadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &Network::downloadFileFinished);
}

void Network::downloadReadyRead()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    QTemporaryFile* target = reply ? downloadTarget(reply) : nullptr;
    if (!target)
        return;
    const QByteArray chunk = reply->readAll();
    if (target->write(chunk) != chunk.size()) {
        // A full disk: the download cannot be kept, so it is not reported.
        qCDebug(lcNetwork) << "Download cannot be written:" << target->errorString();
        const int index = transferIndex(reply);
        if (index >= 0)
            transfers[index].first = false;
        reply->abort();
    }
}

void Network::downloadFileFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const int index = transferIndex(reply);
    QTemporaryFile* target = downloadTarget(reply);
    if (index >= 0 && transfers.at(index).first && target) {
        target->write(reply->readAll());
        target->close();
        // Any body counts as the file, whatever the status; a failure has none.
        if (target->size() > 0) {
            // The file outlives its reply until every receiver has run.
            target->setAutoRemove(false);
            const QString path = target->fileName();
            emit fileDownloadedTo(path, requested(reply));
            releaseAfterDelivery([path] { QFile::remove(path); });
        }
    }
    releaseTransfer(reply);
}

void Network::_uploadFile(QString url)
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
    connect(reply, &QNetworkReply::finished, this, &Network::uploadFileFinished);
    connect(reply, &QNetworkReply::uploadProgress, this, &Network::uploadProgress);
}

void Network::uploadProgress(qlonglong bytesSent, qlonglong bytesTotal)
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    const int index = transferIndex(reply);
    if (index < 0 || !transfers.at(index).first)
        return;
    if (bytesSent != 0 && bytesTotal != 0)
        emit currentUploadValue(float(double(bytesSent) / double(bytesTotal)));
}

void Network::uploadFileFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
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

void Network::_cancelFileOperations()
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
