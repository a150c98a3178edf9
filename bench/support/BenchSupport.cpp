/*
 * Builds the benchmark's application object after first setting the environment variables that the
 * toolkit reads when that object is constructed. settle() pumps posted events and deferred
 * deletions outside an event loop. useLoopbackServices() points the service addresses at loopback.
 */
#include "bench/support/BenchSupport.h"

#include "Base/Settings.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace Bench {

Application::Application(int& argc, char** argv, Parts parts)
{
    if (parts & ScratchHome) {
        // folder is declared before app, so it is destroyed after it.
        folder = std::make_unique<QTemporaryDir>();
        TestFiles::useHome(folder->path());
        qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    }
    // A platform already given in the environment wins.
    if ((parts & Offscreen) && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // NoLogLines is checked first, so with both flags the stricter rules apply.
    if (parts & NoLogLines)
        qputenv("QT_LOGGING_RULES", "*.debug=false;*.info=false;vantorell.*=false");
    else if (parts & NoDebugLines)
        qputenv("QT_LOGGING_RULES", "*.debug=false");
    if (parts & Widgets)
        app = std::make_unique<QApplication>(argc, argv);
    else
        app = std::make_unique<QCoreApplication>(argc, argv);
    if (parts & LineBuffered)
        std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (parts & ConsoleNames) {
        QCoreApplication::setApplicationName(Settings::applicationName());
        QCoreApplication::setOrganizationName(Settings::organizationName());
    }
    // The working directory changes only after the application object exists.
    if (folder)
        QDir::setCurrent(folder->path());
}

Application::~Application() = default;

QString Application::scratch() const
{
    return folder ? folder->path() : QString();
}

void settle()
{
    // Handling one round can post further events or deletions, hence several rounds. Deferred
    // deletions are not handled by a plain sendPostedEvents() outside an event loop, so they are
    // requested by type.
    for (int pass = 0; pass < 4; ++pass) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

void useLoopbackServices(const QByteArray& frontEnd)
{
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    qputenv("VANTORELL_WEB_FRONTEND", frontEnd);
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:9/files");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:9/media");
    qputenv("VANTORELL_CONFIG_SERVICE", "http://127.0.0.1:9");
    qputenv("VANTORELL_WEBSITE", "http://127.0.0.1:9");
}

} // namespace Bench
