// The interface thread's time for file notices: each notice, and the size answer that follows
// it, handled as the network service hands them over, for a cache that grows to 250, 1,000
// and 5,000 files (or the counts given), with the event loop run between two notices (where
// a due batch of the cache is written). Prints the median and the longest time per notice
// (the batches it ran included), the time of one write of the whole cache into the settings,
// and the size of the settings file then.

#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Settings.h"
#include "support/TestFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>

namespace {
double ms(qint64 ns)
{
    return double(ns) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    // Settings and everything else the services touch stay in a scratch folder.
    QTemporaryDir scratch;
    TestFiles::useHome(scratch.path());
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    QCoreApplication app(argc, argv);
    QDir::setCurrent(scratch.path());
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());

    QVector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts << QByteArray(argv[i]).toInt();
    if (counts.isEmpty())
        counts = {250, 1000, 5000};

    FilesHelper* files = Core::files();
    Network* network = Core::network();
    std::printf("%8s %12s %12s %12s %14s\n", "files", "median ms", "longest ms", "write ms",
                "settings bytes");
    int made = 0;
    for (const int count : qAsConst(counts)) {
        QVector<qint64> times;
        times.reserve(count - made);
        for (; made < count; ++made) {
            FileNotification notice;
            notice.url = QStringLiteral("http://127.0.0.1:9/files/%1/photo-%1.jpg").arg(made);
            notice.fileName = QStringLiteral("photo-%1.jpg").arg(made);
            notice.vid = QStringLiteral("visitor-%1").arg(made % 50);
            QElapsedTimer timer;
            timer.start();
            emit network->fileNotificationReceived(&notice);
            emit network->remoteFileSize(notice.url, 1000 + made);
            QCoreApplication::processEvents();
            times << timer.nsecsElapsed();
        }
        QElapsedTimer write;
        write.start();
        files->saveFilesInfo();
        const qint64 writeNs = write.nsecsElapsed();
        std::sort(times.begin(), times.end());
        const QString conf = QSettings(Settings::organizationName(), Settings::applicationName()).fileName();
        std::printf("%8d %12.3f %12.3f %12.3f %14lld\n", count, ms(times.at(times.size() / 2)),
                    ms(times.last()), ms(writeNs), static_cast<long long>(QFileInfo(conf).size()));
    }
    Core::stopWorkers();
    return 0;
}
