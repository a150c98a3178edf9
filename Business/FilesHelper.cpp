#include "Business/FilesHelper.h"

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/LogCategories.h"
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
#include <QStorageInfo>
#include <QUrl>

#include <cerrno>
#include <memory>
#include <unistd.h>

namespace {
// The platform's download folder, which the folder setting defaults to.
QString standardDownloads()
{
    return Settings::downloadsFolder.defaultValue();
}

// The free bytes of the volume that holds path; a folder still to be made counts as the
// volume of its nearest existing parent.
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

// Characters that draw nothing of their own but change how the rest is shown: the line and
// paragraph separators (a name shown on two lines) and the format controls (direction
// overrides and marks, zero-width spaces, the byte-order mark, invisible operators, tags).
// In a file name they only serve to disguise it. The two joiners stay: Persian and Indic
// names, and emoji sequences, need them.
bool isInvisibleControl(uint code)
{
    if (code == 0x200c || code == 0x200d)
        return false;
    switch (QChar::category(code)) {
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
    case QChar::Other_Format:
        return true;
    default:
        return false;
    }
}

// The longest start of text whose UTF-8 form has at most maxBytes, ending between two
// characters (never inside a surrogate pair).
QString leadingBytes(const QString& text, int maxBytes)
{
    int bytes = 0;
    int i = 0;
    while (i < text.size()) {
        const bool pair =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(text.at(i), text.at(i + 1)) : text.at(i).unicode();
        const int size = code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
        if (bytes + size > maxBytes)
            break;
        bytes += size;
        i += pair ? 2 : 1;
    }
    return text.left(i);
}

int utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

// The longest extension kept whole when a name must be shortened; a longer one is no
// extension a program would know and is shortened too.
constexpr int maxExtensionBytes = 64;

// The first candidate from n on that nothing occupies, opened for writing without following
// a symbolic link: a link planted under the name counts as taken, so the data is never
// written through it. path gets the candidate; false when no candidate could be opened.
bool openFreeCandidate(const QString& directory, const QString& name, QFile& file, QString& path)
{
    for (int n = 0; n < 10000; ++n) {
        path = directory + FilesHelper::candidateName(name, n);
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink())
            continue;
        file.setFileName(path);
        // Creates the file only where nothing is, links included (O_CREAT | O_EXCL).
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return true;
        const QFileInfo after(path);
        if (!after.exists() && !after.isSymLink())
            return false; // not a clash: the place cannot be written at all
    }
    return false;
}

