#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QIODevice>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

#include <functional>

#include "Network/Network.h"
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
    // settings: it lasts until that download is written or fails).
    bool chosenTarget = false;
    // The local copy before that choice, kept when the chosen download fails.
    QString localUrlBeforeChoice;
    // The visitor whose notice announced the file last (not kept in the settings).
    QString visitorId;
    // The size request runs: automatic downloads asked for meanwhile wait for its end, so
    // that they are bounded by the size told (not kept in the settings).
    bool sizePending = false;
    int downloadsWaiting = 0;
};

// Keeps track of the files that visitors send: learns their sizes, downloads them into the
// application's folder in the download location (or where the operator chooses) and
// remembers every local copy in the settings, so the cache survives restarts. The HTTP work
// is the network service's. Interface thread only.
//
// The cache goes to the settings in batches: a change is written at most saveDelayMs after
// it was made (and when the event loop ends), never once per file notice. What a visitor can
// make the console download by itself (downloadFile, which the chat pane calls for every file
// that arrives) is bounded by DownloadLimits, in files and in the decoded bytes that arrive;
// a refused file is logged, announced by downloadRefused, and can still be saved by the
// operator ("Save file as"). A download that brings no whole file leaves nothing behind and
// is told with downloadFailed.
//
// A file notice is announced at once; the size comes to the entry when the file server tells
// it. A download becomes the local copy by a rename where it lies on the same file system;
// elsewhere it is copied on a worker thread of the helper's own, never on the interface
// thread, and the entry takes the copy once it is whole. A file saved where the operator
// chose is told with fileSaved.
class FilesHelper : public QObject
{
    Q_OBJECT
public:
    explicit FilesHelper(QObject* parent = nullptr);
    ~FilesHelper() override;

    void loadFilesInfo();
    // Writes the cache now (a pending batch included).
    void saveFilesInfo();
    // The cache has changed: written with the next batch.
    void cacheChanged();
    bool isSavePending() const { return saveTimer.isActive(); }
    static constexpr int saveDelayMs = 2000;
    // Entries without a local copy (a notice's size, nothing more) that the settings keep, the
    // newest; every entry with a local copy is kept.
    static constexpr int maxStoredWithoutCopy = 500;

    // Automatic downloads within any window of windowSeconds: at most so many files and bytes
    // (the sizes the file server gave, or the decoded bytes that came when more) from one
    // visitor, and in all. A running download holds all it may bring: the size told, or, when
    // none was told, half of what was left when it started. So downloads side by side never
    // pass the limits together.
    struct DownloadLimits
    {
        int filesPerVisitor = 20;
        qint64 bytesPerVisitor = qint64(200) << 20;
        int filesInAll = 100;
        qint64 bytesInAll = qint64(1) << 30;
        int windowSeconds = 3600;
    };
    // New limits, counted from the call on. A seam for the tests, which set small limits; the
    // console keeps the defaults.
    void setDownloadLimits(const DownloadLimits& limits);
    FileInfo* getFileInfo(QString url);
    QString bytesSizeToString(qint64 size);
    // The entry takes notification over.
    void addToCache(QString url, QString fileName, FileNotification* notification);

    Q_INVOKABLE QString getFileSize(QString inUrl);

    // The name under which a file given by the server is stored: path separators and control
    // characters become "_", invisible controls (direction overrides and marks, line and
    // paragraph separators, zero-width spaces: they would show the name otherwise than it is)
    // are dropped, and a name that would still not name a file of its own ("", ".", "..")
    // becomes "download". Ordinary names are kept as they are.
    static QString safeFileName(const QString& name);
    // The n-th candidate for a file called name (0: the name itself; then photo1.jpg,
    // photo2.jpg, ... and README1 for a name without a dot), shortened where it would pass
    // what a file system takes: the part before the number loses its end, the extension stays.
    static QString candidateName(const QString& name, int n);
    static constexpr int maxNameBytes = 255;
    // The folder that downloads go to unless the operator chose another place.
    static QString downloadFolder();

