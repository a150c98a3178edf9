// The visitor list as the operator sees it: real widgets over the real visitor store and
// interface hub, driven by mouse events and read back from the tree's model and pixels.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Visitors/GroupDelegate.h"
#include "Desktop/Visitors/VisitorListModel.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Desktop/Visitors/VisitorTreeView.h"
#include "Network/Visitor.h"
#include "support/ConsoleSession.h"
#include "support/UrlSink.h"
#include "visitors/VisitorTestSupport.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QDesktopServices>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QSignalSpy>
#include <QTextDocument>
#include <QToolTip>
#include <QtTest>

#include <memory>

using namespace VisitorTest;

namespace {
// The order of the three group rows at the top of the model: Chat is row 0, Browsing row 1, Busy
// row 2, as idsUnder and title use them.
enum Group
{
    Chat,
    Browsing,
    Busy
};
// With the setting "Order;Basket" made in initTestCase, Basket sorts first and so takes column 11.
const int basketColumn = 11; // custom columns follow the fixed ones, sorted by name
const int orderColumn = 12;

// A browsing visitor with one column's value set.
Visitor* withValue(const QString& id, int column, const QString& value)
{
    // Maps a column number to the field that column shows. Column 4 takes seconds, so "3600" gives
    // 01:00:00; column 5 takes "country|city" in both languages, so "Chile|" gives country Chile
    // and an empty city; any column not listed, 11 among them, fills the Basket custom field.
    return record(id, "browse", [column, value](Visitor* v) {
        switch (column) {
        case 0:
            v->customName = value;
            break;
        case 2:
            v->visits = value;
            break;
        case 3:
            v->viewedPages = value;
            break;
        case 4:
            v->timeOnSite = QTime(0, 0).addSecs(value.toInt());
            break;
        case 5:
            v->country = v->countryEn = value.section('|', 0, 0);
            v->city = v->cityEn = value.section('|', 1);
            break;
        case 6:
            v->os = value;
            break;
        case 7:
            v->browserName = value;
            break;
        case 8:
            v->ip = value;
            break;
        case 9:
            v->currentOperator = value;
            break;
        case 10:
            v->currentUrl = value;
            break;
        default:
            v->customFields.insert(QStringLiteral("Basket"), value);
            break;
        }
    });
}

} // namespace

// init builds a fresh view, finds its tree and wraps the tree's model in a
// QAbstractItemModelTester, whose checks run on every change the model reports; cleanup takes them
// down in reverse order, closes the chat tabs a slot opened and puts the shown custom fields back.
// The store is shared by all slots, so init starts each one with a poll that leaves nobody online.
class TestVisitorList : public QObject
{
    Q_OBJECT

    std::unique_ptr<VisitorListView> view;
    VisitorTreeView* tree = nullptr;
    std::unique_ptr<QAbstractItemModelTester> modelChecks; // the model's own rules, after every change
    UrlSink sink{{"http", "https", "javascript", "file", "data", "ftp", "mailto"}};
    QStringList openTabs; // closed again after each test, so no visitor stays in the store

    const QAbstractItemModel* model() const { return tree->model(); }
    // The cell of a visitor's row in the given column, or an invalid index when no row has that
    // identifier.
    QModelIndex cell(const QString& id, int column) const { return cellOf(model(), id, column); }
    // The text of a group row, such as "Chat - 2" for a Chat group of two visitors.
    QString title(int group) const { return model()->index(group, 0).data().toString(); }

