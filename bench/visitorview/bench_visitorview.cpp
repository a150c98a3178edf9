// The visitor list under load: 10,000 visitors in the list (shown, sorted by time on site),
// then a poll that changes 1,000 of them (one in ten to another chat state) and removes 500.
// Times per poll, on the interface thread:
//   - the store's merge of the poll (everything of NewVisitorsFromUpdater but the list);
//   - the list's update (its VisitorChanged: model and sorting proxy);
//   - the tree's layout and paint that follow on the next pass of the event loop.
// Also the heap taken per visitor row, the ratio of the list's update to the merge, and the
// time to build and to destroy the list (as a language change does).
// Between two timed polls an untimed one brings the removed visitors back.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Visitor.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QVector>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {
constexpr int online = 10000;
constexpr int changedPerPoll = 1000;
constexpr int removedPerPoll = 500;

QString idOf(int n)
{
    return QString::number(100000 + n);
}

QString stateOf(int n, int round)
{
    // One changed visitor in ten swaps between browsing and chatting from poll to poll.
    if (n % 100 < 10)
        return ((n + round) % 2) ? QStringLiteral("chat") : QStringLiteral("browse");
    return (n % 3) ? QStringLiteral("browse") : ((n % 7) ? QStringLiteral("chat") : QStringLiteral("busy"));
}

Visitor* record(int n, int round)
{
    auto* v = new Visitor;
    v->id = idOf(n);
    v->jid = v->id + QStringLiteral("@visitor.example");
    v->state = stateOf(n, round);
    v->currentOperator = (n % 5) ? QString() : QStringLiteral("operator%1").arg(n % 7);
    v->currentUrl = QStringLiteral("https://shop.example/item/%1?round=%2").arg(n).arg(round);
    v->currentPageTitle = QStringLiteral("Item %1").arg(n);
    v->city = v->cityEn = QStringLiteral("City %1").arg(n % 50);
    v->country = v->countryEn = QStringLiteral("Country %1").arg(n % 20);
    v->countryCode = QStringLiteral("de");
    v->browserName = (n % 2) ? QStringLiteral("Google Chrome") : QStringLiteral("Mozilla Firefox");
    v->os = (n % 2) ? QStringLiteral("windows 7") : QStringLiteral("linux");
    v->ip = QStringLiteral("192.0.2.%1").arg(n % 250);
    v->visits = QString::number(1 + (n + round) % 30);
    v->viewedPages = QString::number(1 + (n * 7 + round) % 90);
    v->timeOnSite = QTime(0, 0).addSecs((n * 13 + round * 30) % 7200);
    v->customFields.insert(QStringLiteral("Basket"), QString::number(n % 9));
    v->customFields.insert(QStringLiteral("Order"),
                           QStringLiteral("<a href='https://shop.example/orders/%1'>order %1</a>").arg(n));
    return v;
}

size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void report(const char* what, QVector<double> values)
{
    std::sort(values.begin(), values.end());
    double sum = 0;
    for (double t : values)
        sum += t;
    std::printf("%-44s min %7.2f ms, median %7.2f ms, mean %7.2f ms, max %7.2f ms\n", what, values.first(),
                values.at(values.size() / 2), sum / values.size(), values.last());
}
} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir scratch;
    TestFiles::useHome(scratch.path());
    qputenv("VANTORELL_CHAT_DOMAIN", "127.0.0.1");
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(Images);
    QCoreApplication::setApplicationName(Settings::applicationName());
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QDir::setCurrent(scratch.path());
    Settings::customFields.setValue(QStringLiteral("Basket;Order"));
    Settings::language.setValue(QStringLiteral("en"));
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;

    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    VisitorHelper* store = Core::visitors();
    Core::customFields();

    QStringList all;
    QVector<Visitor*> first;
    for (int n = 0; n < online; ++n) {
        all << idOf(n);
        first << record(n, 0);
    }
    store->NewVisitorsFromUpdater(all, first);

    // The list's part of each notice, between a receiver connected before it and one after.
    QElapsedTimer clock;
    clock.start();
    qint64 listStart = 0, listEnd = 0;
    QObject::connect(store, &VisitorHelper::VisitorChanged, [&] { listStart = clock.nsecsElapsed(); });

    const size_t heapBefore = heapInUse();
    QElapsedTimer building;
    building.start();
    auto* view = new VisitorListView(nullptr);
    const double buildMs = building.nsecsElapsed() / 1e6;
    view->resize(1400, 800);
    view->show();
    QCoreApplication::processEvents();
    const double perRow = double(heapInUse() - heapBefore) / online;
    QObject::connect(store, &VisitorHelper::VisitorChanged, [&] { listEnd = clock.nsecsElapsed(); });

    QVector<double> merges, updates, layouts, ratios;
    for (int round = 1; round <= polls; ++round) {
        QStringList ids;
        QVector<Visitor*> changed;
        for (int n = 0; n < online; ++n) {
            if (n % 20 != round % 20)
                ids << idOf(n); // the others leave
            if (n % 10 == (round + 5) % 10)
                changed << record(n, round);
        }
        if (changed.size() != changedPerPoll || online - ids.size() != removedPerPoll) {
            std::fprintf(stderr, "poll of %d changed and %d removed\n", int(changed.size()),
                         int(online - ids.size()));
            return 1;
        }
        const qint64 start = clock.nsecsElapsed();
        store->NewVisitorsFromUpdater(ids, changed);
        const qint64 end = clock.nsecsElapsed();
        const double update = (listEnd - listStart) / 1e6;
        const double merge = (end - start) / 1e6 - update;
        merges << merge;
        updates << update;
        ratios << update / merge;
        QElapsedTimer layout;
        layout.start();
        QCoreApplication::processEvents();
        layouts << layout.nsecsElapsed() / 1e6;

        // Untimed: the visitors who left come back.
        QVector<Visitor*> back;
        for (int n = round % 20; n < online; n += 20)
            back << record(n, round);
        store->NewVisitorsFromUpdater(all, back);
        QCoreApplication::processEvents();
    }
    if (store->onlineCount() != online) {
        std::fprintf(stderr, "store holds %d visitors, expected %d\n", store->onlineCount(), online);
        return 1;
    }

    std::printf("visitor list: %d visitors shown, per poll %d changed and %d removed, %d polls\n", online,
                changedPerPoll, removedPerPoll, polls);
    std::printf("list built from the store: %.2f ms; heap per visitor row: %.0f bytes\n", buildMs, perRow);
    report("store merge (without the list)", merges);
    report("list update (model and sorting proxy)", updates);
    report("tree layout and paint on the next pass", layouts);
    std::printf("list update / store merge (medians): %.2f\n", median(updates) / median(merges));
    // As after a language change, which builds the main window and its list anew.
    QElapsedTimer destroying;
    destroying.start();
    delete view;
    std::printf("list destroyed: %.2f ms\n", destroying.nsecsElapsed() / 1e6);
    Core::stopWorkers();
    return 0;
}
