// Parses a visitor-list difference reply of N records the way the network service does
// (the XML stream into an IQ, the IQ's query into Visitor records with custom fields) on a
// worker thread, hands the visitors over to the main thread with a queued signal, and
// reports the time per record, the growth of the peak resident memory and the ratio to a
// bare DOM parse of the same reply.
//
//   bench_visitorlist [records...]      (default: 100 1000 10000)

#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "bench/support/BenchSupport.h"
#include "support/VisitorListSample.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QXmppElement.h>
#include <QXmppIq.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>

namespace {

long peakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The network thread's part: parse, build, hand over.
class Parser : public QObject
{
    Q_OBJECT
public:
    QThread* target = nullptr;

public slots:
    void parse(const QByteArray& xml)
    {
        QElapsedTimer timer;
        timer.start();
        QDomDocument document;
        document.setContent(xml, true);
        domNs = timer.nsecsElapsed();
        QXmppIq iq;
        iq.parse(document.documentElement());
        iqNs = timer.nsecsElapsed() - domNs;
        const VisitorRecords::Difference difference = VisitorRecords::readDifference(iq.extensions().first());
        readNs = timer.nsecsElapsed() - domNs - iqNs;
        for (Visitor* visitor : difference.visitors)
            visitor->moveToThread(target);
        emit parsed(difference.visitors);
    }

public:
    // Where the time of the last parse went: the stream's DOM, the library's IQ (its
    // element tree), and the records.
    qint64 domNs = 0, iqNs = 0, readNs = 0;

signals:
    void parsed(QVector<Visitor*> visitors);
};

} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, {});
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    QList<int> sizes;
    for (int i = 1; i < argc; ++i)
        sizes << QByteArray(argv[i]).toInt();
    if (sizes.isEmpty())
        sizes = {100, 1000, 10000};
    std::sort(sizes.begin(), sizes.end());

    QThread worker;
    worker.start();
    Parser parser;
    parser.target = QThread::currentThread();
    parser.moveToThread(&worker);

    std::printf("%8s %10s %11s %9s %6s %10s   %s\n", "records", "us/record", "bare us/rec", "total ms",
                "ratio", "peak +KiB", "share: DOM / library IQ / records / hand-over");
    for (int records : sizes) {
        const QByteArray xml = VisitorListSample::reply(records, "b1");
        const int rounds = records >= 10000 ? 3 : records >= 1000 ? 10 : 50;

        // Bare DOM parse of the same reply, best of the rounds.
        qint64 bare = std::numeric_limits<qint64>::max();
        for (int r = 0; r < rounds; ++r) {
            QElapsedTimer timer;
            timer.start();
            QDomDocument document;
            document.setContent(xml, true);
            bare = std::min(bare, timer.nsecsElapsed());
        }

        const long before = peakKilobytes();
        qint64 full = std::numeric_limits<qint64>::max();
        qint64 dom = 0, iq = 0, read = 0;
        for (int r = 0; r < rounds; ++r) {
            QEventLoop loop;
            QVector<Visitor*> received;
            const auto connection =
                QObject::connect(&parser, &Parser::parsed, &loop, [&](QVector<Visitor*> v) {
                    received = v;
                    loop.quit();
                });
            QElapsedTimer timer;
            timer.start();
            QMetaObject::invokeMethod(&parser, "parse", Qt::QueuedConnection, Q_ARG(QByteArray, xml));
            loop.exec();
            if (timer.nsecsElapsed() < full) {
                full = timer.nsecsElapsed();
                dom = parser.domNs;
                iq = parser.iqNs;
                read = parser.readNs;
            }
            QObject::disconnect(connection);
            if (received.size() != records) {
                std::fprintf(stderr, "expected %d visitors, got %d\n", records, int(received.size()));
                return 1;
            }
            qDeleteAll(received);
        }
        const long grown = peakKilobytes() - before;
        const auto share = [full](qint64 part) { return 100.0 * double(part) / double(full); };
        std::printf("%8d %10.2f %11.2f %9.2f %6.2f %10ld   %.0f%% / %.0f%% / %.0f%% / %.0f%%\n", records,
                    full / 1000.0 / records, bare / 1000.0 / records, full / 1e6, double(full) / double(bare),
                    grown, share(dom), share(iq), share(read), share(full - dom - iq - read));
    }
    worker.quit();
    worker.wait();
    return 0;
}

#include "bench_visitorlist.moc"
