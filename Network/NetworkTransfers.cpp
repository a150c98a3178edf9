// The network service's HTTP transfers: the size and content of files that visitors send,
// the upload to the web front end, and the cancel of everything running.

#include "Network/Network.h"

#include "Network/Endpoints.h"

#include <QDebug>
#include <QFile>
#include <QHttpMultiPart>
#include <QMimeDatabase>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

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
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(url)));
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
    emit remoteFileSize(reply->url().toString(), size);
    // Only the headers were wanted; the body is never downloaded.
    reply->abort();
    reply->deleteLater();
}

void Network::_downloadFile(QString url)
{
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(url)));
    transfers.append({true, reply});
    connect(reply, &QNetworkReply::finished, this, &Network::downloadFileFinished);
}

void Network::downloadFileFinished()
{
    auto* reply = qobject_cast<QNetworkReply*>(sender());
    if (!reply)
        return;
    const int index = transferIndex(reply);
    if (index >= 0 && transfers.at(index).first) {
        // Any body counts as the file, whatever the status; a failure has none.
        const QByteArray body = reply->readAll();
        if (!body.isEmpty())
            emit fileDownloaded(body, reply->url().toString());
    }
    releaseTransfer(reply);
}

void Network::_uploadFile(QString url)
{
    auto* file = new QFile(url);
    if (!file->open(QIODevice::ReadOnly)) {
        qDebug() << "QFile Error: File not found!";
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

    // The front end's address as configured, so that the file goes over TLS when it is https.
    const QUrl target(Endpoints::webFrontEnd() + QStringLiteral("/nx/upload"));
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