// The service's file becomes the first free candidate without a byte copied: a hard link
// made where nothing is (never over a file or a link planted under the name), then its old
// name removed. False when the place is on another file system or takes no links.
bool moveToFreeCandidate(const QString& source, const QString& directory, const QString& name, QString& path)
{
    const QByteArray from = QFile::encodeName(source);
    for (int n = 0; n < 10000; ++n) {
        path = directory + FilesHelper::candidateName(name, n);
        if (::link(from.constData(), QFile::encodeName(path).constData()) == 0) {
            ::unlink(from.constData());
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

// Copies what from holds to to, in pieces (a file may be of any size), until its end or
// until stop is set; closes to, and removes it when it is not whole (a part of a file is no
// copy of it). What went wrong, or empty.
QString copyWhole(QIODevice& from, QFile& to, const std::atomic<bool>* stop)
{
    QByteArray piece(1 << 20, Qt::Uninitialized);
    QString error;
    for (;;) {
        if (stop && stop->load()) {
            error = QStringLiteral("the console quit");
            break;
        }
        const qint64 got = from.read(piece.data(), piece.size());
        if (got < 0) {
            error = QStringLiteral("the download could not be read: ") + from.errorString();
            break;
        }
        if (got == 0)
            break;
        if (to.write(piece.constData(), got) != got) {
            error = to.errorString();
            break;
        }
    }
    // The last pieces reach the disk only here: a full disk may show only now.
    if (!to.flush() && error.isEmpty())
        error = to.errorString();
    to.close();
    if (error.isEmpty() && to.error() != QFileDevice::NoError)
        error = to.errorString();
    if (!error.isEmpty())
        to.remove();
    return error;
}
} // namespace

FilesHelper::FilesHelper(QObject* parent) : QObject(parent)
{
    clock.start();
    // Copies hold the disk more than the processor.
    copies.setMaxThreadCount(2);
    saveTimer.setSingleShot(true);
    saveTimer.setInterval(saveDelayMs);
    connect(&saveTimer, &QTimer::timeout, this, &FilesHelper::saveFilesInfo);
    // The last batch before the event loop ends (a pass of the start-up loop, or the program).
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, [this] {
            if (isSavePending())
                saveFilesInfo();
        });
    // A copy running when the console quits stops and leaves no part behind.
    if (QCoreApplication::instance())
        connect(QCoreApplication::instance(), &QObject::destroyed, this, [this] { finishCopies(); });

    Network* network = Core::network();
    connect(network, &Network::fileNotificationReceived, this, &FilesHelper::fileNotificationReceived);
    connect(network, &Network::fileDownloaded, this, &FilesHelper::_fileDownloaded);
    connect(network, &Network::fileDownloadedTo, this, &FilesHelper::_fileDownloadedTo);
    connect(network, &Network::fileDownloadFailed, this, &FilesHelper::_fileDownloadFailed);
    connect(network, &Network::currentUploadValue, this, &FilesHelper::currentUploadValue);
    connect(network, &Network::fileUploadingError, this, &FilesHelper::_fileUploadingError);
    connect(network, &Network::fileUploaded, this, &FilesHelper::_fileUploaded);
    connect(network, &Network::remoteFileSize, this, &FilesHelper::_fileSizeReceived);
    connect(network, &Network::remoteFileSizeFailed, this, &FilesHelper::_fileSizeFailed);
    loadFilesInfo();
}

void FilesHelper::finishCopies()
{
    stopCopies = true;
    copies.waitForDone();
}

FilesHelper::~FilesHelper()
{
    // Their results would come to a helper that is gone.
    finishCopies();
    // Not once the program is ending past its application object, while the settings
    // store's own parts may be going too; the console has written the cache by then.
    if (isSavePending() && QCoreApplication::instance())
        saveFilesInfo();
    qDeleteAll(cache);
}

void FilesHelper::addEntry(FileInfo* info)
{
    cache.append(info);
    if (!byUrl.contains(info->networkUrl))
        byUrl.insert(info->networkUrl, info);
}

void FilesHelper::reindex()
{
    byUrl.clear();
    for (FileInfo* info : qAsConst(cache)) {
        if (!byUrl.contains(info->networkUrl))
            byUrl.insert(info->networkUrl, info);
    }
}

void FilesHelper::setDownloadLimits(const DownloadLimits& given)
{
    limits = given;
    autoDownloads.clear();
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
    QString result;
    result.reserve(name.size());
    for (int i = 0; i < name.size(); ++i) {
        const QChar c = name.at(i);
        const bool pair = c.isHighSurrogate() && i + 1 < name.size() && name.at(i + 1).isLowSurrogate();
        const uint code = pair ? QChar::surrogateToUcs4(c, name.at(i + 1)) : c.unicode();
        if (isInvisibleControl(code)) {
            i += pair ? 1 : 0;
            continue;
        }
        if (code == '/' || code == '\\' || code < 0x20 || code == 0x7f || (code >= 0x80 && code < 0xa0)) {
            result.append(QLatin1Char('_'));
        } else {
            result.append(c);
            if (pair)
                result.append(name.at(++i));
        }
    }
    if (result.isEmpty() || result == QLatin1String(".") || result == QLatin1String(".."))
        return QStringLiteral("download");
    return result;
}

QString FilesHelper::candidateName(const QString& name, int n)
{
    const QStringList parts = name.split(QLatin1Char('.'));
    const QString number = n > 0 ? QString::number(n) : QString();
    QString stem;
    QString extension; // with its dot
    if (parts.size() < 2) {
        stem = name;
    } else {
        // Numbered names keep only the last two parts (a.b.c gives b1.c).
        stem = n > 0 ? parts.at(parts.size() - 2) : name.left(name.size() - parts.last().size() - 1);
        extension = QLatin1Char('.') + parts.last();
    }
    if (utf8Size(stem) + utf8Size(number) + utf8Size(extension) <= maxNameBytes)
        return stem + number + extension;
    if (utf8Size(extension) > maxExtensionBytes + 1)
        extension = leadingBytes(extension, maxExtensionBytes + 1);
    return leadingBytes(stem, maxNameBytes - utf8Size(number) - utf8Size(extension)) + number + extension;
}

void FilesHelper::loadFilesInfo()
{
    if (!Settings::filesCache.isSet())
        return;
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const QJsonDocument document = QJsonDocument::fromBinaryData(Settings::filesCache.value());
    QT_WARNING_POP
    const QJsonArray entries = document.array(); // empty when the value was no valid document
    for (const QJsonValue& value : entries) {
        const QJsonObject object = value.toObject();
        auto* info = new FileInfo;
        info->fileName = object.value(QStringLiteral("fileName")).toString();
        info->fileSize = qint64(object.value(QStringLiteral("fileSize")).toDouble());
        info->localUrl = object.value(QStringLiteral("localUrl")).toString();
        info->networkUrl = object.value(QStringLiteral("networkUrl")).toString();
        addEntry(info);
    }
}

void FilesHelper::cacheChanged()
{
    // Not restarted by later changes: a steady stream of notices still gets written.
    if (!saveTimer.isActive())
        saveTimer.start();
}

void FilesHelper::saveFilesInfo()
{
    saveTimer.stop();
    // Entries without a local copy only save a size request after a restart: the oldest of
    // them stay out, so that a flood of file links cannot grow the settings without end.
    int withoutCopy = 0;
    for (const FileInfo* info : qAsConst(cache))
        withoutCopy += info->localUrl.isEmpty();
    int skipped = qMax(0, withoutCopy - maxStoredWithoutCopy);

    QJsonArray entries;
    for (const FileInfo* info : qAsConst(cache)) {
        if (skipped > 0 && info->localUrl.isEmpty()) {
            --skipped;
            continue;
        }
        QJsonObject object;
        object.insert(QStringLiteral("fileName"), info->fileName);
        object.insert(QStringLiteral("fileSize"), double(info->fileSize));
        object.insert(QStringLiteral("localUrl"), info->localUrl);
        object.insert(QStringLiteral("networkUrl"), info->networkUrl);
        entries.append(object);
    }
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    Settings::filesCache.setValue(QJsonDocument(entries).toBinaryData());
    QT_WARNING_POP
}

FileInfo* FilesHelper::getFileInfo(QString url)
{
    return byUrl.value(url, nullptr);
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
    addEntry(info);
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
        info->visitorId = n->vid;
        emit newFileReceived(visitorOf(n), n);
        return;
    }
    // The size answer comes after the network service has released n.
    addToCache(n->url, n->fileName, copyNotification(n));
    FileInfo* info = getFileInfo(n->url);
    info->visitorId = n->vid;
    info->sizePending = true;
    emit Core::network()->getRemoteFileSize(n->url);
    // At once: the file's line never waits for a file server, which may never answer.
    emit newFileReceived(visitorOf(info->notification), info->notification);
}

