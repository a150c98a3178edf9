// A download of a large body with no length (chunked) from a loopback file server, and the
// same body gzip-encoded, through the real network service: the time it takes and the peak
// resident memory of the process while it runs (the server's own share is a few hundred kB).

#include "Base/WorkerThread.h"
#include "Network/Network.h"
#include "bench/support/BenchSupport.h"
#include "support/ProcessMemory.h"
#include "tools/standin/LoopbackHttpServer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, Bench::ScratchHome);
    // Both arguments are megabytes shifted into bytes, so "100" gives 100 << 20 = 104857600 bytes;
    // without an argument the body is 3072 MB.
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 3072) << 20;
    // Without a second argument the bound stays -1. It is handed unchanged to downloadFile and
    // printed as -1 in the header line.
    const qint64 bound = argc > 2 ? QByteArray(argv[2]).toLongLong() << 20 : -1;

    LoopbackHttpServer http;
    if (!http.start())
        return 1;
    auto* network = new Network;
    QElapsedTimer wait;
    wait.start();
    // Events are processed in 50 ms slices for at most 20 seconds while the network service starts
    // up.
    while (!network->isInitialized() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    // This baseline is taken once, and each pass's peak is reported as an increase over it.
    const long before = residentKilobytes();
    std::printf("body %lld MB, bound %lld MB, resident before %ld kB\n", size >> 20,
                bound < 0 ? -1 : bound >> 20, before);
    for (const bool gzip : {false, true}) {
        LoopbackHttpServer::Route route;
        route.chunked = true;
        route.gzip = gzip;
        route.generatedSize = size;
        // Each pass has its own route path, so the gzip route is added beside the chunked one
        // rather than replacing it.
        const QByteArray path = gzip ? "/data/gzip.bin" : "/data/chunked.bin";
        http.setRoute(path, route);

        // The peak starts at the current reading and is then raised by a sample every 20 ms while
        // the loop runs.
        long peak = residentKilobytes();
        QTimer sample;
        QObject::connect(&sample, &QTimer::timeout, [&] { peak = qMax(peak, residentKilobytes()); });
        sample.start(20);
        QEventLoop loop;
        QString outcome;
        qint64 stored = 0;
        // On success, stored is the size of the file on disk; on failure, it is the byte count the
        // service reports as received.
        QObject::connect(network, &Network::fileDownloadedTo, &loop, [&](QString file, QString) {
            stored = QFile(file).size();
            outcome = QStringLiteral("file");
            loop.quit();
        });
        QObject::connect(network, &Network::fileDownloadFailed, &loop,
                         [&](QString, Network::DownloadFailure, QString detail, qlonglong received) {
                             stored = received;
                             outcome = detail;
                             loop.quit();
                         });
        QElapsedTimer timer;
        timer.start();
        // The request is only posted here; loop.exec() returns when one of the two receivers above
        // calls quit().
        emit network->downloadFile(http.url(QString::fromLatin1(path)), bound);
        loop.exec();
        sample.stop();
        std::printf("%-8s %s: %lld MB stored in %lld ms, peak resident %ld kB (+%ld kB)\n",
                    gzip ? "gzip" : "chunked", qPrintable(outcome), stored >> 20, timer.elapsed(), peak,
                    peak - before);
        // This removes the receivers that capture this pass's locals by reference before those
        // locals go out of scope.
        QObject::disconnect(network, &Network::fileDownloadedTo, &loop, nullptr);
        QObject::disconnect(network, &Network::fileDownloadFailed, &loop, nullptr);
    }
    // The thread is joined only when the network object lives on a WorkerThread; otherwise it is
    // deleted at once.
    if (auto* thread = qobject_cast<WorkerThread*>(network->thread()))
        thread->join(); // releases the session on its thread
    delete network;
    return 0;
}
