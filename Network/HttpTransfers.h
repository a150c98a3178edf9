#pragma once

#include "Network/Network.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

#include <atomic>
#include <functional>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// The network service's HTTP transfers: the size and content of files that visitors send, the
// upload of the operator's file to the web front end, and the cancel of everything running.
// Lives on the network thread with the service, which forwards its requests here and its
// results on as its own signals. Every running transfer is in the table, with whether it may
// still report; a cancelled or failed one reports nothing more.
class HttpTransfers : public QObject
{
    Q_OBJECT
public:
    // Runs a release after the receivers of the signal just emitted (the service posts it to
    // the interface thread, behind what the emission queued there).
    using AfterDelivery = std::function<void(std::function<void()> release)>;

    explicit HttpTransfers(AfterDelivery afterDelivery, QObject* parent = nullptr);
    ~HttpTransfers() override;

    // Makes the access manager, on the thread that runs the transfers: until then every
    // request is a no-op, as after release().
    void start();
    // A transfer that brings too little for this long is given up
    // (Network::setTransferStallTimeout). Callable from any thread.
    static constexpr int defaultStallMs = 30000;
    void setStallTimeout(int ms) { stallMs.store(ms); }

    void getRemoteFileSize(const QString& url);
    // maxBytes bounds the decoded bytes (negative: no bound).
    void downloadFile(const QString& url, qlonglong maxBytes);
    void uploadFile(const QString& path);
    void cancelAll();
    // Stops every transfer and lets the access manager go: nothing runs or reports afterwards.
    void release();

signals:
    void currentUploadValue(float value);
    void fileUploadingError();
    void fileUploaded(QString bytes);
    void remoteFileSize(QString url, qlonglong size);
    void remoteFileSizeFailed(QString url, QString detail);
    void fileDownloadedTo(QString path, QString url);
    void fileDownloadFailed(QString url, Network::DownloadFailure failure, QString detail,
                            qlonglong received);

private:
    void remoteFileMetadataReady(QNetworkReply* reply);
    void downloadMetaData(QNetworkReply* reply);
    void downloadFileFinished(QNetworkReply* reply);
    void uploadProgress(QNetworkReply* reply, qlonglong bytesSent, qlonglong bytesTotal);
    void uploadFileFinished(QNetworkReply* reply);
    void releaseTransfer(QNetworkReply* reply);
    // Moves what the reply holds to the download's file; false once the download failed.
    bool takeDownloadData(QNetworkReply* reply);
    // One hop of a download: the request to target, its handlers connected.
    QNetworkReply* startDownloadHop(const QUrl& target);
    // The next hop takes over the entry, the bound and the file, when the redirect is allowed.
    void followRedirect(QNetworkReply* reply);
    // A download hop that has brought too little since the last look fails as stalled.
    void checkDownloadProgress(QNetworkReply* reply);
    // Reports the download as failed (once) and stops it.
    void failDownload(QNetworkReply* reply, Network::DownloadFailure failure, const QString& detail);
    int transferIndex(QNetworkReply* reply) const;

    AfterDelivery afterDelivery;
    QNetworkAccessManager* manager = nullptr;
    // Each running reply, and whether it may still report.
    QList<QPair<bool, QNetworkReply*>> transfers;
    std::atomic<int> stallMs{defaultStallMs};
};