void FilesHelper::_fileSizeReceived(QString inUrl, qlonglong inSize)
{
    FileInfo* info = getFileInfo(inUrl);
    if (!info || !info->notification)
        return;
    info->fileSize = inSize;
    info->notification->fileSize = bytesSizeToString(inSize);
    cacheChanged();
    if (info->sizePending) {
        info->sizePending = false;
        for (int waiting = std::exchange(info->downloadsWaiting, 0); waiting > 0; --waiting)
            startDownload(info, inUrl);
    }
}

void FilesHelper::_fileSizeFailed(QString inUrl, QString detail)
{
    FileInfo* info = getFileInfo(inUrl);
    if (!info || !info->sizePending)
        return;
    Log::info(QStringLiteral("The size of ") + inUrl + QStringLiteral(" is not known: ") + detail);
    // Downloaded as a file whose size was not told.
    info->sizePending = false;
    for (int waiting = std::exchange(info->downloadsWaiting, 0); waiting > 0; --waiting)
        startDownload(info, inUrl);
}

QString FilesHelper::limitReached(const QString& visitorId, qint64 size, qint64& bound)
{
    const qint64 now = clock.elapsed();
    const qint64 window = qint64(limits.windowSeconds) * 1000;
    while (!autoDownloads.isEmpty() && now - autoDownloads.first().startedMs >= window)
        autoDownloads.removeFirst();

    int visitorFiles = 0;
    qint64 visitorBytes = 0;
    qint64 allBytes = 0;
    for (const AutoDownload& d : qAsConst(autoDownloads)) {
        // One still running holds all it may bring, whatever it brings in the end.
        const qint64 taken = d.done ? d.bytes : d.bound;
        allBytes += taken;
        if (d.visitorId == visitorId) {
            ++visitorFiles;
            visitorBytes += taken;
        }
    }
    // A told size may bring that much (the size request asks for the file itself, not an
    // encoded form of it; a file past it is not the file told); one not told may bring half of
    // what is left, so that the next one still finds room.
    const qint64 left =
        qMax<qint64>(0, qMin(limits.bytesPerVisitor - visitorBytes, limits.bytesInAll - allBytes));
    bound = size > 0 ? qMin(size, left) : (left + 1) / 2;
    const QString within = QStringLiteral(" within %1 s").arg(limits.windowSeconds);
    if (visitorFiles + 1 > limits.filesPerVisitor)
        return QStringLiteral("more than %1 files from the visitor").arg(limits.filesPerVisitor) + within;
    // A size not told passes while anything is left.
    if (visitorBytes + qMax<qint64>(size, 1) > limits.bytesPerVisitor)
        return QStringLiteral("more than %1 bytes from the visitor").arg(limits.bytesPerVisitor) + within;
    if (autoDownloads.size() + 1 > limits.filesInAll)
        return QStringLiteral("more than %1 files in all").arg(limits.filesInAll) + within;
    if (allBytes + qMax<qint64>(size, 1) > limits.bytesInAll)
        return QStringLiteral("more than %1 bytes in all").arg(limits.bytesInAll) + within;
    return QString();
}

