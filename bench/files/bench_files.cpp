// The interface thread's time for file notices: each notice, and the size answer that follows
// it, handled as the network service hands them over, for a cache that grows to 250, 1,000
// and 5,000 files (or the counts given), with the event loop run between two notices (where
// a due batch of the cache is written). Prints the median and the longest time per notice
// (the batches it ran included), the time of one write of the whole cache into the settings,
// and the size of the settings file then. Then "Save file as" of a large download (300 MB, or
// the megabytes of VANTORELL_BENCH_SAVE_MB) to a folder on the same file system and to one on
// another (/dev/shm): the time until the file is there and the interface thread's longest
// stall meanwhile, read from a 1 ms timer that runs on it.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/FilesHelper.h"
#include "Network/Network.h"
#include "Network/Notifications/FileNotification.h"
#include "bench/support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

namespace {
double ms(qint64 ns)
{
    return double(ns) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv,
                                   Bench::ScratchHome | Bench::NoDebugLines | Bench::ConsoleNames);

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

    // "Save file as" of a download that the network service hands over as its file.
    const qint64 saveBytes = qEnvironmentVariableIsSet("VANTORELL_BENCH_SAVE_MB")
                                 ? qEnvironmentVariableIntValue("VANTORELL_BENCH_SAVE_MB") * qint64(1 << 20)
                                 : qint64(300) << 20;
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    QDir().mkpath(cache);
    struct stat own
    {
    };
    struct stat shm
    {
    };
    const bool otherFs = stat(QFile::encodeName(cache).constData(), &own) == 0 &&
                         stat("/dev/shm", &shm) == 0 && own.st_dev != shm.st_dev;
    std::printf("\n\"Save file as\" of %lld MB: %-34s %12s %16s\n", static_cast<long long>(saveBytes >> 20),
                "target", "there in ms", "longest stall ms");
    QByteArray piece(1 << 20, Qt::Uninitialized);
    for (int i = 0; i < piece.size(); ++i)
        piece[i] = char((quint32(i) * 2654435761u) >> 24);
    for (const bool elsewhere : {false, true}) {
        if (elsewhere && !otherFs) {
            std::printf("%-50s (no second file system here)\n", "another file system (copied)");
            continue;
        }
        QTemporaryDir chosen(elsewhere ? QStringLiteral("/dev/shm/bench-files-XXXXXX")
                                       : bench.scratch() + QStringLiteral("/chosen-XXXXXX"));
        const QString source = cache + QStringLiteral("/download-bench");
        {
            QFile file(source);
            if (!file.open(QIODevice::WriteOnly))
                return 1;
            for (qint64 written = 0; written < saveBytes; written += piece.size())
                file.write(piece);
        }
        const QString url = QStringLiteral("http://127.0.0.1:9/files/save/%1/large.bin").arg(elsewhere);
        FileNotification notice;
        notice.url = url;
        notice.fileName = QStringLiteral("large.bin");
        emit network->fileNotificationReceived(&notice);
        emit network->remoteFileSize(url, saveBytes);
        const QString target = chosen.filePath(QStringLiteral("large.bin"));
        files->setSaveDialog([&](const QString&, const QString&) { return target; });
        files->saveFileAs(url);
        QSignalSpy saved(files, &FilesHelper::fileSaved);
        QElapsedTimer since;
        qint64 longest = 0;
        QTimer tick;
        tick.setTimerType(Qt::PreciseTimer);
        QObject::connect(&tick, &QTimer::timeout, [&] {
            longest = qMax(longest, since.nsecsElapsed());
            since.restart();
        });
        tick.start(1);
        QElapsedTimer total;
        total.start();
        since.start();
        emit network->fileDownloadedTo(source, url);
        longest = qMax(longest, since.nsecsElapsed());
        QFile::remove(source); // as the service does once the receivers have run
        while (saved.isEmpty() && total.elapsed() < 600000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        tick.stop();
        std::printf("%-50s %12.1f %16.1f\n",
                    elsewhere ? "another file system (copied)" : "same file system (renamed)",
                    ms(total.nsecsElapsed()), ms(longest));
        QFile::remove(target);
    }
    Core::stopWorkers();
    return 0;
}
