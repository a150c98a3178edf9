#include "Business/FilesHelper.h"

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/NotificationCopy.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QUrl>

namespace {
const QString cacheKey = QStringLiteral("filesCache");

QString standardDownloads()
{
    return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
}

// The free bytes of the volume that holds path; a folder not made yet counts as the volume
// of its nearest existing parent.
qint64 freeBytes(const QString& path)
{
    QDir dir(path);
    while (!dir.exists() && !dir.isRoot()) {
        if (!dir.cdUp())
            break;
    }
    const QStorageInfo storage(dir.absolutePath());
    return storage.isValid() ? storage.bytesAvailable() : -1;
}

QString lastPathPart(const QString& url)
{
    return url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
}
} // namespace

FilesHelper::FilesHelper(QObject* parent) : QObject(parent)
{
    Network* network = Core::network();
    connect(network, &Network::fileNotificationReceived, this, &FilesHelper::fileNotificationReceived);
    connect(network, &Network::fileDownloaded, this, &FilesHelper::_fileDownloaded);
    connect(network, &Network::fileDownloadedTo, this, &FilesHelper::_fileDownloadedTo);
    connect(network, &Network::currentUploadValue, this, &FilesHelper::currentUploadValue);
    connect(network, &Network::fileUploadingError, this, &FilesHelper::_fileUploadingError);
    connect(network, &Network::fileUploaded, this, &FilesHelper::_fileUploaded);
    connect(network, &Network::remoteFileSize, this, &FilesHelper::_fileSizeReceived);
    loadFilesInfo();
}

FilesHelper::~FilesHelper()
{
    qDeleteAll(cache);
}

void FilesHelper::setSaveDialog(SaveDialog dialog)
{
    saveDialog = std::move(dialog);
}

QString FilesHelper::downloadFolder()
{
    return standardDownloads() + QDir::separator() + QCoreApplication::applicationName() + QDir::separator();
}

QString FilesHelper::safeFileName(const QString& name)
{
    QString result = name;
    for (QChar& c : result) {
        const ushort u = c.unicode();
        if (u == '/' || u == '\\' || u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0))
            c = QLatin1Char('_');
    }
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return QStringLiteral("download");
    return result;
}

void FilesHelper::loadFilesInfo()
{
    QSettings settings;
    if (!settings.contains(cacheKey))
        return;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(settings.value(cacheKey).toByteArray());
    QT_WARNING_POP
    const QJsonArray entries = document.array(); // empty when the value was no valid document
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        auto* info = new FileInfo;
        info->fileName = object.value(QStringLiteral("fileName")).toString();
        info->fileSize = qint64(object.value(QStringLiteral("fileSize")).toDouble());
        info->localUrl = object.value(QStringLiteral("localUrl")).toString();
        info->networkUrl = object.value(QStringLiteral("networkUrl")).toString();
        cache.append(info);
    }
}

void FilesHelper::saveFilesInfo()
{
    QJsonArray entries;
    for (const FileInfo* info : qAsConst(cache)) {
        QJsonObject object;
        object.insert(QStringLiteral("fileName"), info->fileName);
        object.insert(QStringLiteral("fileSize"), double(info->fileSize));
        object.insert(QStringLiteral("localUrl"), info->localUrl);
        object.insert(QStringLiteral("networkUrl"), info->networkUrl);
        entries.append(object);
    }
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    QSettings().setValue(cacheKey, QJsonDocument(entries).toBinaryData());
    QT_WARNING_POP
}

FileInfo* FilesHelper::getFileInfo(QString url)
{
    for (FileInfo* info : qAsConst(cache))
        if (info->networkUrl == url)
            return info;
    return nullptr;
}

QString FilesHelper::bytesSizeToString(qint64 size)
{
    const QString units[] = {tr("bytes"), tr("KB"), tr("MB"), tr("GB"), tr("TB")};
    double value = double(size);
    int unit = 0;
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    return QStringLiteral(" (") + QString::number(qRound64(value)) + QLatin1Char(' ') + units[unit] +
           QLatin1Char(')');
}

void FilesHelper::addToCache(QString url, QString fileName, FileNotification* notification)
{
    auto* info = new FileInfo;
    info->notification = notification;
    info->networkUrl = url;
    info->fileName = fileName;
    cache.append(info);
}

Visitor* FilesHelper::visitorOf(FileNotification* notification)
{
    return Core::visitors()->visitorById(notification->vid, false);
}

void FilesHelper::fileNotificationReceived(FileNotification* n)
{
    if (!n)
        return;
    if (FileInfo* info = getFileInfo(n->url)) {
        n->fileSize = bytesSizeToString(info->fileSize);
        emit newFileReceived(visitorOf(n), n);
        return;
    }
    // The size answer comes after the network service has released n.
    addToCache(n->url, n->fileName, copyNotification(n));
    emit Core::network()->getRemoteFileSize(n->url);
}