void FilesHelper::downloadFile(QString inUrl)
{
    FileInfo* info = getFileInfo(inUrl);
    if (info && info->sizePending) {
        // Bounded by the size once it is told, or by what is left once it will not be.
        ++info->downloadsWaiting;
        return;
    }
    if (info) {
        startDownload(info, inUrl);
        return;
    }
    addToCache(inUrl, lastPathPart(inUrl), nullptr);
    info = getFileInfo(inUrl);
    startDownload(info, inUrl);
}

void FilesHelper::startDownload(FileInfo* info, const QString& inUrl)
{
    if (freeBytes(standardDownloads()) < info->fileSize + 4096) {
        emit storageSpaceError(inUrl);
        return;
    }
    qint64 bound = 0;
    const QString reason = limitReached(info->visitorId, info->fileSize, bound);
    if (!reason.isEmpty()) {
        Log::warning(QStringLiteral("Automatic download of ") + info->fileName + QStringLiteral(" (") +
                     inUrl + QStringLiteral(") from visitor ") + info->visitorId +
                     QStringLiteral(" refused: ") + reason);
        const QString message = tr("The file %1 was not downloaded automatically: too many "
                                   "files or too much data in a short time. Click the file "
                                   "to save it.")
                                    .arg(safeFileName(info->fileName));
        emit downloadRefused(info->visitorId, message);
        emit downloadFailed(inUrl, message);
        return;
    }
    AutoDownload started;
    started.startedMs = clock.elapsed();
    started.visitorId = info->visitorId;
    started.url = inUrl;
    started.bytes = qMax<qint64>(0, info->fileSize);
    started.bound = bound;
    started.told = info->fileSize > 0;
    autoDownloads.append(started);
    emit Core::network()->downloadFile(inUrl, bound);
}

bool FilesHelper::autoDownloadEnded(const QString& url, qint64 bytes)
{
    // An automatic download counts with the bytes that came, when the size was not told or
    // was told too small.
    for (AutoDownload& d : autoDownloads) {
        if (!d.done && d.url == url) {
            d.bytes = qMax(d.bytes, bytes);
            d.done = true;
            return d.told;
        }
    }
    return false;
}

