// The details page of a chat tab: the real table over a visitor of the real store, read
// back from the table's model, refreshed when the store merges a newer record.

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/VisitorDetailsView.h"
#include "Desktop/Visitors/GroupDelegate.h"
#include "Network/Visitor.h"
#include "support/ConsoleSession.h"
#include "support/UrlSink.h"
#include "visitors/VisitorTestSupport.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHeaderView>
#include <QIcon>
#include <QTableView>
#include <QtTest>

using namespace VisitorTest;

namespace {
// The English labels of the 17 fixed rows, in row order; everyRow compares them only in its en
// row.
const QStringList labels = {"Name",
                            "Visits",
                            "Viewed pages",
                            "Time on site",
                            "Country",
                            "City",
                            "Organization",
                            "IP",
                            "Source",
                            "Current url",
                            "Title",
                            "Chat status",
                            "Invite status",
                            "Current operator",
                            "Operating system",
                            "Browser",
                            "Trigger"};

// Fills every field a fixed row shows, with distinct local and English names for country and city
// so the two languages give different rows; the angle brackets in the organization and the page
// title check that text is shown as it is, not as markup.
void fillAll(Visitor* v)
{
    v->customName = QStringLiteral("Anna");
    v->visits = QStringLiteral("4");
    v->viewedPages = QStringLiteral("17");
    v->timeOnSite = QTime(0, 12, 5);
    v->country = QStringLiteral("Страна");
    v->countryEn = QStringLiteral("Freedonia");
    v->countryCode = QStringLiteral("FR");
    v->city = QStringLiteral("Город");
    v->cityEn = QStringLiteral("Springfield");
    v->organization = QStringLiteral("ACME <Ltd>");
    v->ip = QStringLiteral("192.0.2.9");
    v->referrer = QStringLiteral("https://search.example/?q=shoes");
    v->currentUrl = QStringLiteral("https://shop.example/shoes");
    v->currentPageTitle = QStringLiteral("<script>alert(1)</script>Shoes");
    v->inviteState = QStringLiteral("accepted");
    v->currentOperator = QStringLiteral("boris");
    v->os = QStringLiteral("linux");
    v->browserName = QStringLiteral("Google Chrome");
    v->trigger = QStringLiteral("t-3");
}
} // namespace

// Each slot builds its own VisitorDetailsView over a visitor that went through the real store, and
// reads rows back through the table's model: row r holds a label in column 0 and its value in
// column 1. The url list of sink is read back to check that clicks on this page open nothing.
class TestVisitorDetails : public QObject
{
    Q_OBJECT

    UrlSink sink;

    // The table as the operator sees it: the page makes it when first shown.
    static QTableView* table(VisitorDetailsView& view)
    {
        // Calling table() on a hidden page shows it, and showing is what writes the rows, so even
        // a read through text() rewrites a hidden page.
        if (!view.isVisible())
            view.show();
        return view.findChild<QTableView*>(QStringLiteral("list"));
    }
    static QString text(VisitorDetailsView& view, int row, int column = 1)
    {
        // Column 1, the default, is the value; column 0 holds the row's label.
        return table(view)->model()->index(row, column).data().toString();
    }
    static QModelIndex valueCell(VisitorDetailsView& view, int row)
    {
        return table(view)->model()->index(row, 1);
    }
    // The store's own object for a record, as the chat tab gets it.
    static Visitor* stored(Visitor* record)
    {
        // The identifier is read before the poll hands the record to the store; after that, the
        // store's own object for it is fetched and used in its place.
        const QString id = record->id;
        poll({id}, {record});
        return Core::visitors()->visitorById(id, false);
    }

private slots:
    void initTestCase()
    {
        // Loads the image resources that the icon checks look up by path.
        Q_INIT_RESOURCE(Images);
        ConsoleSession::prepareApplication();
        Core::initialize();
    }

    void cleanupTestCase() { Core::stopWorkers(); }

