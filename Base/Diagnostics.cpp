#include "Base/Diagnostics.h"

#include "Base/AppPaths.h"
#include "Base/LogLocation.h"
#include "Base/WorkerThread.h"

#include <QDateTime>
#include <QFile>
#include <QTimer>

#include <mutex>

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

// The budget of each kind: a bucket that fills at the kind's rate up to burstSeconds of it.
struct Budget
{
    double entries = Diagnostics::entriesPerSecond * Diagnostics::burstSeconds;
    double characters = double(Diagnostics::charactersPerSecond) * Diagnostics::burstSeconds;
    qint64 filledAt = -1;
    qint64 droppedEntries = 0;
    qint64 droppedCharacters = 0;
};

struct Budgets
{
    std::mutex lock;
    Budget kinds[Diagnostics::KindCount];
    bool summaryDue = false; // a summary is scheduled
};

Budgets& budgets()
{
    static Budgets all;
    return all;
}

// Whether an entry of length characters of kind fits its budget now; counted as dropped
// when not. Sets scheduleSummary on the first drop since the last summary.
bool admit(Diagnostics::Kind kind, int length, qint64 nowMs, bool* scheduleSummary)
{
    Budgets& all = budgets();
    std::lock_guard<std::mutex> guard(all.lock);
    Budget& b = all.kinds[kind];
    if (b.filledAt >= 0 && nowMs > b.filledAt) {
        const double seconds = double(nowMs - b.filledAt) / 1000;
        b.entries = qMin(b.entries + seconds * Diagnostics::entriesPerSecond,
                         double(Diagnostics::entriesPerSecond) * Diagnostics::burstSeconds);
        b.characters = qMin(b.characters + seconds * Diagnostics::charactersPerSecond,
                            double(Diagnostics::charactersPerSecond) * Diagnostics::burstSeconds);
    }
    // A clock set back starts the count from there.
    if (b.filledAt < 0 || nowMs != b.filledAt)
        b.filledAt = nowMs;
    if (b.entries >= 1 && b.characters >= length) {
        b.entries -= 1;
        b.characters -= length;
        return true;
    }
    ++b.droppedEntries;
    b.droppedCharacters += length;
    *scheduleSummary = !all.summaryDue;
    all.summaryDue = true;
    return false;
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
    Diagnostics* logger = instance();
    QMetaObject::invokeMethod(
        logger, [logger, line = shortened(text)] { logger->write(line); }, Qt::QueuedConnection);
}

bool Diagnostics::Log(const QString& text, Kind kind, qint64 nowMs)
{
    if (kind == Note || kind < 0 || kind >= KindCount) {
        Log(text);
        return true;
    }
    bool scheduleSummary = false;
    // Charged as written: a long entry costs no more than its shortened line.
    const int length = qMin(text.size(), maxEntryLength);
    if (!admit(kind, length, nowMs >= 0 ? nowMs : QDateTime::currentMSecsSinceEpoch(), &scheduleSummary)) {
        if (scheduleSummary) {
            Diagnostics* logger = instance();
            QMetaObject::invokeMethod(
                logger,
                [logger] { QTimer::singleShot(summaryIntervalMs, logger, &Diagnostics::summarizeDropped); },
                Qt::QueuedConnection);
        }
        return false;
    }
    Log(text);
    return true;
}

QString Diagnostics::kindName(Kind kind)
{
    switch (kind) {
    case Received:
        return QStringLiteral("received traffic");
    case Previews:
        return QStringLiteral("typing previews");
    case Sent:
        return QStringLiteral("sent traffic");
    case Visitors:
        return QStringLiteral("visitors' messages");
    default:
        return QStringLiteral("notes");
    }
}

void Diagnostics::summarizeDropped()
{
    QStringList lines;
    {
        Budgets& all = budgets();
        std::lock_guard<std::mutex> guard(all.lock);
        all.summaryDue = false;
        for (int k = 0; k < KindCount; ++k) {
            Budget& b = all.kinds[k];
            if (b.droppedEntries == 0)
                continue;
            lines << QStringLiteral("... %1 entries of kind %2 dropped (%3 characters): more than the log "
                                    "takes of that kind")
                             .arg(b.droppedEntries)
                             .arg(kindName(Kind(k)))
                             .arg(b.droppedCharacters) +
                         VANTORELL_LOG_LOCATION_OF("summarizeDropped");
            b.droppedEntries = 0;
            b.droppedCharacters = 0;
        }
    }
    for (const QString& line : qAsConst(lines))
        Log(line);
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
