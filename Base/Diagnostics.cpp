#include "Base/Diagnostics.h"

#include "Base/AppPaths.h"
#include "Base/WorkerThread.h"

#include <QDateTime>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QByteArray nameOf(int number)
{
    return number > 0 ? "vantorell" + QByteArray::number(number) + ".log"
                      : QByteArrayLiteral("vantorell.log");
}

// The log's folder, opened once: whatever comes to lie at its path later (another folder, a
// link) never takes the log elsewhere. The user's state folder must be the user's own, of mode
// 0700, and no link; -1 when it is not, and nothing is logged.
int openFolder()
{
    const QString folder = AppPaths::logFolder();
    if (folder.isEmpty())
        return ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int fd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat status;
    if (fd >= 0 &&
        (::fstat(fd, &status) != 0 || status.st_uid != ::geteuid() || (status.st_mode & 07777) != 0700)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int folderFd()
{
    static const int fd = openFolder();
    return fd;
}

bool isOwnFile(const struct stat& status)
{
    return S_ISREG(status.st_mode) && status.st_uid == ::geteuid();
}

// Opens the file numbered number (0: the current one) in the log's folder for appending,
// never through a link and never a file of anyone else's: such an entry is removed (the entry,
// not what it names) and the file made anew. Only its owner may read it.
int openOwn(int number, struct stat* opened)
{
    const int folder = folderFd();
    if (folder < 0)
        return -1;
    const QByteArray name = nameOf(number);
    // Non-blocking: a FIFO in its place would hold the logger until someone read it.
    const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::openat(folder, name.constData(), flags, S_IRUSR | S_IWUSR);
    // A link (ELOOP), a FIFO without a reader (ENXIO), a folder or another's file.
    bool foreign = fd < 0 && (errno == ELOOP || errno == ENXIO || errno == EISDIR);
    if (fd >= 0 && (::fstat(fd, opened) != 0 || !isOwnFile(*opened))) {
        ::close(fd);
        fd = -1;
        foreign = true;
    }
    if (foreign) {
        ::unlinkat(folder, name.constData(), 0);
        fd = ::openat(folder, name.constData(), flags | O_EXCL, S_IRUSR | S_IWUSR);
        if (fd >= 0 && (::fstat(fd, opened) != 0 || !isOwnFile(*opened))) {
            ::close(fd);
            fd = -1;
        }
    }
    if (fd >= 0 && (opened->st_mode & 077) != 0)
        ::fchmod(fd, opened->st_mode & 0700); // a file of an earlier run, readable by others
    return fd;
}

// Brings a numbered file of an earlier run to the owner's mode: the entry itself, never what
// a link there names, and only the user's own file.
void keepOwnerOnly(int number)
{
    const int folder = folderFd();
    const QByteArray name = nameOf(number);
    struct stat status;
    if (::fstatat(folder, name.constData(), &status, AT_SYMLINK_NOFOLLOW) == 0 && isOwnFile(status) &&
        (status.st_mode & 077) != 0)
        ::fchmodat(folder, name.constData(), status.st_mode & 0700, AT_SYMLINK_NOFOLLOW);
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        left -= n;
    }
    return true;
}
} // namespace

Diagnostics::Diagnostics(QObject* parent) : QObject(parent)
{
    if (!reopen())
        return;
    if (::ftruncate(file, 0) == 0)
        writeAll(file, QStringLiteral("Starting logging %1\n\n")
                           .arg(QDateTime::currentDateTime().toString(Qt::TextDate))
                           .toUtf8());
}

Diagnostics::~Diagnostics()
{
    if (file >= 0)
        ::close(file);
}

Diagnostics* Diagnostics::instance()
{
    // A function-local static: two threads logging first at once still make one logger.
    static Diagnostics* const logger = [] {
        auto* d = new Diagnostics(nullptr);
        // Joined after every other worker, since they all write here.
        WorkerThread::start(QStringLiteral("Diagnostics"), d, WorkerThread::AfterAllOthers);
        return d;
    }();
    return logger;
}

QString Diagnostics::shortened(const QString& text)
{
    if (text.size() <= maxEntryLength)
        return text;
    int cut = maxEntryLength;
    // Never half a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral(" ... [%1 characters in all]").arg(text.size());
}

void Diagnostics::Log(QString text)
{
    QMetaObject::invokeMethod(instance(), "write", Qt::QueuedConnection, Q_ARG(QString, shortened(text)));
}

void Diagnostics::rotateLogs()
{
    const int folder = folderFd();
    if (folder < 0)
        return;
    ::unlinkat(folder, nameOf(9).constData(), 0);
    for (int n = 8; n >= 1; --n) {
        if (::renameat(folder, nameOf(n).constData(), folder, nameOf(n + 1).constData()) == 0)
            keepOwnerOnly(n + 1); // one an earlier run left readable by all
    }
    if (::renameat(folder, nameOf(0).constData(), folder, nameOf(1).constData()) == 0)
        keepOwnerOnly(1);
}

bool Diagnostics::reopen()
{
    if (file >= 0)
        ::close(file);
    struct stat opened;
    file = openOwn(0, &opened);
    if (file < 0)
        return false;
    fileDevice = opened.st_dev;
    fileInode = opened.st_ino;
    return true;
}

bool Diagnostics::isCurrent() const
{
    // The file still lies at its name: not removed, renamed away or replaced meanwhile.
    struct stat named;
    return file >= 0 && ::fstatat(folderFd(), nameOf(0).constData(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           named.st_dev == fileDevice && named.st_ino == fileInode;
}

void Diagnostics::write(QString value)
{
    if (!isCurrent() && !reopen())
        return; // lost; the next entry tries again
    struct stat status;
    if (::fstat(file, &status) == 0 && status.st_size > maxFileSize) {
        rotateLogs();
        if (!reopen())
            return;
    }
    QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
    line += '\t';
    line += value.toUtf8();
    line += '\n';
    writeAll(file, line);
}
