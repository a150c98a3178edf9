#include "Desktop/Console.h"

#include "Base/AppPaths.h"
#include "Base/CaughtException.h"
#include "Base/Endpoints.h"
#include "Base/LogLocation.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/IdleDetector.h"
#include "Business/Log.h"
#include "Business/Platform/CocoaInitializer.h"
#include "Desktop/Application.h"
#include "Desktop/Frame/MainWindow.h"
#include "Desktop/LogCategories.h"
#include "Desktop/Platform/FeedAutoUpdater.h"
#include "Desktop/SingleInstance.h"

#include <QDebug>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {
// The running console's window to the front, with the dialog that holds it (the login).
void bringToFront(QWidget* window)
{
    QWidget* modal = QApplication::activeModalWidget();
    // Before the first sign-in the login dialog stands alone; the window comes with the sign-in.
    if (window && (window->isVisible() || !modal)) {
        window->setWindowState((window->windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
        window->show();
        window->raise();
        window->activateWindow();
    }
    if (modal) {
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
        Log::caught(QStringLiteral("The console could not start"), VANTORELL_LOG_LOCATION());
        std::fprintf(stderr, "Vantorell Desktop could not start: %s\n", qPrintable(caughtExceptionText()));
        Core::stopWorkers(); // threads already started must not outlive their objects
        instance.reset();
        delete app;
        return 1;
    }

    int exitCode = 0;
    bool restarted = false;
    try {
        for (;;) {
            window = new MainWindow(updater, restarted, nullptr);
            window->setStyleSheet(QStringLiteral("font-size: 11px;"));
            // On a fresh start the login dialog comes first: the window shows once the
            // sign-in is made, or goes out by itself (UIHelper::showMainWindow).
            if (restarted)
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
        Log::caught(QStringLiteral("The console's window failed"), VANTORELL_LOG_LOCATION());
        exitCode = 1;
    }

    Core::stopWorkers();
    platform.reset();
    // Held to the end: the next start finds no console once this one has stopped.
    instance.reset();
    delete app;
    return exitCode;
}