void FilesHelper::reportFailure(FileInfo* info, const QString& url, const QString& message,
                                const QString& detail)
{
    Log::warning(QStringLiteral("Download of ") + url + QStringLiteral(" failed: ") + detail);
    // A place chosen for this download names no copy: the one before, if any, still counts.
    if (info && info->chosenTarget) {
        info->chosenTarget = false;
        info->localUrl = info->localUrlBeforeChoice;
    }
    emit downloadFailed(url, message);
}

void FilesHelper::_fileDownloadFailed(QString inUrl, Network::DownloadFailure failure, QString detail,
                                      qlonglong received)
{
    const bool told = autoDownloadEnded(inUrl, received);
    FileInfo* info = getFileInfo(inUrl);
    if (!info)
        return;
    const QString name = safeFileName(info->fileName);
    QString message;
    switch (failure) {
    case Network::HttpStatus:
        message = tr("The file %1 could not be downloaded: the file server did not give it.").arg(name);
        break;
    case Network::RedirectRefused:
        message = tr("The file %1 could not be downloaded: the file server sent it on to an address "
                     "that is not safe.")
                      .arg(name);
        break;
    case Network::TooLarge:
        message = told ? tr("The file %1 was not downloaded automatically: it is larger than the file "
                            "server said. Click the file to save it.")
                             .arg(name)
                       : tr("The file %1 was not downloaded automatically: it brought more data than a "
                            "visitor may send in a short time. Click the file to save it.")
                             .arg(name);
        break;
    case Network::Stalled:
        message = tr("The file %1 could not be downloaded: the file server was too slow.").arg(name);
        break;
    case Network::NotWritten:
        message = tr("The file %1 could not be downloaded: it could not be written.").arg(name);
        break;
    case Network::NetworkError:
    default:
        message = tr("The file %1 could not be downloaded: the file server could not be reached.").arg(name);
        break;
    }
    reportFailure(info, inUrl, message, detail);
}

FileInfo* FilesHelper::arrived(const QString& url, qint64 bytes, QString& directory, QString& name,
                               QString& chosen)
{
    autoDownloadEnded(url, bytes);
    FileInfo* info = getFileInfo(url);
    if (!info)
        return nullptr;
    chosen = info->chosenTarget ? info->localUrl : QString();
    if (info->chosenTarget) {
        const QFileInfo chosen(info->localUrl);
        directory = chosen.path() + QDir::separator();
        name = chosen.fileName();
        return info;
    }
    // Also when an earlier copy exists: a new copy is numbered from the file's own name,
    // never from the name the earlier copy got.
    directory = downloadFolder();
    QDir().mkpath(directory);
    // The name comes from the server: it must name a file inside the folder.
    name = safeFileName(info->fileName);
    return info;
}

void FilesHelper::_fileDownloaded(QByteArray inFileData, QString inUrl)
{
    QString directory;
    QString name;
    QString chosen;
    if (!arrived(inUrl, inFileData.size(), directory, name, chosen))
        return;
    // Held whole in memory already, as the design's signal brings it: written at once. The
    // service itself hands every download over as a file.
    QFile file;
    QString candidate;
    if (!openFreeCandidate(directory, name, file, candidate)) {
        stored(inUrl, chosen, candidate,
               QStringLiteral("cannot write to ") + candidate + QStringLiteral(": ") + file.errorString());
        return;
    }
    QBuffer content(&inFileData);
    content.open(QIODevice::ReadOnly);
    const QString error = copyWhole(content, file, nullptr);
    stored(inUrl, chosen, candidate,
           error.isEmpty()
               ? QString()
               : QStringLiteral("not written whole to ") + candidate + QStringLiteral(": ") + error);
}

void FilesHelper::_fileDownloadedTo(QString inPath, QString inUrl)
{
    QString directory;
    QString name;
    QString chosen;
    if (!arrived(inUrl, QFileInfo(inPath).size(), directory, name, chosen))
        return;
    QString candidate;
    // On the same file system the file only changes its name, at once.
    if (moveToFreeCandidate(inPath, directory, name, candidate)) {
        stored(inUrl, chosen, candidate, QString());
        return;
    }
    // Elsewhere it is copied, never on this thread. Held open, so that the service's removal
    // of its file once the receivers have run leaves the copy's source whole.
    auto* source = new QFile(inPath);
    if (!source->open(QIODevice::ReadOnly)) {
        const QString error = source->errorString();
        delete source;
        stored(inUrl, chosen, directory + name, QStringLiteral("the download could not be read: ") + error);
        return;
    }
    copyInBackground(inUrl, chosen, directory, name, source);
}

