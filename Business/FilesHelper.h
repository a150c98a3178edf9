#pragma once

#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

#include "Network/Notifications/FileNotification.h"

class Visitor;

// One entry of the files cache: where a file that a visitor sent is on the file server and
// where its local copy is.
struct FileInfo
{
    FileInfo() = default;
    FileInfo(const FileInfo&) = delete;
    FileInfo& operator=(const FileInfo&) = delete;
    ~FileInfo() { delete notification; }

    // Waiting for its size: the entry's own copy of the notice (the network service releases
    // its record once the receivers have run).
    FileNotification* notification = nullptr;
    QString networkUrl;
    QString localUrl;
    QString fileName;
    qint64 fileSize = 0;
    bool uploading = false;
    // localUrl is where "Save file as" asked the next download to land (not kept in the
    // settings: it lasts until that download is written).
    bool chosenTarget = false;
};

// Keeps track of the files that visitors send: learns their sizes, downloads them into the
// application's folder in the download location (or where the operator chooses) and
// remembers every local copy in the settings, so the cache survives restarts. The HTTP work
// is the network service's. Interface thread only.
class FilesHelper : public QObject
{
    Q_OBJECT
public:
    explicit FilesHelper(QObject* parent = nullptr);
    ~FilesHelper() override;

    void loadFilesInfo();
    void saveFilesInfo();
    FileInfo* getFileInfo(QString url);
    QString bytesSizeToString(qint64 size);
    // The entry takes notification over.
    void addToCache(QString url, QString fileName, FileNotification* notification);

    Q_INVOKABLE QString getFileSize(QString inUrl);

    // The name under which a file given by the server is stored: path separators and control
    // characters become "_", bidirectional controls (which would show the name in another
    // order than it has) are dropped, and a name that would still not name a file of its own
    // ("", ".", "..") becomes "download". Ordinary names are kept as they are.
    static QString safeFileName(const QString& name);
    // The n-th candidate for a file called name (0: the name itself; then photo1.jpg,
    // photo2.jpg, ... and README1 for a name without a dot), shortened where it would pass
    // what a file system takes: the part before the number loses its end, the extension stays.
    static QString candidateName(const QString& name, int n);
    static constexpr int maxNameBytes = 255;
    // The folder that downloads go to unless the operator chose another place.
    static QString downloadFolder();

    // The platform's save dialog by default; tests answer in its place.
    using SaveDialog = std::function<QString(const QString& caption, const QString& proposedPath)>;
    void setSaveDialog(SaveDialog dialog);

    int cacheSize() const { return cache.size(); }

public slots:
    void downloadFile(QString inUrl);
    void saveFileAs(QString inUrl);
    QString getLocalUrl(QString inUrl);
    bool isFileExist(QString inUrl);
    void uploadFile(QString inUrl);
    void cancelFileOperations();

signals:
    void newFileReceived(Visitor* visitor, FileNotification* notification);
    // A download refused for lack of free space: the file's address.
    void storageSpaceError(QString url);
    void currentUploadValue(float value);
    void fileUploaded(QString url);
    void fileUploadingError();
    void fileSizeReceived();

private slots:
    void fileNotificationReceived(FileNotification* inNotification);
    void _fileDownloaded(QByteArray inFileData, QString inUrl);
    // A download that the network service wrote to a file of its own.
    void _fileDownloadedTo(QString inPath, QString inUrl);
    void _fileUploadingError();
    void _fileUploaded(QString inUrl);
    void _fileSizeReceived(QString inUrl, qlonglong inSize);

private:
    Visitor* visitorOf(FileNotification* notification);
    void storeDownload(const QString& url, QIODevice* content);

    QList<FileInfo*> cache;
    SaveDialog saveDialog;
};
