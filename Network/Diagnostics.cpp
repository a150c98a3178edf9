#include "Network/Diagnostics.h"

#include "Network/AppPaths.h"
#include "Network/WorkerThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {
QString logFile()
{
    return AppPaths::logFile();
}

QString numberedFile(int n)
{
    return AppPaths::logFile(n);
}

// The log holds the XMPP traffic (visitors' messages, addresses, page titles): only its owner
// may read it. Opens name for writing (from its start, or at its end), made with that mode
// from the first moment, and a file of an earlier run brought to it.
bool openOwnerOnly(QFile& file, const QString& name, bool truncate)
{
#ifdef Q_OS_UNIX
    const int fd =
        ::open(QFile::encodeName(name).constData(),
               O_WRONLY | O_CREAT | O_CLOEXEC | (truncate ? O_TRUNC : O_APPEND), S_IRUSR | S_IWUSR);
    if (fd < 0)
        return false;
    struct stat status;
    if (::fstat(fd, &status) == 0 && (status.st_mode & 077) != 0)
        ::fchmod(fd, status.st_mode & 0700);
    return file.open(
        fd, QIODevice::WriteOnly | QIODevice::Text | (truncate ? QIODevice::Truncate : QIODevice::Append),
        QFileDevice::AutoCloseHandle);
#else
    file.setFileName(name);
    return file.open(QIODevice::WriteOnly | QIODevice::Text |
                     (truncate ? QIODevice::Truncate : QIODevice::Append));
#endif
}

void keepOwnerOnly(const QString& name)
{
    QFile::setPermissions(name, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
} // namespace

Diagnostics::Diagnostics(QObject* parent) : QObject(parent)
{
    QFile file;
    if (openOwnerOnly(file, logFile(), true)) {
        file.write(QStringLiteral("Starting logging %1\n\n")
                       .arg(QDateTime::currentDateTime().toString(Qt::TextDate))
                       .toUtf8());
        file.flush();
        file.close();
    }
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
    QFile::remove(numberedFile(9));
    for (int n = 8; n >= 1; --n) {
        if (QFile::exists(numberedFile(n)) && QFile::rename(numberedFile(n), numberedFile(n + 1)))
            keepOwnerOnly(numberedFile(n + 1)); // one an earlier run left readable by all
    }
    if (QFile::rename(logFile(), numberedFile(1)))
        keepOwnerOnly(numberedFile(1));
}

void Diagnostics::write(QString value)
{
    const QFileInfo info(logFile());
    if (info.exists() && info.size() > maxFileSize)
        rotateLogs();

    QFile file;
    if (!openOwnerOnly(file, logFile(), false))
        return; // lost; the next entry tries again
    QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
    line += '\t';
    line += value.toUtf8();
    line += '\n';
    file.write(line);
    file.close();
}
