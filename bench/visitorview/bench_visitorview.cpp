// The visitor list under load: 10,000 visitors online in the list (shown, sorted by time on
// site), then polls that each move 500 of them to another chat state, take 250 away and bring
// 250 back. Beside it, in the same run and on the same polls, the floor: the least a list of
// its own could do (three groups of visitor pointers sorted by time on site, a poll applied as
// one layout change, cells read from the records) in a plain tree. Per poll, on the interface
// thread:
//   - the list's update (its VisitorChanged) and the floor's, and their ratio;
//   - the store's merge of the poll (everything of NewVisitorsFromUpdater but the receivers);
//   - each tree's layout and paint that follow.
// Also the heap taken per visitor row (against the floor's), and the time to build the list
// (until it is laid out and painted) and to destroy it (as a language change or the exit does).
//
// Then the stalls: 10,000, 20,000, 30,000 and 50,000 visitors online, polls in which every
// record changed (each visitor's time on site, visits and page advance; in a second series
// one in a hundred also changes its chat state), each poll handed to the store queued, as the updater hands
// it over. For the list, and for the floor on the same polls, the longest time the interface thread spent in
// one turn of its event loop (merge, update, tree layout and paint) until the poll is shown. The floor takes
// each poll as one notice of the store; the list is measured so too (its own update beside the floor's) and
// as the store delivers a large poll, in slices.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Visitor.h"
#include "bench/support/BenchSupport.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QBasicTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QHash>
#include <QTemporaryDir>
#include <QTreeView>
#include <QVector>

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {
constexpr int online = 10000;
// Visitors fall into classes of 250 by their number; one class is away at any time.
constexpr int classes = 41;
constexpr int population = classes * 250;
const char* const states[] = {"chat", "browse", "busy"};

QString idOf(int n)
{
    return QString::number(100000 + n);
}

int classOf(int n)
{
    return n % classes;
}

Visitor* record(int n, int round, int state)
{
    auto* v = new Visitor;
    v->id = idOf(n);
    v->jid = v->id + QStringLiteral("@visitor.example");
    v->state = QString::fromLatin1(states[state]);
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

// The polls, the same for the floor and the list: before the first, class 0 is away.
class Polls
{
public:
    // Everybody but class 0 online, in their first states.
    void reset(VisitorHelper* store)
    {
        state.resize(population);
        QStringList ids;
        QVector<Visitor*> records;
        for (int n = 0; n < population; ++n) {
            state[n] = (n % 3) ? 1 : ((n % 7) ? 0 : 2);
            if (classOf(n) == 0)
                continue;
            ids << idOf(n);
            records << record(n, 0, state[n]);
        }
        store->NewVisitorsFromUpdater(ids, records);
    }

    // Round r (from 1): class r - 1 comes back, class r leaves, two other classes move on to
    // the next chat state.
    void make(int round, QStringList& ids, QVector<Visitor*>& records)
    {
        const int back = (round - 1) % classes, away = round % classes;
        const int moveA = (round + 13) % classes, moveB = (round + 27) % classes;
        for (int n = 0; n < population; ++n) {
            const int c = classOf(n);
            if (c == away)
                continue;
            ids << idOf(n);
            if (c == moveA || c == moveB) {
                state[n] = (state[n] + 1) % 3;
                records << record(n, round, state[n]);
            } else if (c == back) {
                records << record(n, round, state[n]);
            }
        }
    }

private:
    QVector<int> state;
};

// The floor: three groups of visitor pointers sorted by time on site (longest first); a
// notice applied as one layout change, the changed rows merged into those that stayed;
// every cell read from its record when asked.
class FloorModel : public QAbstractItemModel
{
public:
    explicit FloorModel(VisitorHelper* store) : store(store)
    {
        listen();
        const std::unique_ptr<QVector<Visitor*>> all(store->items());
        apply(all.get(), {}, {});
    }
    // Takes the store's notices after every receiver connected so far.
    void listen()
    {
        disconnect(store, nullptr, this, nullptr);
        connect(store, &VisitorHelper::VisitorChanged, this, &FloorModel::apply);
    }
    ~FloorModel() override
    {
        for (const auto& group : groups)
            qDeleteAll(group);
    }

    QModelIndex index(int row, int column, const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return row >= 0 && row < 3 ? createIndex(row, column, quintptr(0)) : QModelIndex();
        if (parent.internalId() != 0 || parent.column() != 0 || row < 0 || row >= groups[parent.row()].size())
            return QModelIndex();
        return createIndex(row, column, quintptr(parent.row() + 1));
    }
    QModelIndex parent(const QModelIndex& child) const override
    {
        if (!child.isValid() || child.internalId() == 0)
            return QModelIndex();
        return createIndex(int(child.internalId() - 1), 0, quintptr(0));
    }
    int rowCount(const QModelIndex& parent) const override
    {
        if (!parent.isValid())
            return 3;
        return (parent.internalId() == 0 && parent.column() == 0) ? groups[parent.row()].size() : 0;
    }
    int columnCount(const QModelIndex& parent) const override
    {
        return (parent.isValid() && parent.internalId() != 0) ? 0 : 13;
    }
    // A visitor's row has none below it: the tree keeps no expanded state for it.
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        const Qt::ItemFlags flags = Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        return index.internalId() ? flags | Qt::ItemNeverHasChildren : flags;
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return QVariant();
        if (index.internalId() == 0)
            return index.column() == 0 ? QVariant(QString::number(groups[index.row()].size())) : QVariant();
        const auto& group = groups[index.internalId() - 1];
        if (index.row() >= group.size())
            return QVariant();
        const Visitor* v = group.at(index.row())->visitor;
        switch (index.column()) {
        case 0:
            return v->DisplayName(false, true);
        case 2:
            return v->visits;
        case 4:
            return v->timeOnSite.toString(QStringLiteral("hh:mm:ss"));
        case 10:
            return v->currentUrl;
        default:
            return QVariant();
        }
    }

private:
    struct Slot
    {
        Visitor* visitor;
        int group;
        int row;
    };

    static int groupOf(const QString& state)
    {
        return state == QLatin1String("browse") ? 1 : (state == QLatin1String("busy") ? 2 : 0);
    }

    void apply(const QVector<Visitor*>* added, const QStringList& modified, const QStringList& deleted)
    {
        emit layoutAboutToBeChanged();
        const QModelIndexList before = persistentIndexList();
        QVector<Slot*> held;
        for (const QModelIndex& i : before)
            held << (i.internalId() ? groups[i.internalId() - 1].value(i.row()) : nullptr);

        QVector<Slot*> gone, incoming[3];
        for (const QString& id : deleted) {
            if (Slot* s = byId.take(id)) {
                if (s->row >= 0)
                    groups[s->group][s->row] = nullptr;
                s->group = -1;
                gone << s;
            }
        }
        for (Visitor* v : *added) {
            if (byId.contains(v->id))
                continue;
            auto* s = new Slot{v, groupOf(v->state), -1};
            byId.insert(v->id, s);
            incoming[s->group] << s;
        }
        for (const QString& id : modified) {
            Slot* s = byId.value(id);
            Visitor* v = s ? store->visitorById(id, false) : nullptr;
            if (!v)
                continue;
            s->visitor = v;
            if (s->row < 0)
                continue; // queued already
            groups[s->group][s->row] = nullptr;
            s->row = -1;
            s->group = groupOf(v->state);
            incoming[s->group] << s;
        }
        // The rows that stayed are in order: the incoming ones, sorted, are merged in.
        const auto longer = [](const Slot* a, const Slot* b) {
            return b->visitor->timeOnSite < a->visitor->timeOnSite;
        };
        for (int g = 0; g < 3; ++g) {
            auto& group = groups[g];
            group.erase(std::remove(group.begin(), group.end(), nullptr), group.end());
            std::stable_sort(incoming[g].begin(), incoming[g].end(), longer);
            QVector<Slot*> merged(group.size() + incoming[g].size());
            std::merge(group.begin(), group.end(), incoming[g].begin(), incoming[g].end(), merged.begin(),
                       longer);
            group.swap(merged);
            for (int r = 0; r < group.size(); ++r) {
                group[r]->row = r;
                group[r]->group = g;
            }
        }

        QModelIndexList after;
        for (int k = 0; k < before.size(); ++k) {
            const QModelIndex& i = before.at(k);
            Slot* s = held.at(k);
            after << (!i.internalId()
                          ? i
                          : (s && s->group >= 0 ? createIndex(s->row, i.column(), quintptr(s->group + 1))
                                                : QModelIndex()));
        }
        changePersistentIndexList(before, after);
        qDeleteAll(gone);
        emit layoutChanged();
    }

    VisitorHelper* store;
    QVector<Slot*> groups[3];
    QHash<QString, Slot*> byId;
};

// Everything taken from malloc, from its heap or mapped on its own (where a large block goes
// depends on what was freed before).
size_t heapInUse()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

QString range(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return QStringLiteral("%1-%2").arg(values.first(), 0, 'f', 1).arg(values.last(), 0, 'f', 1);
}

struct Figures
{
    double build = 0, destroy = 0, perRow = 0;
    QVector<double> updates, layouts;
    QVector<double> destroys;
    QTreeView* tree = nullptr; // of the view kept for the polls
    QWidget* view = nullptr;
};

using Build = std::function<QWidget*()>;

QWidget* shown(const Build& build)
{
    QWidget* view = build();
    view->resize(1400, 800);
    view->show();
    QCoreApplication::processEvents();
    return view;
}

// What a shown view takes with no visitor at all (its window's backing store, the header, the
// style's caches), to be left out of the heap per row; measured with nobody online, after a
// first view has made what is made only once (fonts, style).
size_t fixedCost(const Build& build)
{
    delete shown(build);
    QCoreApplication::processEvents();
    const size_t before = heapInUse();
    const std::unique_ptr<QWidget> view(shown(build));
    return heapInUse() - before;
}

// Built three times (the first two destroyed again at once): the middle figures count. The
// third stays for the polls and is destroyed after them.
void buildThrice(const Build& build, size_t fixed, Figures& f)
{
    QVector<double> builds, perRow;
    QElapsedTimer clock;
    for (int k = 0; k < 3; ++k) {
        const size_t heapBefore = heapInUse();
        clock.start();
        f.view = shown(build);
        builds << clock.nsecsElapsed() / 1e6;
        perRow << (double(heapInUse() - heapBefore) - double(fixed)) / online;
        if (k == 2)
            break;
        clock.start();
        delete f.view;
        f.destroys << clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    f.build = median(builds);
    f.perRow = median(perRow);
    f.tree = qobject_cast<QTreeView*>(f.view);
    if (!f.tree)
        f.tree = f.view->findChild<QTreeView*>();
}

// The next pass of the event loop, for one tree: its layout, then its paint.
double layoutAndPaint(QTreeView* tree)
{
    QElapsedTimer clock;
    clock.start();
    tree->doItemsLayout();
    tree->viewport()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

// Every visitor of a list of count: all online, every record changed in every round; with
// moves, one in a hundred changes its state in a round, else all keep theirs.
Visitor* changedRecord(int n, int round, bool moves)
{
    const int state = (n % 3 + (moves && n % 100 == round % 100 ? round : 0)) % 3;
    Visitor* v = record(n, round, state);
    v->timeOnSite = QTime(0, 0).addSecs((n * 13) % 7200 + round * 30);
    return v;
}

// The poll, made as the network thread makes it (not on the interface thread's time) and
// handed over by post.
std::function<void()> everyRecordChanged(VisitorHelper* store, int count, int round, bool moves)
{
    QStringList ids;
    QVector<Visitor*> records;
    ids.reserve(count);
    records.reserve(count);
    for (int n = 0; n < count; ++n) {
        ids << idOf(n);
        records << changedRecord(n, round, moves);
    }
    return [store, ids, records] {
        QMetaObject::invokeMethod(
            store, [store, ids, records] { store->NewVisitorsFromUpdater(ids, records); },
            Qt::QueuedConnection);
    };
}

// A zero-delay timer, which fires on every turn of the event loop: the longest gap between two
// of its ticks is the longest the loop was kept from turning.
class Heartbeat : public QObject
{
public:
    void start()
    {
        longest = 0;
        clock.start();
        last = 0;
        timer.start(0, this);
    }
    double stop()
    {
        timer.stop();
        return longest / 1e6;
    }
    qint64 ticks = 0;

protected:
    void timerEvent(QTimerEvent*) override
    {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
        ++ticks;
    }

private:
    QBasicTimer timer;
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
};

// Every visitor of the store under its group in the tree, with the group's title counting
// them, and every group in order of time on site (longest first).
bool shows(const QTreeView* tree, VisitorHelper* store)
{
    const QAbstractItemModel* model = tree->model();
    int rows = 0;
    for (int g = 0; g < 3; ++g) {
        const QModelIndex parent = model->index(g, 0);
        const int count = model->rowCount(parent);
        rows += count;
        QTime previous(23, 59, 59, 999);
        for (int r = 0; r < count; ++r) {
            const QString id = model->index(r, 0, parent).data(Qt::UserRole).toString();
            const Visitor* v = store->visitorById(id, false);
            const QString state = v ? v->state : QString();
            const int group = state == QLatin1String("browse") ? 1 : (state == QLatin1String("busy") ? 2 : 0);
            if (!v || group != g || previous < v->timeOnSite)
                return false;
            previous = v->timeOnSite;
        }
    }
    return rows == store->onlineCount();
}

struct Stall
{
    double longest = 0; // ms, the longest turn of the event loop
    double update = 0;  // ms, the view's own update of a poll (all its notices), median
};

// The longest turn of the event loop over polls of count visitors in which every record
// changed, for a view made by build (the store filled with them first), until the store has
// merged the poll and the tree has laid it out and painted it; and the view's own share, timed
// between two receivers of the store's notices around it. right, when given, is cleared
// when the tree did not show the store after a poll.
Stall longestStall(VisitorHelper* store, const Build& build, int count, int polls, bool moves, bool* right)
{
    store->NewVisitorsFromUpdater({}, {});
    everyRecordChanged(store, count, 0, moves)();
    do
        QCoreApplication::processEvents();
    while (store->property("merging").toBool() || store->onlineCount() != count);
    QElapsedTimer clock;
    clock.start();
    qint64 began = 0, spent = 0;
    QObject marks;
    QObject::connect(store, &VisitorHelper::VisitorChanged, &marks, [&] { began = clock.nsecsElapsed(); });
    const std::unique_ptr<QWidget> view(shown(build));
    QObject::connect(store, &VisitorHelper::VisitorChanged, &marks,
                     [&] { spent += clock.nsecsElapsed() - began; });
    QTreeView* tree = qobject_cast<QTreeView*>(view.get());
    if (!tree)
        tree = view->findChild<QTreeView*>();
    Heartbeat beat;
    Stall result;
    QVector<double> updates;
    for (int round = 1; round <= polls; ++round) {
        const auto handOver = everyRecordChanged(store, count, round, moves);
        QCoreApplication::processEvents();
        spent = 0;
        beat.start();
        handOver();
        // Until the tree shows the poll, and then until it was laid out and painted.
        QElapsedTimer waited;
        waited.start();
        while (waited.elapsed() < 60000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            if (!store->property("merging").toBool() && store->onlineCount() == count && beat.ticks > 0)
                break;
        }
        const qint64 ticks = beat.ticks;
        while (beat.ticks < ticks + 5)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        result.longest = std::max(result.longest, beat.stop());
        updates << spent / 1e6;
        if (right)
            *right = *right && shows(tree, store);
    }
    result.update = median(updates);
    return result;
}

void destroy(Figures& f)
{
    QElapsedTimer clock;
    clock.start();
    delete f.view;
    f.destroy = clock.nsecsElapsed() / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv,
                                   Bench::ScratchHome | Bench::Widgets | Bench::Offscreen |
                                       Bench::NoDebugLines | Bench::ConsoleNames);
    Q_INIT_RESOURCE(Images);
    Settings::customFields.setValue(QStringLiteral("Basket;Order"));
    Settings::language.setValue(QStringLiteral("en"));
    const int polls = argc > 1 ? std::max(1, std::min(classes - 1, std::atoi(argv[1]))) : 20;

    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    VisitorHelper* store = Core::visitors();
    Core::customFields();

    const Build buildFloor = [store] {
        auto* tree = new QTreeView;
        auto* model = new FloorModel(store);
        tree->setModel(model);
        model->setParent(tree); // goes with the tree
        for (int g = 0; g < 3; ++g)
            tree->setFirstColumnSpanned(g, QModelIndex(), true);
        tree->expandAll();
        return tree;
    };
    const Build buildList = [] { return new VisitorListView(nullptr); };
    const size_t floorFixed = fixedCost(buildFloor);
    const size_t listFixed = fixedCost(buildList);

    // Both views live through the same polls, each update timed between two receivers of
    // the store's notice around it, so that both meet the same load of the machine; which
    // of the two hears the notice first changes from poll to poll.
    Polls sequence;
    sequence.reset(store);
    QCoreApplication::processEvents();
    Figures floor, list;
    buildThrice(buildFloor, floorFixed, floor);
    buildThrice(buildList, listFixed, list);
    auto* floorModel = static_cast<FloorModel*>(floor.tree->model());
    QElapsedTimer clock;
    clock.start();
    qint64 marks[3] = {0, 0, 0};
    QObject context;
    const auto order = [&](bool floorFirst) {
        QObject::disconnect(store, nullptr, &context, nullptr);
        QObject::disconnect(store, nullptr, list.view, nullptr);
        for (int k = 0; k < 3; ++k) {
            if (k == 1 || k == 2) {
                if ((k == 1) == floorFirst)
                    floorModel->listen();
                else
                    QObject::connect(
                        store, SIGNAL(VisitorChanged(const QVector<Visitor*>*, QStringList, QStringList)),
                        list.view, SLOT(VisitorChanged(const QVector<Visitor*>*, QStringList, QStringList)));
            }
            QObject::connect(store, &VisitorHelper::VisitorChanged, &context,
                             [&marks, &clock, k] { marks[k] = clock.nsecsElapsed(); });
        }
    };

    QVector<double> merges, ratios;
    for (int round = 1; round <= polls; ++round) {
        const bool floorFirst = round % 2;
        order(floorFirst);
        QStringList ids;
        QVector<Visitor*> records;
        sequence.make(round, ids, records);
        const qint64 start = clock.nsecsElapsed();
        store->NewVisitorsFromUpdater(ids, records);
        const qint64 end = clock.nsecsElapsed();
        const double first = (marks[1] - marks[0]) / 1e6, second = (marks[2] - marks[1]) / 1e6;
        floor.updates << (floorFirst ? first : second);
        list.updates << (floorFirst ? second : first);
        ratios << list.updates.last() / floor.updates.last();
        merges << (end - start - (marks[2] - marks[0])) / 1e6;
        list.layouts << layoutAndPaint(list.tree);
        floor.layouts << layoutAndPaint(floor.tree);
        QCoreApplication::processEvents();
        if (store->onlineCount() != online) {
            std::fprintf(stderr, "store holds %d visitors, expected %d\n", store->onlineCount(), online);
            return 1;
        }
    }
    destroy(list);
    destroy(floor);

    std::printf("visitor list: %d visitors online, per poll 500 moved, 250 removed and 250 added, %d polls\n",
                online, polls);
    std::printf("visitor list %d poll: %.1f ms, %.1fx one-layout floor\n", online, median(list.updates),
                median(ratios));
    std::printf("visitor list %d heap per row: %.0f B, %.1fx floor\n", online, list.perRow,
                list.perRow / floor.perRow);
    std::printf("visitor list %d build: %.0f ms\n", online, list.build);
    std::printf("visitor list %d destroy: %.0f ms\n", online, list.destroy);
    std::printf("  destroyed after the polls (as at a language change or the exit); fresh: %.0f ms\n",
                median(list.destroys));
    std::printf("  update per poll: list %.1f ms (%s), floor %.1f ms (%s); list / floor per poll %s\n",
                median(list.updates), qPrintable(range(list.updates)), median(floor.updates),
                qPrintable(range(floor.updates)), qPrintable(range(ratios)));
    std::printf("  store merge per poll: %.1f ms; list update / merge %.1fx\n", median(merges),
                median(list.updates) / median(merges));
    std::printf("  tree layout and paint after a poll: list %.1f ms (%s), floor %.1f ms\n",
                median(list.layouts), qPrintable(range(list.layouts)), median(floor.layouts));
    std::printf("  floor: heap per row %.0f B, build %.0f ms, destroy %.0f ms\n", floor.perRow, floor.build,
                floor.destroy);

    // The stalls, each view alone on the store.
    QObject::disconnect(store, nullptr, &context, nullptr);
    const int stallPolls = 4;
    std::printf("longest stall of the interface, polls in which every record changed (%d polls each):\n",
                stallPolls);
    for (const bool moves : {false, true}) {
        std::printf(moves ? "every record changed, one in a hundred moved to another group:\n"
                          : "every record changed, none moved (each visitor's time on site grows alike):\n");
        for (const int count : {10000, 20000, 30000, 50000}) {
            bool listRight = true, wholeRight = true;
            // The floor takes each poll whole, as one notice; so does the list in the second run.
            const QVariant slices = store->property("sliceRecords");
            store->setProperty("sliceRecords", 0);
            const Stall floorStall = longestStall(store, buildFloor, count, stallPolls, moves, nullptr);
            const Stall whole = longestStall(store, buildList, count, stallPolls, moves, &wholeRight);
            store->setProperty("sliceRecords", slices);
            const Stall sliced = longestStall(store, buildList, count, stallPolls, moves, &listRight);
            std::printf("visitor list %d stall: %.0f ms, floor %.0f ms%s\n", count, sliced.longest,
                        floorStall.longest,
                        listRight && wholeRight ? "" : " (the list did NOT show the store)");
            std::printf("  each poll as one notice: list update %.0f ms, floor %.0f ms; stall %.0f ms\n",
                        whole.update, floorStall.update, whole.longest);
            std::printf("  in slices: list update %.0f ms in all\n", sliced.update);
        }
    }
    store->NewVisitorsFromUpdater({}, {});
    Core::stopWorkers();
    return 0;
}
