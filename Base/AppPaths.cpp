#include "Base/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QtDebug>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

// VANTORELL_INSTALLED_DATA_DIR: the data folder relative to the executable's, as the build's
// install layout places them ("../share/vantorell").
#ifndef VANTORELL_INSTALLED_DATA_DIR
#error "VANTORELL_INSTALLED_DATA_DIR is set by the build"
#endif

namespace {

struct Layout
{
    QString appDir; // the executable's folder; empty before the application object exists
    QString logDir; // the file log's folder; empty for the working directory
};

QString stateHome()
{
    // XDG_STATE_HOME counts only when it is an absolute path; a relative one is ignored.
    const QString configured = qEnvironmentVariable("XDG_STATE_HOME");
    if (!configured.isEmpty() && QDir::isAbsolutePath(configured))
        return configured;
    return QDir::homePath() + QStringLiteral("/.local/state");
}

// The log holds the traffic (visitors' messages, addresses): its folder is the user's state
// folder when that is the user's own and nobody else's to enter; else one made anew for this
// run in the temporary folder, which is the user's from the first moment.
QString privateLogFolder()
{
    const QString own = AppPaths::stateFolder();
    if (AppPaths::makePrivateFolder(own))
        return own;
    QByteArray made = QFile::encodeName(QDir::tempPath() + QStringLiteral("/vantorell-log-XXXXXX"));
    if (!::mkdtemp(made.data()))
        return own; // refused by the logger: nothing is logged
    const QString folder = QFile::decodeName(made);
    qWarning().noquote() << "The state folder" << own << "is not the user's own: the log is in" << folder;
    return folder;
}

Layout probe()
{
    Layout layout;
    layout.appDir = QCoreApplication::applicationDirPath();
    // Installed: the page is not beside the executable but in the data folder above it.
    const QString data =
        QDir::cleanPath(layout.appDir + QLatin1Char('/') + QStringLiteral(VANTORELL_INSTALLED_DATA_DIR));
    if (QFileInfo::exists(layout.appDir + QStringLiteral("/VisitorChat.html")) ||
        !QFileInfo(data + QStringLiteral("/VisitorChat.html")).isFile())
        return layout;
    layout.logDir = privateLogFolder();
    return layout;
}

// Decided once, the first time it is asked after the application object exists (the
// executable's folder is known only then); the same answer for the whole run, on any thread.
const Layout& layout()
{
    static const Layout beforeApplication;
    if (!QCoreApplication::instance())
        return beforeApplication;
    static const Layout probed = probe();
    return probed;
}

// Beside the executable when there, else in the installed data folder when there, else
// beside the executable (where a missing file is looked for and not found).
QString dataFile(const QString& name)
{
    const Layout& l = layout();
    const QString beside = l.appDir + QLatin1Char('/') + name;
    if (QFileInfo::exists(beside))
        return beside;
    const QString installed = QDir::cleanPath(
        l.appDir + QLatin1Char('/') + QStringLiteral(VANTORELL_INSTALLED_DATA_DIR) + QLatin1Char('/') + name);
    return QFileInfo::exists(installed) ? installed : beside;
}

} // namespace

QString AppPaths::transcriptPage()
{
    return dataFile(QStringLiteral("VisitorChat.html"));
}

QString AppPaths::incomingSound()
{
    return dataFile(QStringLiteral("Incoming.wav"));
}

QStringList AppPaths::languageDirectories()
{
    const QString appDir = layout().appDir;
    return {QStringLiteral("./Languages"), appDir + QStringLiteral("/../Languages"),
            appDir + QStringLiteral("/../../Languages"), appDir + QStringLiteral("/../../../Languages"),
            QDir::cleanPath(appDir + QLatin1Char('/') + QStringLiteral(VANTORELL_INSTALLED_DATA_DIR) +
                            QStringLiteral("/Languages"))};
}

QString AppPaths::toolkitCatalogueDirectory(const QString& chosen, const QString& code)
{
    if (QFileInfo::exists(chosen + QStringLiteral("/qt_") + code + QStringLiteral(".qm")))
        return chosen;
    return QLibraryInfo::location(QLibraryInfo::TranslationsPath);
}

QStringList AppPaths::pluginDirectories()
{
    const QString own = layout().appDir + QStringLiteral("/../PlugIns");
    if (QFileInfo(own).isDir())
        return {own};
    return {QLibraryInfo::location(QLibraryInfo::PluginsPath)};
}

QString AppPaths::stateFolder()
{
    return stateHome() + QStringLiteral("/vantorell");
}

bool AppPaths::isPrivateFolder(const QString& path)
{
    struct stat entry;
    return QDir::isAbsolutePath(path) && ::lstat(QFile::encodeName(path).constData(), &entry) == 0 &&
           S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid() && (entry.st_mode & 07777) == 0700;
}

bool AppPaths::makePrivateFolder(const QString& path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    ::mkdir(name.constData(), 0700);
    struct stat entry;
    // The user's own folder, opened wider by hand: closed again.
    if (::lstat(name.constData(), &entry) == 0 && S_ISDIR(entry.st_mode) && entry.st_uid == ::geteuid() &&
        (entry.st_mode & 07777) != 0700)
        ::chmod(name.constData(), 0700);
    return isPrivateFolder(path);
}

QString AppPaths::logFolder()
{
    return layout().logDir;
}

QString AppPaths::logFile(int number)
{
    const QString name =
        number > 0 ? QStringLiteral("vantorell%1.log").arg(number) : QStringLiteral("vantorell.log");
    const QString& dir = layout().logDir;
    return (dir.isEmpty() ? QStringLiteral(".") : dir) + QLatin1Char('/') + name;
}