void FilesHelper::_fileSizeReceived(QString inUrl, qlonglong inSize)
{
    FileInfo* info = getFileInfo(inUrl);
    if (!info || !info->notification)
        return;
    info->fileSize = inSize;
    info->notification->fileSize = bytesSizeToString(inSize);
    emit newFileReceived(visitorOf(info->notification), info->notification);
    saveFilesInfo();
}

void FilesHelper::downloadFile(QString inUrl)
{
    if (FileInfo* info = getFileInfo(inUrl)) {
        if (freeBytes(standardDownloads()) < info->fileSize + 4096) {
            emit storageSpaceError();
            return;
        }
    } else {
        addToCache(inUrl, lastPathPart(inUrl), nullptr);
    }
    emit Core::network()->downloadFile(inUrl);
}

void FilesHelper::_fileDownloaded(QByteArray inFileData, QString inUrl)
{
    QBuffer content(&inFileData);
    content.open(QIODevice::ReadOnly);
    storeDownload(inUrl, &content);
}

void FilesHelper::_fileDownloadedTo(QString inPath, QString inUrl)
{
    QFile content(inPath);
    if (content.open(QIODevice::ReadOnly))
        storeDownload(inUrl, &content);
}

void FilesHelper::storeDownload(const QString& inUrl, QIODevice* content)
{
    FileInfo* info = getFileInfo(inUrl);
    if (!info)
        return;

    QString directory;
    QString name;
    if (info->localUrl.isEmpty()) {
        directory = downloadFolder();
        QDir().mkpath(directory);
        // The name comes from the server: it must name a file inside the folder.
        name = safeFileName(info->fileName);
    } else {
        const QFileInfo chosen(info->localUrl);
        directory = chosen.path() + QDir::separator();
        name = chosen.fileName();
    }

    QString candidate = directory + name;
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        const QStringList parts = name.split(QLatin1Char('.'));
        if (parts.size() < 2)
            candidate = directory + name + QString::number(n);
        else
            candidate =
                directory + parts.at(parts.size() - 2) + QString::number(n) + QLatin1Char('.') + parts.last();
    }

    QFile file(candidate);
    if (file.open(QIODevice::WriteOnly)) {
        // In pieces: a download may be of any size.
        while (!content->atEnd()) {
            const QByteArray piece = content->read(1 << 20);
            if (piece.isEmpty() || file.write(piece) != piece.size())
                break;
        }
        file.close();
    }
    info->localUrl = candidate;
    saveFilesInfo();
}

void FilesHelper::saveFileAs(QString inUrl)
{
    QString folder;
    QSettings settings;
    if (settings.contains(QStringLiteral("downloadsFolder"))) {
        folder = settings.value(QStringLiteral("downloadsFolder")).toString();
        QDir().mkpath(folder);
    } else {
        folder = standardDownloads();
    }

    FileInfo* info = getFileInfo(inUrl);
    if (!info)
        return;

    const QString caption = tr("Save file as");
    const QString proposed = folder + QDir::separator() + safeFileName(info->fileName);
    const QString path = saveDialog ? saveDialog(caption, proposed)
                                    : QFileDialog::getSaveFileName(nullptr, caption, proposed, QString());
    if (path.isEmpty())
        return;
    qDebug() << "****************";
    qDebug().noquote() << path;
    qDebug() << "****************";
    info->localUrl = path;
    emit Core::network()->downloadFile(inUrl);
}

QString FilesHelper::getLocalUrl(QString inUrl)
{
    const FileInfo* info = getFileInfo(inUrl);
    return info ? info->localUrl : QString();
}

bool FilesHelper::isFileExist(QString inUrl)
{
    const FileInfo* info = getFileInfo(inUrl);
    return info && !info->localUrl.isEmpty() && QFileInfo::exists(info->localUrl);
}

QString FilesHelper::getFileSize(QString inUrl)
{
    const FileInfo* info = getFileInfo(inUrl);
    return info ? bytesSizeToString(info->fileSize) : QString();
}

void FilesHelper::uploadFile(QString inUrl)
{
    QString path = QUrl(inUrl).toLocalFile();
    if (path.isEmpty())
        path = inUrl;
    auto* info = new FileInfo;
    info->uploading = true;
    info->fileName = lastPathPart(path);
    info->fileSize = QFileInfo(path).size();
    info->networkUrl = path;
    cache.append(info);
    emit Core::network()->uploadFile(path);
}

void FilesHelper::_fileUploaded(QString inUrl)
{
    for (FileInfo* info : qAsConst(cache)) {
        if (!info->uploading)
            continue;
        info->networkUrl = inUrl;
        info->uploading = false;
        emit fileUploaded(inUrl);
        saveFilesInfo();
    }
}

void FilesHelper::_fileUploadingError()
{
    bool removed = false;
    for (int i = cache.size() - 1; i >= 0; --i) {
        if (!cache.at(i)->uploading)
            continue;
        delete cache.takeAt(i);
        removed = true;
        emit fileUploadingError();
    }
    if (removed)
        saveFilesInfo();
}

void FilesHelper::cancelFileOperations()
{
    emit Core::network()->cancelFileOperations();
}
