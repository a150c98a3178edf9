#include "Desktop/SingleInstance.h"

#include "Base/AppPaths.h"
#include "Base/Diagnostics.h"
#include "Base/Settings.h"
#include "Desktop/LogCategories.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QThread>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

enum class Owner
{
    Missing,
    User, // the user's, and of the type looked for
    Other // another owner's, or not of that type
};

// The entry itself, not what a link names: a link is never the user's lock or socket.
Owner ownerOf(const QString& path, mode_t type)
{
    struct stat entry;
    if (::lstat(QFile::encodeName(path).constData(), &entry) != 0)
        return errno == ENOENT ? Owner::Missing : Owner::Other;
    return (entry.st_mode & S_IFMT) == type && entry.st_uid == ::geteuid() ? Owner::User : Owner::Other;
}

// Whether path, as a lock or socket (type), is the user's or absent, after an entry of
// anyone else's there was removed: that one never stands for a running console.
bool clearOfOthers(const QString& path, mode_t type)
{
    if (ownerOf(path, type) != Owner::Other)
        return true;
    qCDebug(lcUi).noquote() << "single instance: removing" << path << "(not the user's)";
    const QByteArray name = QFile::encodeName(path);
    if (::unlink(name.constData()) != 0)
        ::rmdir(name.constData());
    return ownerOf(path, type) == Owner::Missing;
}

// Whether the process runs under another user: a number the user's lock names that the
// system has given to someone else's process since the console that wrote it ended.
bool isOtherUsersProcess(qint64 pid)
{
    struct stat entry;
    return pid > 0 &&
           ::stat(QFile::encodeName(QStringLiteral("/proc/%1").arg(pid)).constData(), &entry) == 0 &&
           entry.st_uid != ::geteuid();
}

// The address of name in the folder open as folderFd, for binding and connecting: a Unix
// socket's address holds at most 107 bytes, and the folder's own path may be longer (a deep
// state folder), so the folder is reached through the process's descriptor of it, which
// keeps the address short whatever the folder's path.
QString socketAddress(int folderFd, const QString& name)
{
    if (folderFd < 0)
        return QString();
    return QStringLiteral("/proc/self/fd/%1/").arg(folderFd) + name;
}

} // namespace

SingleInstance::SingleInstance() = default;

SingleInstance::~SingleInstance()
{
    server.reset(); // removes its socket through the folder's descriptor
    if (folderFd >= 0)
        ::close(folderFd);
}

QString SingleInstance::stem()
{
    const QString settings = QSettings(Settings::organizationName(), Settings::applicationName()).fileName();
    const QByteArray id =
        QCryptographicHash::hash(settings.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return QStringLiteral("vantorell-") + QString::fromLatin1(id);
}

QString SingleInstance::folder()
{
    // The shared temporary folder is never used: anyone can make a folder or a lock there
    // before the user's first start.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (AppPaths::isPrivateFolder(runtime))
        return runtime;
    if (!runtime.isEmpty())
        qCDebug(lcUi).noquote() << "single instance:" << runtime << "is not the user's private folder";

    const QString own = AppPaths::stateFolder();
    return AppPaths::makePrivateFolder(own) ? own : QString();
}

SingleInstance::Outcome SingleInstance::claim()
{
    const QString dir = folder();
    if (dir.isEmpty()) {
        // No place that others cannot reach: run rather than refuse to.
        qCDebug(lcUi).noquote() << "single instance: no private folder for the lock";
        return First;
    }
    base = dir + QLatin1Char('/') + stem();
    folderFd = ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat opened;
    if (folderFd >= 0 && (::fstat(folderFd, &opened) != 0 || opened.st_uid != ::geteuid() ||
                          (opened.st_mode & 07777) != 0700)) {
        // Not the folder just looked at: another has taken its place.
        ::close(folderFd);
        folderFd = -1;
    }
    const QString lockName = base + QStringLiteral(".lock");
    if (!clearOfOthers(lockName, S_IFREG) || !clearOfOthers(base + QStringLiteral(".socket"), S_IFSOCK)) {
        qCDebug(lcUi).noquote() << "single instance: no lock at" << base << "(another's is in the way)";
        return First;
    }
    lock = std::make_unique<QLockFile>(lockName);
    // Never stale by age: only a lock whose process has ended is taken over.
    lock->setStaleLockTime(0);
    if (lock->tryLock(0))
        return listen();
    if (lock->error() != QLockFile::LockFailedError) {
        // No lock can be made there at all: run rather than refuse to.
        qCDebug(lcUi).noquote() << "single instance: no lock at" << base << lock->error();
        return First;
    }
    QString host, application;
    lock->getLockInfo(&runningPid, &host, &application);
    if (isOtherUsersProcess(runningPid) && lock->removeStaleLockFile() && lock->tryLock(0))
        return listen();
    return handOver();
}

SingleInstance::Outcome SingleInstance::listen()
{
    const QString path = base + QStringLiteral(".socket");
    const QString name = socketAddress(folderFd, stem() + QStringLiteral(".socket"));
    if (name.isEmpty()) {
        listenFailed(path, QStringLiteral("the folder cannot be opened"));
        return First;
    }
    QLocalServer::removeServer(name); // left by a console that ended without closing it
    server = std::make_unique<QLocalServer>();
    server->setSocketOptions(QLocalServer::UserAccessOption);
    QObject::connect(server.get(), &QLocalServer::newConnection, [this] {
        while (QLocalSocket* socket = server->nextPendingConnection()) {
            QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
                if (!socket->canReadLine()) {
                    if (socket->bytesAvailable() > 64)
                        socket->abort();
                    return;
                }
                const bool raise = socket->readLine().trimmed() == "raise";
                if (raise)
                    socket->write("ok\n");
                socket->disconnectFromServer();
                if (raise && onActivation)
                    onActivation();
            });
        }
    });
    if (!server->listen(name))
        listenFailed(path, server->errorString());
    return First;
}

void SingleInstance::listenFailed(const QString& path, const QString& reason)
{
    // A later start will not reach this console: it waits, then ends without raising it.
    const QString line = QStringLiteral("Single instance: not listening at %1: %2").arg(path, reason);
    qCWarning(lcUi).noquote() << line;
    Diagnostics::Log(line);
}

SingleInstance::Outcome SingleInstance::handOver()
{
    const QString path = base + QStringLiteral(".socket");
    const QString name = socketAddress(folderFd, stem() + QStringLiteral(".socket"));
    if (name.isEmpty())
        return NoAnswer;
    const QDeadlineTimer deadline(handOverTimeoutMs);
    QLocalSocket socket;
    // The running console may have taken the lock a moment ago, before it listens.
    for (;;) {
        // Only the user's own socket is spoken to, whatever comes to lie there meanwhile.
        if (ownerOf(path, S_IFSOCK) == Owner::User) {
            socket.connectToServer(name);
            if (socket.waitForConnected(500))
                break;
        }
        if (deadline.hasExpired())
            break;
        QThread::msleep(100);
    }
    if (socket.state() != QLocalSocket::ConnectedState)
        return NoAnswer;
    socket.write("raise\n");
    socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime())));
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() || !socket.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))))
            return NoAnswer;
    }
    return socket.readLine().trimmed() == "ok" ? HandedOver : NoAnswer;
}