    void form()
    {
        // Shown but given no visitor, so the model stays empty.
        VisitorDetailsView view(nullptr);
        view.show();
        QCOMPARE(view.size(), QSize(688, 483));
        // The page uses an 11-point font, rows 20 pixels high, no headers or frame, and
        // single-cell selection with no editing.
        QCOMPARE(view.font().pointSize(), 11);
        auto* layout = view.findChild<QGridLayout*>(QStringLiteral("gridLayout"));
        QVERIFY(layout);
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->contentsMargins(), QMargins());
        QTableView* list = table(view);
        QVERIFY(list);
        QCOMPARE(list->frameShape(), QFrame::NoFrame);
        QCOMPARE(list->editTriggers(), QAbstractItemView::NoEditTriggers);
        QCOMPARE(list->selectionMode(), QAbstractItemView::SingleSelection);
        QVERIFY(list->verticalHeader()->isHidden());
        QVERIFY(list->horizontalHeader()->isHidden());
        QCOMPARE(list->verticalHeader()->defaultSectionSize(), 20);
        QVERIFY(qobject_cast<GroupDelegate*>(list->itemDelegate()));
        QCOMPARE(list->model()->rowCount(), 0); // nothing until it has a visitor
    }

    void everyRow_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<QStringList>("values");
        // Only the names of places are written in the language.
        const auto values = [](const QString& country, const QString& city) {
            // One value per fixed row in row order; only country and city, rows 4 and 5, change
            // with the language, and row 3 shows QTime(0, 12, 5) as 00:12:05.
            return QStringList{"Anna",
                               "4",
                               "17",
                               "00:12:05",
                               country,
                               city,
                               "ACME <Ltd>",
                               "192.0.2.9",
                               "https://search.example/?q=shoes",
                               "https://shop.example/shoes",
                               "<script>alert(1)</script>Shoes",
                               "chat",
                               "accepted",
                               "boris",
                               "linux",
                               "Google Chrome",
                               "t-3"};
        };
        QTest::newRow("en") << "en" << values("Freedonia", "Springfield");
        QTest::newRow("ru") << "ru" << values("Страна", "Город");
    }
    void everyRow()
    {
        QFETCH(QString, language);
        QFETCH(QStringList, values);
        // The language is set before the visitor is given and the table first shown, then switched
        // back; the ru row still reads the local names after the switch, so rows keep the language
        // they were written in.
        Core::ui()->setLanguage(language, false);
        VisitorDetailsView view(nullptr);
        view.setVisitor(stored(record("d1", "chat", fillAll)));
        (void)table(view); // shown, and so written, in that language
        Core::ui()->setLanguage(QStringLiteral("en"), false);

        // Exactly 17 fixed rows, since fillAll adds no custom fields.
        QCOMPARE(table(view)->model()->rowCount(), 17); // no custom fields
        QCOMPARE(table(view)->model()->columnCount(), 2);
        // Both columns share the width.
        QCOMPARE(table(view)->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
        QCOMPARE(table(view)->horizontalHeader()->sectionResizeMode(1), QHeaderView::Stretch);
        for (int row = 0; row < 17; ++row) {
            if (language == QLatin1String("en"))
                QCOMPARE(text(view, row, 0), labels.at(row));
            QCOMPARE(text(view, row), values.at(row));
        }
        // Links: the two addresses, each its own tooltip.
        for (int row : {8, 9}) {
            // Rows 8 and 9, the referrer and the current url, are links: UserRole + 2 is set,
            // UserRole + 3 holds the address, and the tooltip shows that address.
            QVERIFY(valueCell(view, row).data(Qt::UserRole + 2).toBool());
            QCOMPARE(valueCell(view, row).data(Qt::UserRole + 3).toString(), values.at(row));
            QCOMPARE(valueCell(view, row).data(Qt::ToolTipRole).toString(), values.at(row));
        }
        // Every other row is plain text.
        for (int row = 0; row < 17; ++row) {
            if (row != 8 && row != 9)
                QVERIFY(!valueCell(view, row).data(Qt::UserRole + 2).toBool());
        }
        // The page title gets its own text as tooltip, markup included.
        QCOMPARE(valueCell(view, 10).data(Qt::ToolTipRole).toString(), values.at(10));
        // Icons: flag, system, browser; empty where the resources hold no such image.
        const struct
        {
            int row;
            const char* path;
        } icons[] = {{4, ":/Images/Countries/fr.png"},
                     {14, ":/Images/Os/linux.png"},
                     {15, ":/Images/Browsers/chrome.png"}};
        // A decoration is always an icon; it has sizes only when the resource image exists, so
        // this holds with or without the image files.
        for (const auto& i : icons) {
            const QVariant decoration = valueCell(view, i.row).data(Qt::DecorationRole);
            QVERIFY(decoration.canConvert<QIcon>());
            QCOMPARE(!decoration.value<QIcon>().availableSizes().isEmpty(), QFile::exists(i.path));
        }
    }

    void emptyValues()
    {
        // A record with only identifier and state, and a country code the resources have no flag
        // for.
        VisitorDetailsView view(nullptr);
        view.setVisitor(
            stored(record("d2", "browse", [](Visitor* v) { v->countryCode = QStringLiteral("qq"); })));
        // With no custom name the name row falls back to the identifier, d2.
        QCOMPARE(text(view, 0), QStringLiteral("d2")); // the bare identifier
        QCOMPARE(text(view, 3), QString());            // no time yet
        QCOMPARE(text(view, 4), QString());
        QVERIFY(valueCell(view, 4).data(Qt::DecorationRole).value<QIcon>().availableSizes().isEmpty());
        // An unset city shows "undefined", while an unset country shows nothing.
        QCOMPARE(text(view, 5), QStringLiteral("undefined"));
        for (int row : {8, 9}) {
            QCOMPARE(text(view, row), QString());
            // Empty addresses are neither links nor carry an address.
            QVERIFY(!valueCell(view, row).data(Qt::UserRole + 2).toBool());
            QVERIFY(!valueCell(view, row).data(Qt::UserRole + 3).isValid());
        }
    }

    void nameOnOneLineWithoutDirectionControls()
    {
        VisitorDetailsView view(nullptr);
        view.setVisitor(stored(record("d-name", "chat", [](Visitor* v) {
            v->customName = QStringLiteral("Ann\u202Eexe.gpj\u202C\u2028SECOND\u2029LINE\r\nthird");
        })));
        QCOMPARE(text(view, 0), QStringLiteral("Annexe.gpj SECOND LINE third"));
        QCOMPARE(valueCell(view, 0).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("Annexe.gpj SECOND LINE third"));
    }

    void customFields_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("address");
        // Only an anchor whose href is in single quotes with an allowed scheme becomes a link,
        // shown by its anchor text: double quotes leave the whole value as raw text, and
        // javascript and file anchors show their text without being links.
        QTest::newRow("plain") << "3 items"
                               << "3 items"
                               << "";
        QTest::newRow("anchor") << "<a href='https://shop.example/o/1'>Order 1</a>"
                                << "Order 1"
                                << "https://shop.example/o/1";
        QTest::newRow("double quotes") << "<a href=\"https://shop.example/o/1\">Order 1</a>"
                                       << "<a href=\"https://shop.example/o/1\">Order 1</a>"
                                       << "";
        QTest::newRow("javascript") << "<a href='javascript:alert(1)'>Order</a>"
                                    << "Order"
                                    << "";
        QTest::newRow("file") << "<a href='file:///etc/passwd'>passwd</a>"
                              << "passwd"
                              << "";
        const QString huge(100000, QLatin1Char('y'));
        // A 100000-character value is shown whole.
        QTest::newRow("huge") << huge << huge << "";
    }
    void customFields()
    {
        QFETCH(QString, value);
        QFETCH(QString, text);
        QFETCH(QString, address);
        VisitorDetailsView view(nullptr);
        // A record's custom fields stay those of its first record: a new visitor per row.
        const QString id = QStringLiteral("d3-") + QString::fromLatin1(QTest::currentDataTag());
        view.setVisitor(stored(record(id, "chat", [value](Visitor* v) {
            v->customFields.insert(QStringLiteral("Order"), value);
            v->customFields.insert(QStringLiteral("Basket"), QStringLiteral("2"));
        })));
        QAbstractItemModel* model = table(view)->model();
        // 17 fixed rows plus the two custom fields.
        QCOMPARE(model->rowCount(), 19);
        QMap<QString, QModelIndex> custom;
        for (int row = 17; row < 19; ++row)
            custom.insert(model->index(row, 0).data().toString(), model->index(row, 1));
        QCOMPARE(custom.keys(), (QStringList{"Basket", "Order"}));
        QCOMPARE(custom.value("Basket").data().toString(), QStringLiteral("2"));
        const QModelIndex order = custom.value("Order");
        QCOMPARE(order.data().toString(), text);
        QCOMPARE(order.data(Qt::UserRole + 2).toBool(), !address.isEmpty());
        QCOMPARE(order.data(Qt::UserRole + 3).toString(), address);
        // A link's tooltip is its address; a plain value's tooltip is its text.
        QCOMPARE(order.data(Qt::ToolTipRole).toString(), address.isEmpty() ? text : address);

        // Clicking a link here opens nothing.
        view.resize(600, 500);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* list = table(view);
        // One click on the custom link and one on the current url in row 9.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(order).center());
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualRect(valueCell(view, 9)).center());
        QVERIFY(sink.urls.isEmpty());
        // A plain cell clicked is selected; the headers follow the table's selection.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(valueCell(view, 10)).center());
        // Exactly the clicked value cell is selected, and both headers share the table's selection
        // model.
        QCOMPARE(list->selectionModel()->selectedIndexes(), QModelIndexList{valueCell(view, 10)});
        QCOMPARE(list->horizontalHeader()->selectionModel(), list->selectionModel());
        QCOMPARE(list->verticalHeader()->selectionModel(), list->selectionModel());
        // The page still paints with the huge and markup values.
        QVERIFY(!view.grab().isNull());
    }

    // Hidden, the page holds no table and rewrites nothing; shown, it reads the record as
    // it is then, however often it changed meanwhile.
    void madeAndRewrittenWhenShown()
    {
        VisitorDetailsView view(nullptr);
        view.resize(600, 500);
        Visitor* visitor = stored(record("d5", "chat", fillAll));
        view.setVisitor(visitor);
        // setVisitor alone makes no table while the page has not been shown.
        QVERIFY(!view.findChild<QTableView*>());
        // A newer record merged while hidden: title Basket, state busy.
        poll({"d5"}, {record("d5", "busy", [](Visitor* v) {
                 fillAll(v);
                 v->currentPageTitle = QStringLiteral("Basket");
             })});
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QTableView* list = view.findChild<QTableView*>(QStringLiteral("list"));
        QVERIFY(list && list->isVisible());
        // The table fills the page as soon as it is shown.
        QCOMPARE(list->geometry(), view.rect()); // laid out at once
        QCOMPARE(text(view, 10), QStringLiteral("Basket"));
        QCOMPARE(text(view, 11), QStringLiteral("busy"));

        view.hide();
        poll({"d5"}, {record("d5", "browse", [](Visitor* v) {
                 fillAll(v);
                 v->currentPageTitle = QStringLiteral("Checkout");
             })});
        // Read through the model directly, since table() would show the page again; the hidden
        // page still holds the previous title.
        QCOMPARE(list->model()->index(10, 1).data().toString(), QStringLiteral("Basket"));
        view.show();
        // text() shows the page again, and showing reads the store's current record.
        QCOMPARE(text(view, 10), QStringLiteral("Checkout"));
        QCOMPARE(text(view, 11), QStringLiteral("browse"));
        // Rewriting replaces the rows rather than adding to them.
        QCOMPARE(list->model()->rowCount(), 17);
    }

    void followsItsVisitor()
    {
        VisitorDetailsView view(nullptr);
        Visitor* visitor = stored(record("d4", "browse", fillAll));
        view.setVisitor(visitor);
        // The page is not shown yet; this first text() call shows it.
        QCOMPARE(text(view, 11), QStringLiteral("browse"));

        // A newer record merged by the store.
        poll({"d4"}, {record("d4", "busy", [](Visitor* v) {
                 fillAll(v);
                 // Clearing the custom name makes the name row fall back to the identifier, d4.
                 v->customName.clear();
                 v->visits = QStringLiteral("5");
                 // A javascript url is shown as text but is no link.
                 v->currentUrl = QStringLiteral("javascript:alert(1)");
             })});
        QCOMPARE(table(view)->model()->rowCount(), 17);
        QCOMPARE(text(view, 0), QStringLiteral("d4"));
        QCOMPARE(text(view, 1), QStringLiteral("5"));
        QCOMPARE(text(view, 11), QStringLiteral("busy"));
        QCOMPARE(text(view, 9), QStringLiteral("javascript:alert(1)"));
        QVERIFY(!valueCell(view, 9).data(Qt::UserRole + 2).toBool()); // no longer a link
        QVERIFY(!valueCell(view, 9).data(Qt::UserRole + 3).isValid());

        // A property written through the object model.
        visitor->setProperty("currentOperator", QStringLiteral("cleo"));
        QCOMPARE(text(view, 13), QStringLiteral("cleo"));
        // Gone offline: the page shows it at once.
        poll({});
        QCOMPARE(text(view, 11), QStringLiteral("offline"));
    }
};

QTEST_MAIN(TestVisitorDetails)
#include "tst_visitordetails.moc"