    void showView()
    {
        // The fixed widths alone add up to 1140 pixels; this size leaves room for the custom
        // columns after them, and clicks by cell centre need the window exposed.
        view->resize(1600, 700);
        view->show();
        QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    }
    QPoint centre(const QModelIndex& index) const { return tree->visualRect(index).center(); }
    void click(const QModelIndex& index)
    {
        // Clicks the middle of the cell's visual rectangle in the viewport, where the tree takes
        // mouse events.
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, centre(index));
    }
    // As the window system delivers it: press, release, press turned into a double click, release.
    void doubleClick(const QPoint& at)
    {
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mousePress(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(tree->viewport(), Qt::LeftButton, {}, at);
    }
    void moveTo(const QPoint& position)
    {
        // A move with no button held, sent straight to the viewport as hovering produces it.
        QMouseEvent move(QEvent::MouseMove, position, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(tree->viewport(), &move);
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(Images);
        ConsoleSession::prepareApplication();
        // Shown custom fields as the settings window would have saved them, in any order.
        Settings::customFields.setValue(QStringLiteral("Order;Basket"));
        Core::initialize();
    }

    void cleanupTestCase()
    {
        view.reset();
        Core::stopWorkers();
    }

    void init()
    {
        // The store is shared by every slot, so a poll with nobody online clears what earlier
        // slots left before the new view reads it.
        poll({}); // nobody online
        view = std::make_unique<VisitorListView>(nullptr);
        tree = view->findChild<VisitorTreeView*>(QStringLiteral("list"));
        QVERIFY(tree);
        // The QtTest mode turns any breach of the model's rules into a failure of the running
        // slot.
        modelChecks = std::make_unique<QAbstractItemModelTester>(
            tree->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        sink.urls.clear();
    }

    void cleanup()
    {
        // The tester goes first, while the model it watches still exists.
        modelChecks.reset();
        view.reset();
        for (const QString& id : qAsConst(openTabs))
            emit Core::ui()->closeTab(id);
        openTabs.clear();
        *Core::customFields()->shownFields = {QStringLiteral("Order"), QStringLiteral("Basket")};
    }

    void formAndEmptyList()
    {
        QCOMPARE(view->objectName(), QStringLiteral("VisitorListView"));
        QCOMPARE(view->size(), QSize(865, 516));
        auto* layout = view->findChild<QGridLayout*>(QStringLiteral("gridLayout"));
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QCOMPARE(tree->frameShape(), QFrame::NoFrame);
        QCOMPARE(tree->indentation(), 0);
        QVERIFY(tree->isSortingEnabled());
        QCOMPARE(tree->editTriggers(), QAbstractItemView::NoEditTriggers);
        QVERIFY(qobject_cast<GroupDelegate*>(tree->itemDelegate()));
        // Longest on the site first.
        QCOMPARE(tree->header()->sortIndicatorSection(), 4);
        QCOMPARE(tree->header()->sortIndicatorOrder(), Qt::DescendingOrder);

        const QStringList header = {"Name",        "Id",     "Visits",  "Pages", "Time on site",
                                    "Сity",        "Os",     "Browser", "Ip",    "Current operator",
                                    "Current url", "Basket", "Order"};
        QCOMPARE(model()->columnCount(), header.size());
        for (int c = 0; c < header.size(); ++c)
            QCOMPARE(model()->headerData(c, Qt::Horizontal).toString(), header.at(c));
        QVERIFY(tree->isColumnHidden(1));
        // Widths of the 11 fixed columns in order; -1 marks the hidden Id column, which is not
        // checked.
        const int widths[] = {150, -1, 60, 60, 85, 85, 100, 100, 120, 100, 280};
        for (int c = 0; c < 11; ++c) {
            if (widths[c] > 0)
                QCOMPARE(tree->columnWidth(c), widths[c]);
        }

        // The three groups, expanded, spanned, empty.
        QCOMPARE(model()->rowCount(), 3);
        QCOMPARE(title(Chat), QStringLiteral("Chat - 0"));
        QCOMPARE(title(Browsing), QStringLiteral("Browsing - 0"));
        QCOMPARE(title(Busy), QStringLiteral("Busy - 0"));
        for (int g = 0; g < 3; ++g) {
            // Each group row is expanded, its first column spans the row, and role 14 holds its
            // group number.
            QVERIFY(tree->isExpanded(model()->index(g, 0)));
            QVERIFY(tree->isFirstColumnSpanned(g, QModelIndex()));
            QCOMPARE(model()->index(g, 0).data(14).toInt(), g);
        }
    }

    // The header shows the one translatable text's parts over the fixed columns, in the order
    // of the model's table of columns, and the custom fields only after them.
    void headerTextNamesTheTableOfColumns()
    {
        QStringList parts;
        // FixedColumns is 11 here, the number of names in the joined string.
        for (int c = 0; c < VisitorListModel::FixedColumns; ++c)
            parts << model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(parts.join(QLatin1Char(';')),
                 QStringLiteral(
                     "Name;Id;Visits;Pages;Time on site;Сity;Os;Browser;Ip;Current operator;Current url"));
        // No custom header repeats a fixed column's name.
        for (int c = VisitorListModel::FixedColumns; c < model()->columnCount(); ++c)
            QVERIFY(!parts.contains(model()->headerData(c, Qt::Horizontal).toString()));
    }

    void listFillsFromTheStore()
    {
        poll({"a", "b"}, {record("a", "browse"), record("b", "busy")});
        // Made after the poll, it fills from what the store holds, not from notices.
        VisitorListView second(nullptr); // a list made later shows what the store holds
        const QAbstractItemModel* m = second.findChild<VisitorTreeView*>(QStringLiteral("list"))->model();
        QCOMPARE(idsUnder(m, Browsing), QStringList{"a"});
        QCOMPARE(idsUnder(m, Busy), QStringList{"b"});
        // A group's title counts its rows.
        QCOMPARE(m->index(Busy, 0).data().toString(), QStringLiteral("Busy - 1"));
    }

    void addedVisitorGoesToItsGroup_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<int>("group");
        // Only the exact lowercase states chat, browse and busy choose a group by name; offline,
        // an empty state and "Browse" in capitals all go under Chat.
        QTest::newRow("chat") << "chat" << int(Chat);
        QTest::newRow("browse") << "browse" << int(Browsing);
        QTest::newRow("busy") << "busy" << int(Busy);
        QTest::newRow("offline") << "offline" << int(Chat);
        QTest::newRow("empty") << "" << int(Chat);
        QTest::newRow("capitals") << "Browse" << int(Chat);
    }
    void addedVisitorGoesToItsGroup()
    {
        QFETCH(QString, state);
        QFETCH(int, group);
        poll({"v1"}, {record("v1", state)});
        for (int g = 0; g < 3; ++g)
            QCOMPARE(idsUnder(model(), g), g == group ? QStringList{"v1"} : QStringList());
        QCOMPARE(title(group).right(4), QStringLiteral(" - 1"));
        // UserRole + 4 on the name cell keeps the state as given, capitals included.
        QCOMPARE(cell("v1", 0).data(Qt::UserRole + 4).toString(), state);
    }

    void stateChangesMoveRows()
    {
        poll({"a", "b", "c"}, {record("a", "browse"), record("b", "browse"), record("c", "browse")});
        QCOMPARE(title(Browsing), QStringLiteral("Browsing - 3"));
        QCOMPARE(title(Chat), QStringLiteral("Chat - 0"));

        // A poll with fewer records than visitors online changes only the visitors it carries; a
        // and c keep their rows.
        poll({"a", "b", "c"}, {record("b", "chat")});
        QCOMPARE(idsUnder(model(), Chat), QStringList{"b"});
        QCOMPARE(title(Chat), QStringLiteral("Chat - 1"));
        QCOMPARE(title(Browsing), QStringLiteral("Browsing - 2"));

        // Same state: stays in its group, with the new values.
        poll({"a", "b", "c"}, {record("a", "browse", [](Visitor* v) { v->visits = QStringLiteral("7"); })});
        QVERIFY(idsUnder(model(), Browsing).contains("a"));
        // Column 2 shows the visits of the newer record.
        QCOMPARE(cell("a", 2).data().toString(), QStringLiteral("7"));

        // An unknown state moves the row under Chat.
        poll({"a", "b", "c"}, {record("c", "away")});
        QCOMPARE(idsUnder(model(), Browsing), QStringList{"a"});
        // Chat now holds b and c.
        QCOMPARE(idsUnder(model(), Chat).size(), 2);
    }

    void addedTwiceAndUnknownDeletions()
    {
        QVector<Visitor*> twice{record("a", "chat")};
        // Calls the view's VisitorChanged slot directly with the same record added twice, the
        // second time also deleting an unknown identifier; the arguments are the added records,
        // the modified identifiers and the deleted identifiers.
        QMetaObject::invokeMethod(view.get(), "VisitorChanged", Q_ARG(const QVector<Visitor*>*, &twice),
                                  Q_ARG(QStringList, {}), Q_ARG(QStringList, {}));
        QMetaObject::invokeMethod(view.get(), "VisitorChanged", Q_ARG(const QVector<Visitor*>*, &twice),
                                  Q_ARG(QStringList, {}), Q_ARG(QStringList, QStringList{"nobody"}));
        // A second addition of a listed visitor makes no second row, and deleting "nobody" removes
        // nothing.
        QCOMPARE(idsUnder(model(), Chat), QStringList{"a"});
        QCOMPARE(title(Chat), QStringLiteral("Chat - 1"));
        // This record never went to the store, so the slot deletes it itself.
        delete twice.first();
    }

    void visitorsWhoLeaveLoseTheirRow()
    {
        poll({"a", "b"}, {record("a", "chat"), record("b", "busy")});
        // A poll that leaves a out of the online list removes its row.
        poll({"b"});
        QCOMPARE(idsUnder(model(), Chat), QStringList());
        QCOMPARE(idsUnder(model(), Busy), QStringList{"b"});
        QCOMPARE(title(Chat), QStringLiteral("Chat - 0"));
        // Back again: one row again.
        poll({"a", "b"}, {record("a", "chat")});
        // Coming back with a record gives one row again, not two.
        QCOMPARE(idsUnder(model(), Chat), QStringList{"a"});
    }

    // After every poll the list holds exactly the store's visitors, each under the group of
    // its state and with its current values, as a list built afresh would.
    // A step is "ids|records" (a record "id:state:visits") or "open id" / "close id" (its tab).
    // With a slice, a poll of more records is merged in slices of that many, and the list must
    // follow the store after every one of them.
    void listFollowsTheStore_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<int>("slice");
        // a gets a record while not online; once back, it must show visits 3, from its newest
        // record.
        QTest::newRow("changed while leaving")
            << QStringList{"a|a:browse:1", "|a:browse:2", "a|a:browse:3"} << 0;
        // With a's tab open, a stays in the store after leaving, and the list must follow its
        // records until the tab closes.
        QTest::newRow("changed while leaving, tab open")
            << QStringList{"a b|a:chat:1 b:chat:1", "open a", "b|a:chat:2", "a b|a:busy:3", "b|", "close a"}
            << 0;
        // Two records for a in one poll while it is offline; the list must match whichever the
        // store keeps.
        QTest::newRow("two records while leaving")
            << QStringList{"a|a:chat:1", "|a:chat:2 a:browse:3", "a|"} << 0;
        QTest::newRow("left, then back")
            << QStringList{"a b|a:chat:1 b:browse:1", "b|", "a b|a:browse:2", "a b|b:chat:2", "a|"} << 0;
        QTest::newRow("moved and modified in one poll")
            << QStringList{"a b c|a:chat:1 b:chat:1 c:browse:1", "a b c|a:browse:2 b:chat:2 c:busy:2",
                           "a c|c:chat:3 a:busy:3", "a c d|d:browse:4 a:busy:4"}
            << 0;
        // A change of visits alone moves a row within Chat, since the visits also set the minutes
        // on the site.
        QTest::newRow("one changed, out of its place")
            << QStringList{"a b c|a:chat:1 b:chat:2 c:chat:3", "a b c|a:chat:5", "a b c|c:chat:0",
                           "a b c|b:chat:2"}
            << 0;
        // The third step carries six records, so with slices of two it is merged over three turns
        // of the event loop.
        QTest::newRow("moved, modified, gone and back, sliced")
            << QStringList{"a b c d e|a:chat:1 b:chat:1 c:browse:1 d:busy:1 e:browse:1", "open d",
                           "a b c e f|a:browse:2 b:chat:2 c:busy:2 e:chat:2 f:browse:2 d:busy:2",
                           "a c d e f|c:chat:3 a:busy:3 d:chat:3 f:chat:0 e:browse:9", "close d"}
            << 2;
        // Slices of one: each four-record poll is merged over four turns.
        QTest::newRow("every record changed, sliced")
            << QStringList{"a b c d|a:chat:1 b:chat:2 c:chat:3 d:browse:4",
                           "a b c d|a:chat:5 b:chat:6 c:chat:7 d:browse:8",
                           "a b c d|a:chat:9 b:browse:1 c:chat:2 d:browse:3"}
            << 1;
    }

    void listFollowsTheStore()
    {
        QFETCH(QStringList, steps);
        QFETCH(int, slice);
        VisitorHelper* store = Core::visitors();
        // A slice of 0 keeps the store's default.
        if (slice)
            store->setSliceRecords(slice);
        // The guard restores the default even when a QCOMPARE returns from the slot early.
        const auto restore =
            qScopeGuard([store] { store->setSliceRecords(VisitorHelper::defaultSliceRecords); });
        // The rows by group with their visits, and whether each group is in order: longest on
        // the site first (the visits stand for the minutes on the site too).
        const auto shown = [](const QAbstractItemModel* m) {
            QStringList lines;
            for (int g = 0; g < 3; ++g) {
                const QStringList ids = idsUnder(m, g);
                lines << m->index(g, 0).data().toString();
                // A group's first row is compared with 23:59:59, which no time here exceeds.
                QTime previous(23, 59, 59);
                for (const QString& id : ids) {
                    // Role 14 on the time column holds the QTime the column sorts by.
                    const QTime time = cellOf(m, id, 4).data(14).toTime();
                    lines << QStringLiteral("%1 %2 %3").arg(g).arg(id, cellOf(m, id, 2).data().toString());
                    if (previous < time)
                        lines << QStringLiteral("%1 out of order").arg(id);
                    previous = time;
                }
            }
            lines.sort();
            return lines;
        };
        for (const QString& step : qAsConst(steps)) {
            if (step.startsWith(QLatin1String("open ")) || step.startsWith(QLatin1String("close "))) {
                const QString id = step.section(QLatin1Char(' '), 1);
                if (step.startsWith(QLatin1String("open "))) {
                    openTabs << id;
                    // An open chat tab keeps a departing visitor in the store; the identifier is
                    // noted so that cleanup closes the tab even if the steps do not.
                    emit Core::ui()->openChat(id, true);
                } else {
                    emit Core::ui()->closeTab(id);
                }
                continue;
            }
            QVector<Visitor*> records;
            for (const QString& r :
                 step.section(QLatin1Char('|'), 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
                records << record(r.section(QLatin1Char(':'), 0, 0), r.section(QLatin1Char(':'), 1, 1),
                                  [r](Visitor* v) {
                                      v->visits = r.section(QLatin1Char(':'), 2);
                                      v->timeOnSite = QTime(0, 0).addSecs(60 * v->visits.toInt());
                                  });
            int notices = 0;
            QObject context;
            // Counts VisitorChanged notices during this step only; the context object is destroyed
            // at the end of the step, which disconnects the lambda.
            connect(store, &VisitorHelper::VisitorChanged, &context, [&notices] { ++notices; });
            poll(step.section(QLatin1Char('|'), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts), records);
            if (slice)
                QCOMPARE(store->merging(), records.size() > slice);
            for (int seen = 1;; ++seen) {
                QStringList expected;
                int counts[3] = {0, 0, 0};
                // items() gives a new vector, which this scope owns and frees.
                const std::unique_ptr<QVector<Visitor*>> stored(Core::visitors()->items());
                // Groups by the same rule as the list: browse, busy, or else Chat.
                for (const Visitor* v : *stored) {
                    const int g = v->state == QLatin1String("browse")
                                      ? Browsing
                                      : (v->state == QLatin1String("busy") ? Busy : Chat);
                    ++counts[g];
                    expected << QStringLiteral("%1 %2 %3").arg(g).arg(v->id, v->visits);
                }
                expected << QStringLiteral("Chat - %1").arg(counts[Chat])
                         << QStringLiteral("Browsing - %1").arg(counts[Browsing])
                         << QStringLiteral("Busy - %1").arg(counts[Busy]);
                expected.sort();
                QCOMPARE(shown(model()), expected);
                VisitorListView fresh(nullptr);
                // A list built afresh from the store must show the same thing after every slice.
                QCOMPARE(shown(fresh.findChild<VisitorTreeView*>(QStringLiteral("list"))->model()), expected);
                if (!store->merging())
                    break;
                // The next slice, in a later turn of the event loop.
                QCOMPARE(notices, seen);
                QElapsedTimer waited;
                waited.start();
                // Lets the event loop run, for up to ten seconds, until the next slice is merged.
                while (notices == seen && waited.elapsed() < 10000)
                    QCoreApplication::processEvents();
                QCOMPARE(notices, seen + 1);
            }
            if (slice)
                QCOMPARE(notices, std::max(1, int((records.size() + slice - 1) / slice)));
        }
    }

    // A poll that changes the values of many rows and moves none tells the tree once per
    // group, not once per row (which the tree pays for with a search of all its rows each).
    void valuesChangedInPlaceOneNoticePerGroup()
    {
        // Builds a record with a given time on site and visits.
        const auto stay = [](const QString& id, const char* state, int seconds, int visits) {
            return record(id, state, [seconds, visits](Visitor* v) {
                v->timeOnSite = QTime(0, 0).addSecs(seconds);
                v->visits = QString::number(visits);
            });
        };
        QStringList online;
        QVector<Visitor*> first, second;
        for (int n = 0; n < 60; ++n) {
            const QString id = QStringLiteral("r%1").arg(n);
            online << id;
            // Odd numbers chat, even browse: 30 rows per group, and times of 1000 - n keep each
            // group's order the same in both polls.
            first << stay(id, n % 2 ? "chat" : "browse", 1000 - n, 1);
            second << stay(id, n % 2 ? "chat" : "browse", 1000 - n, 2);
        }
        poll(online, first);
        showView();
        QSignalSpy changed(model(), &QAbstractItemModel::dataChanged);
        QSignalSpy layouts(model(), &QAbstractItemModel::layoutChanged);
        // Only the visits change, so no row moves.
        poll(online, second);
        QCOMPARE(layouts.count(), 0);
        // One dataChanged per group, each from row 0 to row 29 across every column under one group
        // parent.
        QCOMPARE(changed.count(), 2);
        for (const QList<QVariant>& notice : qAsConst(changed)) {
            const QModelIndex from = notice.at(0).toModelIndex(), to = notice.at(1).toModelIndex();
            QCOMPARE(from.parent(), to.parent());
            QCOMPARE(from.row(), 0);
            QCOMPARE(to.row(), 29);
            QCOMPARE(from.column(), 0);
            QCOMPARE(to.column(), model()->columnCount() - 1);
        }
        for (const QString& id : qAsConst(online))
            QCOMPARE(cell(id, 2).data().toString(), QStringLiteral("2"));
        QVERIFY(!view->grab().isNull());
    }

    // The operator's selection stays on its visitor while polls move, add and remove rows
    // around it, and goes with the visitor when it leaves.
    void selectionStaysOnItsVisitor()
    {
        const auto stay = [](const QString& id, int seconds) {
            return record(id, "browse",
                          [seconds](Visitor* v) { v->timeOnSite = QTime(0, 0).addSecs(seconds); });
        };
        // Times of 30, 20 and 10 seconds put a, b and c in that order under Browsing.
        poll({"a", "b", "c"}, {stay("a", 30), stay("b", 20), stay("c", 10)});
        showView();
        QCOMPARE(idsUnder(model(), Browsing), (QStringList{"a", "b", "c"}));
        // Selects b's row by clicking its visits cell.
        click(cell("b", 2));
        QCOMPARE(tree->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("b"));

        // b longest on the site now, a gone, d new before it: b moves to the top.
        poll({"b", "c", "d"}, {stay("b", 90), stay("d", 40), record("c", "chat")});
        QCOMPARE(idsUnder(model(), Browsing), (QStringList{"b", "d"}));
        QCOMPARE(tree->currentIndex().data(Qt::UserRole).toString(), QStringLiteral("b"));
        // The current cell stays in the clicked column.
        QCOMPARE(tree->currentIndex().column(), 2);
        const QModelIndexList selected = tree->selectionModel()->selectedIndexes();
        QVERIFY(!selected.isEmpty());
        for (const QModelIndex& index : selected)
            QCOMPARE(index.data(Qt::UserRole).toString(), QStringLiteral("b"));
        QVERIFY(!view->grab().isNull());

        poll({"c", "d"});
        // Once b leaves, neither the current index nor any selected cell points at it.
        QVERIFY(tree->currentIndex().data(Qt::UserRole).toString() != QStringLiteral("b"));
        for (const QModelIndex& index : tree->selectionModel()->selectedIndexes())
            QVERIFY(index.data(Qt::UserRole).toString() != QStringLiteral("b"));
    }

    // A notice names as modified only visitors the store holds; an identifier it does not
    // hold is skipped, and showing the notice makes no visitor in the store.
    void modifiedUnknownVisitorIsNotMade()
    {
        poll({"known"}, {record("known", "chat")});
        int notices = 0;
        QObject context;
        connect(Core::visitors(), &VisitorHelper::VisitorChanged, &context, [&notices] { ++notices; });
        const int online = Core::visitors()->onlineCount();
        // No added records, and as modified one identifier the store lacks and one it holds.
        QMetaObject::invokeMethod(view.get(), "VisitorChanged", Q_ARG(const QVector<Visitor*>*, nullptr),
                                  Q_ARG(QStringList, (QStringList{"fresh", "known"})),
                                  Q_ARG(QStringList, {}));
        QCOMPARE(idsUnder(model(), Chat), QStringList{"known"});
        QCOMPARE(title(Chat), QStringLiteral("Chat - 1"));
        // The notice creates no "fresh" visitor in the store, leaves the online count as it was
        // and makes the store send no notice.
        QVERIFY(!Core::visitors()->visitorById(QStringLiteral("fresh"), false));
        QCOMPARE(Core::visitors()->onlineCount(), online);
        QCOMPARE(notices, 0);
    }

    void cellsOfARow()
    {
        poll({"v7"}, {record("v7", "browse", [](Visitor* v) {
                 v->visits = QStringLiteral("12");
                 v->viewedPages = QStringLiteral("x3");
                 v->timeOnSite = QTime(1, 2, 3);
                 v->city = QStringLiteral("Город");
                 v->cityEn = QString(); // no English name: the country stands in
                 v->country = QStringLiteral("Страна");
                 v->countryEn = QStringLiteral("Freedonia");
                 v->countryCode = QStringLiteral("ZZ");
                 v->os = QStringLiteral("windows 7");
                 v->browserName = QStringLiteral("Mozilla Firefox");
                 v->ip = QStringLiteral("192.0.2.7");
                 v->currentOperator = QStringLiteral("anna");
                 v->currentUrl = QStringLiteral("https://shop.example/item?id=7");
                 v->customFields.insert(QStringLiteral("Basket"), QStringLiteral("3 items"));
             })});
        const struct
        {
            int column;
            QVariant text, tooltip, key;
            bool link;
        } expected[] = {
            {0, "#v7", "Visitor #v7", "v7", true},
            {2, "12", "12", 12, false},
            {3, "x3", "x3", 0, false},
            {4, "01:02:03", "01:02:03", QTime(1, 2, 3), false},
            {5, "Freedonia", "Freedonia", "Freedonia,", false},
            {6, "windows 7", "windows 7", "windows 7", false},
            {7, "Mozilla Firefox", "Mozilla Firefox", "Mozilla Firefox", false},
            {8, "192.0.2.7", "192.0.2.7", "192.0.2.7", false},
            {9, "anna", "anna", "anna", false},
            {10, "https://shop.example/item?id=7", "https://shop.example/item?id=7",
             "https://shop.example/item?id=7", true},
            {basketColumn, "3 items", "3 items", "3 items", false},
            {orderColumn, "", "", "", false},
        };
        // With no custom name the name shows "#v7" with tooltip "Visitor #v7", sorts by the
        // identifier and is a link. Visits sort as the number 12, while "x3" in pages sorts as 0.
        // The city column, with no English city, shows the English country and sorts on
        // "Freedonia," (country, comma, empty city). The unset Order column is empty in every
        // role.
        for (const auto& e : expected) {
            const QModelIndex index = cell("v7", e.column);
            QVERIFY2(index.isValid(), qPrintable(QString::number(e.column)));
            QCOMPARE(index.data(Qt::DisplayRole), e.text);
            QCOMPARE(index.data(Qt::ToolTipRole), e.tooltip);
            QCOMPARE(index.data(14), e.key);
            // UserRole holds the visitor's identifier on every cell of its row.
            QCOMPARE(index.data(Qt::UserRole).toString(), QStringLiteral("v7"));
            QCOMPARE(index.data(Qt::UserRole + 2).toBool(), e.link);
        }
        QCOMPARE(cell("v7", 10).data(Qt::UserRole + 3).toString(),
                 QStringLiteral("https://shop.example/item?id=7"));
        // The hidden Id column shows the bare identifier, is a link and has no sort key.
        QCOMPARE(cell("v7", 1).data().toString(), QStringLiteral("v7"));
        QVERIFY(cell("v7", 1).data(Qt::UserRole + 2).toBool());
        QVERIFY(!cell("v7", 1).data(14).isValid());

        // Icons: of the images the resources hold, an empty one for a key with no image.
        const struct
        {
            int column;
            const char* path;
        } icons[] = {{0, ":/Images/Visitors/cobrowse_icon.png"}, {2, ":/Images/Visitors/pages.png"},
                     {3, ":/Images/Visitors/view.png"},          {4, ":/Images/Visitors/time.png"},
                     {5, ":/Images/Countries/zz.png"},           {6, ":/Images/Os/win7.png"},
                     {7, ":/Images/Browsers/firefox.png"}};
        // Each decoration is an icon with sizes only when its resource image exists; the images
        // are found from the lower-cased country code and from names the system and browser values
        // map to, such as "windows 7" to win7.png.
        for (const auto& i : icons) {
            const QVariant decoration = cell("v7", i.column).data(Qt::DecorationRole);
            QVERIFY(decoration.canConvert<QIcon>());
            QCOMPARE(!decoration.value<QIcon>().availableSizes().isEmpty(), QFile::exists(i.path));
        }
        // The city column's icon for code ZZ is expected empty whatever the resources hold.
        QVERIFY(cell("v7", 5).data(Qt::DecorationRole).value<QIcon>().availableSizes().isEmpty());
        // The IP column has no decoration at all.
        QVERIFY(!cell("v7", 8).data(Qt::DecorationRole).isValid());
    }

    void cityInTheLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("tooltip");
        QTest::addColumn<QString>("key");
        QTest::newRow("en") << "en"
                            << "Springfield"
                            << "Freedonia"
                            << "Freedonia,Springfield";
        QTest::newRow("ru") << "ru"
                            << "Город"
                            << "Страна"
                            << "Страна,Город";
    }
    void cityInTheLanguage()
    {
        QFETCH(QString, language);
        QFETCH(QString, text);
        QFETCH(QString, tooltip);
        QFETCH(QString, key);
        // The language at poll time decides how the row is written; switching back to English
        // afterwards leaves the row as written.
        Core::ui()->setLanguage(language, false);
        poll({"v1"}, {record("v1", "chat", [](Visitor* v) {
                 v->city = QStringLiteral("Город");
                 v->cityEn = QStringLiteral("Springfield");
                 v->country = QStringLiteral("Страна");
                 v->countryEn = QStringLiteral("Freedonia");
             })});
        Core::ui()->setLanguage(QStringLiteral("en"), false);
        QCOMPARE(cell("v1", 5).data().toString(), text);
        QCOMPARE(cell("v1", 5).data(Qt::ToolTipRole).toString(), tooltip);
        // The key joins country and city with a comma, in the language the row was written in.
        QCOMPARE(cell("v1", 5).data(14).toString(), key);
    }

    void sortingUsesTheSortKey_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("values"); // of visitors a, b, c
        QTest::addColumn<QStringList>("ascending");
        // Each row's shown texts would sort differently from its keys.
        QTest::newRow("name") << 0 << QStringList{"beta", "Alpha", ""} << QStringList{"b", "a", "c"};
        QTest::newRow("visits") << 2 << QStringList{"100", "9", "10"} << QStringList{"b", "c", "a"};
        QTest::newRow("pages") << 3 << QStringList{"20", "3", "abc"} << QStringList{"c", "b", "a"};
        QTest::newRow("time") << 4 << QStringList{"3600", "59", "60"} << QStringList{"b", "c", "a"};
        QTest::newRow("city") << 5 << QStringList{"Austria|Zwettl", "Chile|", "Belgium|Antwerp"}
                              << QStringList{"a", "c", "b"};
        QTest::newRow("os") << 6 << QStringList{"mac", "android", "linux"} << QStringList{"b", "c", "a"};
        QTest::newRow("browser") << 7 << QStringList{"Opera", "Chrome", "Safari"}
                                 << QStringList{"b", "a", "c"};
        QTest::newRow("ip") << 8 << QStringList{"192.0.2.3", "192.0.2.1", "192.0.2.2"}
                            << QStringList{"b", "c", "a"};
        QTest::newRow("operator") << 9 << QStringList{"boris", "anna", "cleo"} << QStringList{"b", "a", "c"};
        QTest::newRow("url") << 10
                             << QStringList{"https://b.example/", "https://c.example/", "https://a.example/"}
                             << QStringList{"c", "a", "b"};
        // The custom column sorts by the anchor text shown, alpha, beta, zeta, not by the markup.
        QTest::newRow("custom link text") << basketColumn
                                          << QStringList{"<a href='https://a.example/'>zeta</a>", "beta",
                                                         "<a href='https://c.example/'>alpha</a>"}
                                          << QStringList{"c", "b", "a"};
    }
    void sortingUsesTheSortKey()
    {
        QFETCH(int, column);
        QFETCH(QStringList, values);
        QFETCH(QStringList, ascending);
        const QStringList ids{"a", "b", "c"};
        QVector<Visitor*> records;
        for (int i = 0; i < 3; ++i)
            records << withValue(ids.at(i), column, values.at(i));
        // One in each other group, so that the group order shows.
        records << record("x", "chat") << record("y", "busy");
        const QStringList online = ids + QStringList{"x", "y"};
        poll(online, records);

        QStringList descending = ascending;
        std::reverse(descending.begin(), descending.end());
        for (Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            // Both orders keep the three group rows in place: only rows inside a group are sorted.
            tree->sortByColumn(column, order);
            QCOMPARE(idsUnder(model(), Browsing), order == Qt::AscendingOrder ? ascending : descending);
            QVERIFY(title(Chat).startsWith("Chat - "));
            QVERIFY(title(Browsing).startsWith("Browsing - "));
            QVERIFY(title(Busy).startsWith("Busy - "));
        }
        // A row refilled by a later poll goes back to its sorted place.
        tree->sortByColumn(column, Qt::AscendingOrder);
        const int first = ids.indexOf(ascending.first());
        // Polls again with the same value for the visitor first in ascending order; the refilled
        // row must return to the top.
        poll(online, {withValue(ids.at(first), column, values.at(first))});
        QCOMPARE(idsUnder(model(), Browsing), ascending);
    }

    // Each poll is applied at once, its rows merged in among those that stayed: few or many,
    // every group must be left complete and in order.
    void pollsKeepGroupsSorted_data()
    {
        QTest::addColumn<int>("visitors");
        QTest::newRow("few") << 12;
        QTest::newRow("many") << 400;
    }
    void pollsKeepGroupsSorted()
    {
        QFETCH(int, visitors);
        // Ascending by visits, column 2.
        tree->sortByColumn(2, Qt::AscendingOrder);
        const auto stateOf = [](int n, int round) {
            // (7n + 3·round) mod 5 picks the state: 0 or 1 browse, 2 or 3 chat, 4 busy; n = 1 in
            // round 0 gives 2, chat.
            const int k = (n * 7 + round * 3) % 5;
            return k < 2 ? "browse" : (k < 4 ? "chat" : "busy");
        };
        QMap<QString, QString> expected; // id -> state
        for (int round = 0; round < 4; ++round) {
            QStringList online;
            QVector<Visitor*> records;
            for (int n = 0; n < visitors; ++n) {
                const QString id = QStringLiteral("p%1").arg(n);
                // A sixth of the visitors are offline each round, a different sixth every time.
                if ((n + round) % 6 == 0) // these have left
                    continue;
                online << id;
                // A record is sent in the first round, for a visitor new or back this round, and
                // for every third visitor otherwise; the rest keep the state of their last record.
                if (round == 0 || !expected.contains(id) || (n + round) % 3 == 0) {
                    const QString state = QString::fromLatin1(stateOf(n, round));
                    records << record(id, state, [n, round](Visitor* v) {
                        // Visits range from 0 to 96, so rows often share a value, and ties must
                        // still leave the group in order.
                        v->visits = QString::number((n * 37 + round * 11) % 97);
                    });
                }
            }
            for (auto it = expected.begin(); it != expected.end();)
                it = online.contains(it.key()) ? std::next(it) : expected.erase(it);
            for (Visitor* v : qAsConst(records))
                expected.insert(v->id, v->state);
            poll(online, records);

            const char* const states[] = {"chat", "browse", "busy"};
            for (int g = 0; g < 3; ++g) {
                QStringList want;
                for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                    if (it.value() == QLatin1String(states[g]))
                        want << it.key();
                QStringList shown = idsUnder(model(), g);
                QCOMPARE(title(g).section(QStringLiteral(" - "), 1).toInt(), want.size());
                int previous = -1;
                for (const QString& id : qAsConst(shown)) {
                    // Role 14 of the visits column is the number the group sorts by; each must be
                    // at least the one above it.
                    const int visits = cell(id, 2).data(14).toInt();
                    QVERIFY2(visits >= previous, qPrintable(id));
                    previous = visits;
                }
                std::sort(shown.begin(), shown.end());
                std::sort(want.begin(), want.end());
                // Sorted copies compare membership, apart from display order.
                QCOMPARE(shown, want);
            }
        }
    }

    void headerClickSorts()
    {
        poll({"a", "b"}, {record("a", "chat", [](Visitor* v) { v->visits = QStringLiteral("10"); }),
                          record("b", "chat", [](Visitor* v) { v->visits = QStringLiteral("9"); })});
        showView();
        QHeaderView* header = tree->header();
        // 10 pixels into the visits section, halfway down the header.
        const QPoint visits(header->sectionViewportPosition(2) + 10, header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, visits);
        QCOMPARE(header->sortIndicatorSection(), 2);
        const QStringList first = idsUnder(model(), Chat);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, visits);
        // A second click reverses the order.
        QStringList second = idsUnder(model(), Chat);
        std::reverse(second.begin(), second.end());
        QCOMPARE(first, second);
        // Visits sort as numbers: 9 before 10 when ascending, though as text "10" would come
        // first.
        QCOMPARE(header->sortIndicatorOrder() == Qt::AscendingOrder ? first : second,
                 (QStringList{"b", "a"}));
    }

    void customColumnsFollowTheSetting()
    {
        poll({"old"}, {record("old", "chat", [](Visitor* v) {
                 v->customFields.insert(QStringLiteral("Basket"), QStringLiteral("1"));
                 v->customFields.insert(QStringLiteral("Zone"),
                                        QStringLiteral("<a href='https://z.example/'>z-old</a>"));
             })});
        CustomFieldsHelper* fields = Core::customFields();
        *fields->shownFields = {QStringLiteral("Zone"), QStringLiteral("Basket"), QStringLiteral("Amount")};
        emit fields->updated();
        const QStringList custom = {"Amount", "Basket", "Zone"};
        QCOMPARE(model()->columnCount(), 11 + custom.size());
        for (int k = 0; k < custom.size(); ++k)
            QCOMPARE(model()->headerData(11 + k, Qt::Horizontal).toString(), custom.at(k));
        // The rows already listed take the new columns at once, every cell under its header.
        const auto oldRow = [this] {
            QStringList shown;
            for (int c = 11; c < 14; ++c) {
                const QModelIndex i = cell("old", c);
                // Five values per custom column: text, tooltip, sort key, link or text, and link
                // address.
                shown << i.data().toString() << i.data(Qt::ToolTipRole).toString() << i.data(14).toString()
                      << (i.data(Qt::UserRole + 2).toBool() ? "link" : "text")
                      << i.data(Qt::UserRole + 3).toString();
            }
            return shown;
        };
        // Amount is empty, Basket shows 1, and Zone shows the anchor text z-old as a link to its
        // address.
        const QStringList oldCells = {"",      "",      "",      "text", "",
                                      "1",     "1",     "1",     "text", "",
                                      "z-old", "z-old", "z-old", "link", "https://z.example/"};
        QCOMPARE(oldRow(), oldCells);

        poll({"old", "new"}, {record("new", "chat", [](Visitor* v) {
                 v->customFields.insert(QStringLiteral("Zone"), QStringLiteral("z-new"));
                 v->customFields.insert(QStringLiteral("Amount"), QStringLiteral("5"));
             })});
        QCOMPARE(cell("new", 11).data().toString(), QStringLiteral("5"));
        QCOMPARE(cell("new", 12).data().toString(), QString());
        QCOMPARE(cell("new", 13).data().toString(), QStringLiteral("z-new"));
        // Adding another visitor leaves the old row's custom cells as they were.
        QCOMPARE(oldRow(), oldCells);
        poll({"old", "new"}, {record("old", "chat")});
        // A newer record for old with no custom fields leaves the cells of its first record.
        QCOMPARE(oldRow(), oldCells);

        // The column sorted by goes away: the list stays whole and keeps taking updates.
        showView();
        // Sorted by the Zone column, which then goes away.
        tree->sortByColumn(13, Qt::AscendingOrder);
        fields->shownFields->clear();
        emit fields->updated();
        // Only the fixed columns remain, in the model and in the header.
        QCOMPARE(model()->columnCount(), 11);
        QCOMPARE(tree->header()->count(), 11);
        QCOMPARE(model()->headerData(10, Qt::Horizontal).toString(), QStringLiteral("Current url"));
        poll({"old", "new", "third"}, {record("third", "chat"), record("new", "browse")});
        // Polls still place rows: third joins Chat, and new moves to Browsing.
        QCOMPARE(idsUnder(model(), Chat).size(), 2);
        QCOMPARE(idsUnder(model(), Browsing), QStringList{"new"});
        QVERIFY(!view->grab().isNull());

        // A column shown again is filled for every row at once.
        *fields->shownFields = {QStringLiteral("Zone")};
        emit fields->updated();
        QCOMPARE(model()->columnCount(), 12);
        // The column comes back filled from each visitor's custom fields at once; a visitor
        // without the field gets an empty cell that still carries its identifier.
        QCOMPARE(cell("old", 11).data().toString(), QStringLiteral("z-old"));
        QCOMPARE(cell("new", 11).data().toString(), QStringLiteral("z-new"));
        QCOMPARE(cell("third", 11).data().toString(), QString());
        QCOMPARE(cell("third", 11).data(Qt::UserRole).toString(), QStringLiteral("third"));
    }

    void linkCells_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address"); // empty: not a link, nothing opens

        const QString huge(100000, QLatin1Char('x'));
        // Only an anchor with a single-quoted http or https href naming a host becomes a link,
        // shown by its anchor text; extra spaces inside the tag are allowed, and text around the
        // anchor is dropped.
        QTest::newRow("anchor") << orderColumn << "<a href='https://shop.example/o/1'>Order 1</a>"
                                << "Order 1"
                                << "https://shop.example/o/1";
        QTest::newRow("anchor inside text")
            << orderColumn << "see <a  href='http://shop.example/o/2' >#2</a> now"
            << "#2"
            << "http://shop.example/o/2";
        // Double quotes, an extra attribute, other markup and control characters leave the value
        // as raw text and no link.
        QTest::newRow("double quotes") << orderColumn << "<a href=\"https://shop.example/o/1\">Order 1</a>"
                                       << "<a href=\"https://shop.example/o/1\">Order 1</a>"
                                       << "";
        // Other schemes, in any letter case, and an address with no host show the anchor text but
        // are no link.
        QTest::newRow("javascript") << orderColumn << "<a href='javascript:alert(1)'>Order</a>"
                                    << "Order"
                                    << "";
        QTest::newRow("javascript capitals") << orderColumn << "<a href='JavaScript:alert(1)'>Order</a>"
                                             << "Order"
                                             << "";
        QTest::newRow("file") << orderColumn << "<a href='file:///etc/passwd'>passwd</a>"
                              << "passwd"
                              << "";
        QTest::newRow("no host") << orderColumn << "<a href='https:///etc/passwd'>x</a>"
                                 << "x"
                                 << "";
        QTest::newRow("quote injection") << orderColumn << "<a href='https://a.example/' onclick='go()'>x</a>"
                                         << "<a href='https://a.example/' onclick='go()'>x</a>"
                                         << "";
        QTest::newRow("markup") << orderColumn << "<b>bold</b><img src='file:///x.png'>"
                                << "<b>bold</b><img src='file:///x.png'>"
                                << "";
        QTest::newRow("huge") << orderColumn << huge << huge << "";
        QTest::newRow("huge anchor") << orderColumn << "<a href='https://a.example/'>" + huge + "</a>" << huge
                                     << "https://a.example/";
        // Control characters pass through to the text unchanged.
        QTest::newRow("control characters")
            << orderColumn << QString("a\nb\tc\x01\x1b[2J") << QString("a\nb\tc\x01\x1b[2J") << "";
        // In the current url column the address itself is the text; only an http or https address
        // is a link, and an empty one is none.
        QTest::newRow("page") << 10 << "https://shop.example/p?q=1&r=2"
                              << "https://shop.example/p?q=1&r=2"
                              << "https://shop.example/p?q=1&r=2";
        QTest::newRow("page javascript") << 10 << "javascript:alert(document.cookie)"
                                         << "javascript:alert(document.cookie)"
                                         << "";
        QTest::newRow("page file") << 10 << "file:///etc/passwd"
                                   << "file:///etc/passwd"
                                   << "";
        QTest::newRow("page data") << 10 << "data:text/html,<script>alert(1)</script>"
                                   << "data:text/html,<script>alert(1)</script>"
                                   << "";
        QTest::newRow("page empty") << 10 << ""
                                    << ""
                                    << "";
    }
    void linkCells()
    {
        QFETCH(int, column);
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QString, address);
        poll({"v1"}, {record("v1", "chat", [column, value](Visitor* v) {
                 if (column == 10)
                     v->currentUrl = value;
                 else
                     v->customFields.insert(QStringLiteral("Order"), value);
             })});
        const QModelIndex index = cell("v1", column);
        QCOMPARE(index.data().toString(), text);
        QCOMPARE(index.data(Qt::ToolTipRole).toString(), text);
        QCOMPARE(index.data(Qt::UserRole + 2).toBool(), !address.isEmpty());
        QCOMPARE(index.data(Qt::UserRole + 3).toString(), address);

        showView();
        // Spies through the signal's signature, to check that a click on a link opens no chat.
        QSignalSpy chats(Core::ui(), SIGNAL(openChat(QString, bool)));
        click(index);
        // A click on a link opens its address once; a click on any other cell opens nothing.
        QCOMPARE(sink.urls.size(), address.isEmpty() ? 0 : 1);
        if (!address.isEmpty())
            QCOMPARE(sink.urls.first(), QUrl(address));
        QCOMPARE(chats.count(), 0);
        // The painter takes long values in its stride.
        QVERIFY(!view->grab().isNull());
    }

    void clicksOpenTheChat_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<bool>("twice");
        QTest::addColumn<bool>("opens");
        // A single click opens the chat only from the name; a double click opens it from any cell.
        QTest::newRow("click name") << 0 << false << true;
        QTest::newRow("click visits") << 2 << false << false;
        QTest::newRow("click operator") << 9 << false << false;
        QTest::newRow("double click name") << 0 << true << true;
        QTest::newRow("double click visits") << 2 << true << true;
        QTest::newRow("double click url") << 10 << true << true;
    }
    void clicksOpenTheChat()
    {
        QFETCH(int, column);
        QFETCH(bool, twice);
        QFETCH(bool, opens);
        poll({"v1", "v2"}, {record("v1", "browse"), record("v2", "browse", [](Visitor* v) {
                                v->customName = QStringLiteral("Anna");
                                v->currentUrl = QStringLiteral("https://shop.example/");
                            })});
        showView();
        QSignalSpy chats(Core::ui(), SIGNAL(openChat(QString, bool)));
        // v2 has a name and a url, so its name and url cells are links.
        const QPoint at = centre(cell("v2", column));
        if (twice)
            doubleClick(at);
        else
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, at);
        if (opens) {
            // A double click can emit openChat more than once; each emission must name v2 and pass
            // true.
            QVERIFY(chats.count() >= 1);
            for (const QList<QVariant>& args : qAsConst(chats))
                QCOMPARE(args, (QList<QVariant>{QStringLiteral("v2"), true}));
        } else {
            QCOMPARE(chats.count(), 0);
        }
        // A double click on the page's cell opens the chat, not the page as well... except
        // that its first click is a click.
        QCOMPARE(sink.urls.size(), (column == 10) ? 1 : 0);
    }

    void groupRowsToggleOnClick()
    {
        poll({"v1"}, {record("v1", "chat")});
        showView();
        QSignalSpy chats(Core::ui(), SIGNAL(openChat(QString, bool)));
        const QModelIndex chat = model()->index(Chat, 0);
        // 600 pixels right of the group title's centre is still on the group row, which spans all
        // columns.
        const QPoint far(tree->visualRect(chat).center().x() + 600, tree->visualRect(chat).center().y());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, far); // anywhere on the spanned row
        QVERIFY(!tree->isExpanded(chat));
        // A collapsed group's rows have no visual rectangle.
        QVERIFY(!tree->visualRect(cell("v1", 0)).isValid());
        click(chat);
        QVERIFY(tree->isExpanded(chat));
        QVERIFY(tree->visualRect(cell("v1", 0)).isValid());
        doubleClick(centre(chat));
        // A double click on a group row toggles it but never opens a chat.
        QCOMPARE(chats.count(), 0);
    }

    void pointingHandOverLinks()
    {
        poll({"v1"}, {record("v1", "chat", [](Visitor* v) {
                 v->visits = QStringLiteral("2");
                 v->currentUrl = QStringLiteral("https://shop.example/");
                 v->customFields.insert(QStringLiteral("Order"),
                                        QStringLiteral("<a href='https://a.example/'>o</a>"));
                 v->customFields.insert(QStringLiteral("Basket"), QStringLiteral("<b>plain</b>"));
             })});
        showView();
        QWidget* viewport = tree->viewport();
        const auto shape = [viewport] {
            // Without WA_SetCursor the viewport shows the default arrow.
            return viewport->testAttribute(Qt::WA_SetCursor) ? viewport->cursor().shape() : Qt::ArrowCursor;
        };
        const struct
        {
            int column;
            Qt::CursorShape shape;
        } moves[] = {{0, Qt::PointingHandCursor},     {2, Qt::ArrowCursor},
                     {10, Qt::PointingHandCursor},    {10, Qt::PointingHandCursor},
                     {basketColumn, Qt::ArrowCursor}, {orderColumn, Qt::PointingHandCursor}};
        for (const auto& move : moves) {
            moveTo(centre(cell("v1", move.column)));
            QCOMPARE(shape(), move.shape);
        }
        moveTo(centre(model()->index(Chat, 0))); // a group row is no link
        QCOMPARE(shape(), Qt::ArrowCursor);
        moveTo(centre(cell("v1", 0)));
        QCOMPARE(shape(), Qt::PointingHandCursor);

        // Leaving the list withdraws its cursor; nothing lingers over other widgets.
        QEvent leave(QEvent::Leave);
        // The leave event goes to the tree itself.
        QApplication::sendEvent(tree, &leave);
        QVERIFY(!viewport->testAttribute(Qt::WA_SetCursor));
        QVERIFY(!QApplication::overrideCursor());
        // Leaving clears the viewport's cursor and sets none on the view or the application.
        QVERIFY(!view->testAttribute(Qt::WA_SetCursor));
        moveTo(centre(cell("v1", 0)));
        QCOMPARE(shape(), Qt::PointingHandCursor);
    }

    void tooltipsShowPlainText()
    {
        // Markup in the country name, which the city column shows for want of a city.
        const QString hostile = QStringLiteral("<img src='file:///etc/hostname'><b>bold</b>");
        poll({"v1"}, {record("v1", "chat", [hostile](Visitor* v) { v->country = v->countryEn = hostile; })});
        showView();
        const QModelIndex city = cell("v1", 5);
        // The tooltip role keeps the raw text.
        QCOMPARE(city.data(Qt::ToolTipRole).toString(), hostile);
        const QPoint at = centre(city);
        QHelpEvent help(QEvent::ToolTip, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &help);
        QVERIFY(QToolTip::isVisible());
        // The tooltip shown escapes the markup, so it appears as text.
        QVERIFY(QToolTip::text().contains(QStringLiteral("&lt;b&gt;bold&lt;/b&gt;")));
        QVERIFY(!QToolTip::text().contains(QStringLiteral("<b>")));
        QVERIFY(!QToolTip::text().contains(QStringLiteral("<img")));
        QToolTip::hideText();
    }

    void painting()
    {
        // Each record gets wide visits and city texts; "qq" has no flag image, while "de" may have
        // one.
        const auto placed = [](const char* code) {
            return [code](Visitor* v) {
                v->visits = QStringLiteral("88888");
                v->countryCode = QString::fromLatin1(code);
                v->city = v->cityEn = QStringLiteral("MMMM");
            };
        };
        poll({"v1", "v2"}, {record("v1", "chat", placed("qq")), // no flag for this code
                            record("v2", "chat", placed("de"))});
        showView();
        const QImage image = tree->viewport()->grab().toImage();
        // The colours the delegate paints: group background, plain text and links.
        const QColor background(247, 247, 247), text(60, 60, 60), link(79, 141, 196);

        // Rows are 28 pixels high; the group row is filled.
        const QRect group = tree->visualRect(model()->index(Chat, 0));
        QCOMPARE(group.height(), 28);
        QCOMPARE(tree->visualRect(cell("v1", 2)).height(), 28);
        // Two pixels in from the group row's top right corner is group background.
        QCOMPARE(image.pixelColor(group.right() - 2, group.top() + 2), background);

        const auto colours = [&image](const QRect& r) {
            QSet<QRgb> found;
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    found.insert(image.pixel(x, y) & 0xffffff);
            return found;
        };
        // The name is a link: drawn in the link colour; the visits in the text colour.
        QVERIFY(colours(tree->visualRect(cell("v1", 0))).contains(link.rgb() & 0xffffff));
        const QSet<QRgb> visits = colours(tree->visualRect(cell("v1", 2)));
        QVERIFY(visits.contains(text.rgb() & 0xffffff));
        QVERIFY(!visits.contains(link.rgb() & 0xffffff));

        // The text starts after the flag, or where the flag would have been.
        const auto textStart = [&](const QString& id) {
            const QRect r = tree->visualRect(cell(id, 5));
            // Scans columns left to right and returns the offset of the first column holding a
            // text-coloured pixel, or -1 if none does.
            for (int x = r.left(); x <= r.right(); ++x)
                for (int y = r.top(); y <= r.bottom(); ++y)
                    if ((image.pixel(x, y) & 0xffffff) == (text.rgb() & 0xffffff))
                        return x - r.left();
            return -1;
        };
        const int bare = textStart("v1");
        // Without a flag the text starts between 8 and 11 pixels into the cell.
        QVERIFY2(bare >= 8 && bare <= 11, qPrintable(QString::number(bare)));
        const QList<QSize> flag = cell("v2", 5).data(Qt::DecorationRole).value<QIcon>().availableSizes();
        if (QFile::exists(QStringLiteral(":/Images/Countries/de.png"))) {
            QVERIFY(!flag.isEmpty());
            // When the flag image exists, the text moves right by the flag's width plus 8 pixels.
            QCOMPARE(textStart("v2"), bare + flag.first().width() + 8);
        }
    }
};

QTEST_MAIN(TestVisitorList)
#include "tst_visitorlist.moc"