void FilesHelper::copyInBackground(const QString& url, const QString& chosen, const QString& directory,
                                   const QString& name, QIODevice* source)
{
    std::shared_ptr<QIODevice> from(source);
    auto to = std::make_shared<QFile>();
    QString candidate;
    // The name is taken here, so that copies side by side never take the same one.
    if (!openFreeCandidate(directory, name, *to, candidate)) {
        stored(url, chosen, candidate,
               QStringLiteral("cannot write to ") + candidate + QStringLiteral(": ") + to->errorString());
        return;
    }
    copies.start([this, from, to, url, chosen, candidate] {
        const QString error = copyWhole(*from, *to, &stopCopies);
        from->close();
        const QString detail = error.isEmpty() ? QString()
                                               : QStringLiteral("not written whole to ") + candidate +
                                                     QStringLiteral(": ") + error;
        // Dropped with the helper when it has gone meanwhile (it waits for its copies).
        QMetaObject::invokeMethod(
            this, [this, url, chosen, candidate, detail] { stored(url, chosen, candidate, detail); },
            Qt::QueuedConnection);
    });
}

void FilesHelper::stored(const QString& url, const QString& chosen, const QString& candidate,
                         const QString& error)
{
    FileInfo* info = getFileInfo(url);
    if (!info)
        return;
    // The place chosen for this download, unless the operator has chosen another meanwhile.
    const bool choice = !chosen.isEmpty() && info->chosenTarget && info->localUrl == chosen;
    const QString name = safeFileName(info->fileName);
    if (!error.isEmpty()) {
        reportFailure(choice ? info : nullptr, url,
                      tr("The file %1 could not be saved to %2.").arg(name, candidate), error);
        return;
    }
    if (choice)
        info->chosenTarget = false;
    info->localUrl = candidate;
    cacheChanged();
    if (!chosen.isEmpty())
        emit fileSaved(url, tr("The file %1 was saved to %2.").arg(name, candidate));
}

void FilesHelper::saveFileAs(QString inUrl)
{
    // Made when first needed, so that the dialog opens in it: a fresh home lacks the
    // platform's download folder.
    const QString folder =
        Settings::downloadsFolder.isSet() ? Settings::downloadsFolder.value() : standardDownloads();
    QDir().mkpath(folder);

    FileInfo* info = getFileInfo(inUrl);
    if (!info)
        return;

    const QString caption = tr("Save file as");
    const QString proposed = folder + QDir::separator() + candidateName(safeFileName(info->fileName), 0);
    const QString path = saveDialog ? saveDialog(caption, proposed)
                                    : QFileDialog::getSaveFileName(nullptr, caption, proposed, QString());
    if (path.isEmpty())
        return;
    qCDebug(lcCore) << "****************";
    qCDebug(lcCore).noquote() << path;
    qCDebug(lcCore) << "****************";
    if (!info->chosenTarget)
        info->localUrlBeforeChoice = info->localUrl;
    info->localUrl = path;
    info->chosenTarget = true;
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
    addEntry(info);
    emit Core::network()->uploadFile(path);
}

void FilesHelper::_fileUploaded(QString inUrl)
{
    for (FileInfo* info : qAsConst(cache)) {
        if (!info->uploading)
            continue;
        info->networkUrl = inUrl;
        info->uploading = false;
        reindex();
        emit fileUploaded(inUrl);
        cacheChanged();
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
        reindex();
        emit fileUploadingError();
    }
    if (removed)
        cacheChanged();
}

void FilesHelper::cancelFileOperations()
{
    // A size request goes too, silently: the downloads waiting for it go with it.
    for (FileInfo* info : qAsConst(cache)) {
        info->sizePending = false;
        info->downloadsWaiting = 0;
    }
    emit Core::network()->cancelFileOperations();
}
