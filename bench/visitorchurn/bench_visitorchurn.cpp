// The visitor store under a churn of visitors who stay for one poll: every poll brings a
// number of new visitors (2,000 by default) and loses those of the poll before, with a turn
// of the event loop between polls as in the program. Prints the resident memory every 20
// polls and its growth from the first report to the last: a store that keeps the visitors
// who left grows by their records, one that releases them stays level. The in-memory log,
// which takes a warning for every visitor who left, is emptied after each poll so that the
// figures are the store's; the number of its entries per poll is printed apart. The file
// log writes the same entries on its own thread and may fall behind while the polls run, so
// the visitors still alive are counted too, and the memory is read again once it has caught up.

#include "Business/Core.h"
#include "Business/Log.h"
#include "Business/LogItem.h"
#include "Business/VisitorHelper.h"
#include "Network/Visitor.h"
#include "bench/support/BenchSupport.h"
#include "support/ProcessMemory.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
int alive = 0; // visitors made and not yet deleted (the store deletes the last ones at exit)

// A record as full as the service sends for a visitor who browses.
Visitor* record(const QString& id)
{
    auto* v = new Visitor;
    v->id = id;
    v->jid = id + QStringLiteral("@visitor.example");
    v->state = QStringLiteral("browse");
    v->currentUrl = QStringLiteral("https://shop.example/catalogue/item/%1?utm_source=newsletter").arg(id);
    v->currentPageTitle = QStringLiteral("Item %1 - the catalogue of the shop").arg(id);
    v->referrer = QStringLiteral("https://search.example/?q=shop+item+%1").arg(id);
    v->city = QStringLiteral("City");
    v->country = QStringLiteral("Country");
    v->countryCode = QStringLiteral("cc");
    v->browserName = QStringLiteral("Browser 120.0");
    v->os = QStringLiteral("linux");
    v->ip = QStringLiteral("192.0.2.17");
    v->visits = QStringLiteral("3");
    v->customFields.insert(QStringLiteral("Order"), id);
    return v;
}
} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv,
                                   Bench::ScratchHome | Bench::NoDebugLines | Bench::ConsoleNames);
    const int polls = argc > 1 ? std::max(40, std::atoi(argv[1])) : 200;
    const int perPoll = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
    // A poll every so many ms (the service's pace, a second: "1000"), or as fast as they merge.
    const int pace = argc > 3 ? std::max(0, std::atoi(argv[3])) : 0;

    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    VisitorHelper* store = Core::visitors();

    std::printf("visitor store: %d new visitors a poll, each gone by the next, %d polls, %s\n", perPoll,
                polls,
                pace ? qPrintable(QStringLiteral("one every %1 ms").arg(pace)) : "as fast as they merge");
    long first = -1, last = -1;
    QElapsedTimer merging;
    QElapsedTimer paced;
    qint64 mergeNs = 0;
    int next = 0;
    qint64 logEntries = 0;
    for (int poll = 1; poll <= polls; ++poll) {
        QStringList ids;
        QVector<Visitor*> records;
        ids.reserve(perPoll);
        records.reserve(perPoll);
        for (int n = 0; n < perPoll; ++n) {
            records.append(record(QString::number(1000000 + next++)));
            ids.append(records.last()->id);
            ++alive;
            QObject::connect(records.last(), &QObject::destroyed, [] { --alive; });
        }
        if (pace > 0 && poll > 1) {
            while (paced.elapsed() < pace)
                QThread::msleep(5);
        }
        paced.start();
        merging.start();
        store->NewVisitorsFromUpdater(ids, records);
        mergeNs += merging.nsecsElapsed();
        QCoreApplication::processEvents();
        logEntries += Log::items()->size();
        qDeleteAll(*Log::items());
        Log::items()->clear();
        if (poll % 20 == 0) {
            const long kb = residentKilobytes();
            if (first < 0)
                first = kb;
            last = kb;
            std::printf("after %4d polls (%7d visitors seen, %6d alive): resident %6ld kB\n", poll, next,
                        alive, kb);
        }
    }
    if (store->onlineCount() != perPoll) {
        std::fprintf(stderr, "store holds %d visitors, expected %d\n", store->onlineCount(), perPoll);
        return 1;
    }
    std::printf("growth from poll 20 to poll %d: %ld kB (%.1f kB per 20 polls)\n", polls, last - first,
                double(last - first) * 20 / (polls - 20));
    // The file log's backlog written out (it rotates its files as they fill).
    Core::stopWorkers();
    std::printf("resident once the file log has caught up: %ld kB (growth from poll 20: %ld kB)\n",
                residentKilobytes(), residentKilobytes() - first);
    std::printf("merge per poll: %.2f ms\n", mergeNs / 1e6 / polls);
    std::printf("entries of the in-memory log per poll: %.0f\n", double(logEntries) / polls);
    return 0;
}
