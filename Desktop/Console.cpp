#include "Desktop/Console.h"

#include "Business/Core.h"
#include "Business/IdleDetector.h"
#include "Business/Platform/CocoaInitializer.h"
#include "Business/Platform/FeedAutoUpdater.h"
#include "Desktop/Application.h"
#include "Desktop/Frame/MainWindow.h"
#include "Network/AppPaths.h"
#include "Network/Endpoints.h"
#include "Network/Settings.h"

#include <QDebug>
#include <QFile>

#include <memory>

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
    initConsoleResources();
    auto* app = new Application(argc, argv);
    QCoreApplication::setApplicationVersion(Endpoints::version());
    qDebug().noquote() << QCoreApplication::applicationVersion();

    std::unique_ptr<CocoaInitializer> platform;
    FeedAutoUpdater* updater = nullptr; // kept until the process ends
    try {
        QCoreApplication::setApplicationName(Settings::applicationName());
        QCoreApplication::setOrganizationDomain(Endpoints::productWebsite());
        QCoreApplication::setOrganizationName(Settings::organizationName());
        app->setStyleSheet(applicationStyleSheet());
        QCoreApplication::setLibraryPaths(AppPaths::pluginDirectories());
        platform = std::make_unique<CocoaInitializer>();
        updater = new FeedAutoUpdater(Endpoints::updateFeed());
        Core::initialize();
        // On the application object, so that it sees the input of every window.
        app->installEventFilter(Core::idleDetector());
    } catch (...) {
        qDebug() << QObject::tr("exception");
        Core::stopWorkers(); // threads already started must not outlive their objects
        delete app;
        return 0;
    }

    int exitCode = 0;
    bool restarted = false;
    MainWindow* window = nullptr;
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
        qDebug() << QObject::tr("exception");
        exitCode = restarted ? 1 : 0;
    }

    Core::stopWorkers();
    platform.reset();
    delete app;
    return exitCode;
}
