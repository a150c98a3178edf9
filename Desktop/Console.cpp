#include "Desktop/Console.h"

#include "Base/AppPaths.h"
#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/IdleDetector.h"
#include "Business/Log.h"
#include "Business/Platform/CocoaInitializer.h"
#include "Desktop/Application.h"
#include "Desktop/Frame/MainWindow.h"
#include "Base/AppPaths.h"
#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Platform/FeedAutoUpdater.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

#include <cstdio>
#include <functional>
#include <memory>

namespace {
// One console per user. Two would sign in with the same account and resource, and the
// server would end the first one's stream (a conflict, which logs it out for good); the
// second would also start afresh the file log the first writes. So the first start holds a
// lock for as long as it runs and listens on a local socket beside it; a later start finds
// the lock taken, asks the running console to come to the front and ends, before anything
// signs in or opens the log.
class SingleInstance
{
public:
    enum Outcome
    {
        First,      // this start runs the console
        HandedOver, // the running console was raised; this start ends
        NoAnswer    // a console runs but did not answer; this start ends all the same
    };

    // How long a later start waits for the running console (busy starting up, say).
    static constexpr int handOverTimeoutMs = 10000;

    Outcome claim();
    // Called on the interface thread when a later start asks for the window.
    std::function<void()> onActivation;
    qint64 runningProcess() const { return runningPid; }

private:
    QString place() const;
    Outcome handOver();

    QString base; // the lock and the socket: base + ".lock", base + ".socket"
    std::unique_ptr<QLockFile> lock;
    std::unique_ptr<QLocalServer> server;
    qint64 runningPid = 0;
};

// In the user's private runtime folder, named after what two consoles of one user share:
// the settings, and with them the account.
QString SingleInstance::place() const
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QString settings = QSettings(Settings::organizationName(), Settings::applicationName()).fileName();
    const QByteArray id =
        QCryptographicHash::hash(settings.toUtf8(), QCryptographicHash::Sha1).toHex().left(16);
    return folder + QStringLiteral("/vantorell-") + QString::fromLatin1(id);
}

SingleInstance::Outcome SingleInstance::claim()
{
    base = place();
    lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // Never stale by age: only a lock whose process has ended is taken over.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        if (lock->error() == QLockFile::LockFailedError) {
            QString host, application;
            lock->getLockInfo(&runningPid, &host, &application);
            return handOver();
        }
        // No lock can be made there at all: run rather than refuse to.
        qCDebug(lcUi).noquote() << "single instance: no lock at" << base << lock->error();
        return First;
    }

    const QString name = base + QStringLiteral(".socket");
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
        qCDebug(lcUi).noquote() << "single instance: not listening at" << name << server->errorString();
    return First;
}

SingleInstance::Outcome SingleInstance::handOver()
{
    const QString name = base + QStringLiteral(".socket");
    const QDeadlineTimer deadline(handOverTimeoutMs);
    QLocalSocket socket;
    // The running console may have taken the lock a moment ago and not be listening yet.
    for (;;) {
        socket.connectToServer(name);
        if (socket.waitForConnected(500) || deadline.hasExpired())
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

// The running console's window to the front, with the dialog that holds it (the login).
void bringToFront(QWidget* window)
{
    if (window) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}
} // namespace

// Resources of static libraries are registered by hand; outside any namespace, as the
// macro declares the registration functions where it stands.
void initConsoleResources()
{
    Q_INIT_RESOURCE(resources);
    Q_INIT_RESOURCE(Business);
    Q_INIT_RESOURCE(Images);
}

QString applicationStyleSheet()
{
    QFile file(QStringLiteral(":/appStyle.css"));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    QByteArray bytes = file.readAll();
    const int nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    return QString::fromUtf8(bytes);
}

int runConsole(int argc, char** argv)
{
    installConsoleLogRules();
    initConsoleResources();
    auto* app = new Application(argc, argv);
    QCoreApplication::setApplicationVersion(Endpoints::version());
    qCDebug(lcUi).noquote() << QCoreApplication::applicationVersion();

    std::unique_ptr<CocoaInitializer> platform;
    FeedAutoUpdater* updater = nullptr; // kept until the process ends
    auto instance = std::make_unique<SingleInstance>();
    MainWindow* window = nullptr;
    try {
        QCoreApplication::setApplicationName(Settings::applicationName());
        QCoreApplication::setOrganizationDomain(Endpoints::productWebsite());
        QCoreApplication::setOrganizationName(Settings::organizationName());
        // Before anything signs in or opens the log.
        const SingleInstance::Outcome outcome = instance->claim();
        if (outcome != SingleInstance::First) {
            std::fprintf(
                stderr,
                outcome == SingleInstance::HandedOver
                    ? "Vantorell Desktop is already running (process %lld): its window was brought to "
                      "the front, and this start ends here.\n"
                    : "Vantorell Desktop is already running (process %lld) but did not answer; this "
                      "start ends here without signing in.\n",
                static_cast<long long>(instance->runningProcess()));
            instance.reset();
            delete app;
            return outcome == SingleInstance::HandedOver ? 0 : 1;
        }
        instance->onActivation = [&window] {
            Log::info(QStringLiteral("Another start of the console was handed over to this one"));
            bringToFront(window);
        };
        app->setStyleSheet(applicationStyleSheet());
        QCoreApplication::setLibraryPaths(AppPaths::pluginDirectories());
        platform = std::make_unique<CocoaInitializer>();
        updater = new FeedAutoUpdater(Endpoints::updateFeed());
        Core::initialize();
        // On the application object, so that it sees the input of every window.
        app->installEventFilter(Core::idleDetector());
    } catch (...) {
        qCDebug(lcUi) << QObject::tr("exception");
        Core::stopWorkers(); // threads already started must not outlive their objects
        instance.reset();
        delete app;
        return 0;
    }

    int exitCode = 0;
    bool restarted = false;
    try {
        for (;;) {
            window = new MainWindow(updater, restarted, nullptr);
            window->setStyleSheet(QStringLiteral("font-size: 11px;"));
            window->show();
            exitCode = QApplication::exec();
            delete window;
            window = nullptr;
            restarted = true;
            if (exitCode != 1)
                break;
        }
    } catch (...) {
        delete window;
        qCDebug(lcUi) << QObject::tr("exception");
        exitCode = restarted ? 1 : 0;
    }

    Core::stopWorkers();
    platform.reset();
    // Held to the end: the next start finds no console once this one has stopped.
    instance.reset();
    delete app;
    return exitCode;
}
