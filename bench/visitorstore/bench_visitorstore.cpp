// Time per poll of the visitor store: 10,000 visitors online, 1,000 of them with changed
// records, merged into a store that already holds those 10,000. Only the merge is timed;
// the records are made beforehand, as the network thread would have made them.

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Network/Visitor.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int online = 10000;
constexpr int changed = 1000;

Visitor* record(int n, int round)
{
    auto* v = new Visitor;
    v->id = QString::number(100000 + n);
    v->jid = v->id + QStringLiteral("@visitor.example");
    v->state = (n % 3) ? QStringLiteral("browse") : QStringLiteral("chat");
    v->currentOperator = (n % 5) ? QString() : QStringLiteral("operator%1").arg(n % 7);
    v->currentUrl = QStringLiteral("https://shop.example/item/%1?round=%2").arg(n).arg(round);
    v->currentPageTitle = QStringLiteral("Item %1").arg(n);
    v->city = QStringLiteral("City");
    v->country = QStringLiteral("Country");
    v->countryCode = QStringLiteral("cc");
    v->browserName = QStringLiteral("Browser");
    v->os = QStringLiteral("linux");
    v->visits = QString::number(round);
    return v;
}
} // namespace

int main(int argc, char** argv)
{
    // Settings, the file log and everything else the services touch stay in a scratch folder.
    QTemporaryDir scratch;
    qputenv("HOME", scratch.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (scratch.path() + QStringLiteral("/.config")).toUtf8());
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Vantorell Desktop Application"));
    QCoreApplication::setOrganizationName(QStringLiteral("Vantorell"));
    QDir::setCurrent(scratch.path());
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    VisitorHelper* store = Core::visitors();

    QStringList ids;
    QVector<Visitor*> all;
    for (int n = 0; n < online; ++n) {
        all.append(record(n, 0));
        ids.append(all.last()->id);
    }
    QElapsedTimer fill;
    fill.start();
    store->NewVisitorsFromUpdater(ids, all);
    const double fillMs = fill.nsecsElapsed() / 1e6;

    QVector<double> times;
    for (int round = 1; round <= polls; ++round) {
        QVector<Visitor*> updates;
        updates.reserve(changed);
        for (int i = 0; i < changed; ++i)
            updates.append(record((i * 10 + round) % online, round));
        QElapsedTimer timer;
        timer.start();
        store->NewVisitorsFromUpdater(ids, updates);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    if (store->onlineCount() != online) {
        std::fprintf(stderr, "store holds %d visitors, expected %d\n", store->onlineCount(), online);
        return 1;
    }

    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("visitor store: %d online, %d changed records per poll, %d polls\n", online, changed, polls);
    std::printf("first poll (adopting %d records): %.2f ms\n", online, fillMs);
    std::printf("per poll: min %.2f ms, median %.2f ms, mean %.2f ms, max %.2f ms\n", times.first(),
                times.at(times.size() / 2), sum / times.size(), times.last());
    Core::stopWorkers();
    return 0;
}