    // The platform's save dialog by default. A seam for the tests, which answer in its place.
    using SaveDialog = std::function<QString(const QString& caption, const QString& proposedPath)>;
    void setSaveDialog(SaveDialog dialog);

public slots:
    void downloadFile(QString inUrl);
    void saveFileAs(QString inUrl);
    QString getLocalUrl(QString inUrl);
    bool isFileExist(QString inUrl);
    void uploadFile(QString inUrl);
    void cancelFileOperations();

signals:
    void newFileReceived(Visitor* visitor, FileNotification* notification);
    // An automatic download was refused by the limits; message tells the operator (in the
    // interface language) that the file can still be saved from the chat.
    void downloadRefused(QString visitorId, QString message);
    // A download refused for lack of free space: the file's address.
    void storageSpaceError(QString url);
    // A download that brought no whole file, refused ones included: the file's address and a
    // line for the transcript (in the interface language).
    void downloadFailed(QString url, QString message);
    // A file saved where the operator chose ("Save file as") is there: its address and a line
    // for the transcript.
    void fileSaved(QString url, QString message);
    void currentUploadValue(float value);
    void fileUploaded(QString url);
    void fileUploadingError();
    void fileSizeReceived();

private slots:
    void fileNotificationReceived(FileNotification* inNotification);
    void _fileDownloaded(QByteArray inFileData, QString inUrl);
    // A download that the network service wrote to a file of its own.
    void _fileDownloadedTo(QString inPath, QString inUrl);
    void _fileDownloadFailed(QString inUrl, Network::DownloadFailure failure, QString detail,
                             qlonglong received);
    void _fileUploadingError();
    void _fileUploaded(QString inUrl);
    void _fileSizeReceived(QString inUrl, qlonglong inSize);
    void _fileSizeFailed(QString inUrl, QString detail);

private:
    // One automatic download within the window.
    struct AutoDownload
    {
        qint64 startedMs = 0;
        QString visitorId;
        QString url;
        // The size told, then the bytes that came when more.
        qint64 bytes = 0;
        // What the download may bring.
        qint64 bound = 0;
        bool told = false;
        bool done = false;
    };
    // A download of bytes for url has come: its entry (null when none), and where it lands:
    // directory (with its separator), name, and the place "Save file as" chose (or empty).
    FileInfo* arrived(const QString& url, qint64 bytes, QString& directory, QString& name, QString& chosen);
    // source, open for reading, copied on a worker to a free candidate in directory; source goes
    // with the copy. chosen: the place "Save file as" chose, or empty.
    void copyInBackground(const QString& url, const QString& chosen, const QString& directory,
                          const QString& name, QIODevice* source);
    // The download of url is at candidate now, or, with error, could not be put there.
    void stored(const QString& url, const QString& chosen, const QString& candidate, const QString& error);
    // Starts the automatic download of an entry whose size is known (or will not be).
    void startDownload(FileInfo* info, const QString& url);

    Visitor* visitorOf(FileNotification* notification);
    void addEntry(FileInfo* info);
    // After an entry's address changed or an entry went.
    void reindex();
    // Which limit an automatic download of size bytes for visitorId would pass, for the log;
    // empty when it stays within all of them. bound gets the bytes it may bring.
    QString limitReached(const QString& visitorId, qint64 size, qint64& bound);
    // The download of url ended: with bytes decoded bytes when it came. True when it was an
    // automatic one bound to the size the file server told.
    bool autoDownloadEnded(const QString& url, qint64 bytes);
    // The operator is told, the log keeps the detail.
    void reportFailure(FileInfo* info, const QString& url, const QString& message, const QString& detail);

    QList<FileInfo*> cache;
    // The first entry of each address, as getFileInfo finds it.
    QHash<QString, FileInfo*> byUrl;
    SaveDialog saveDialog;
    QTimer saveTimer;
    DownloadLimits limits;
    QList<AutoDownload> autoDownloads;
    QElapsedTimer clock;
    // Copies to another file system run here; stopCopies ends them when the console quits.
    QThreadPool copies;
    std::atomic<bool> stopCopies{false};
    void finishCopies();
};
