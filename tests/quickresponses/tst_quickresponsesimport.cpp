// The import of other operators' quick responses, in the editor on the real store signed in
// to the stand-in: the operator list, the rows of the chosen operator from the store's
// cache, the selection across operators and cache reloads, and the copies added to the own
// list.

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesImport.h"
#include "Desktop/QuickResponses/QuickResponsesImportRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Network/QuickResponse.h"
#include "quickresponses/QuickResponsesSession.h"
#include "quickresponses/QuickResponsesWidgets.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QtTest>

using namespace QuickResponsesTest;

namespace {
// Login of the signed-in operator; the operator list on the import page must leave it out, and its
// list in the scenario is the one that imports are saved to.
const QString own = QStringLiteral("im-own");

// Every lookup below goes by object name through this page, so each helper re-finds its widgets
// and picks up rows rebuilt since the last call.
QuickResponsesImport* importPage(QuickResponsesEditor* editor)
{
    return editor->findChild<QuickResponsesImport*>("importWidget");
}

QListWidget* operatorList(QuickResponsesEditor* editor)
{
    return importPage(editor)->findChild<QListWidget*>("lwOperators");
}

// Reads the logins in list order, so that `indexOf` on the result gives the row to make current
// for a given operator.
QStringList operatorLogins(QuickResponsesEditor* editor)
{
    QStringList logins;
    for (int i = 0; i < operatorList(editor)->count(); ++i)
        logins << operatorList(editor)->item(i)->text();
    return logins;
}

// Returns only the rows present in the scroll container's layout, in layout order; with a long
// list these are the built rows and not every response.
QList<QuickResponsesImportRow*> importRows(QuickResponsesEditor* editor)
{
    return widgetsIn<QuickResponsesImportRow>(
        importPage(editor)->findChild<QWidget*>("scrollAreaContainer")->layout());
}

QStringList importTexts(QuickResponsesEditor* editor)
{
    QStringList texts;
    for (QuickResponsesImportRow* row : importRows(editor))
        texts << row->findChild<QLabel*>("lbResponse")->text().trimmed();
    return texts;
}

// One entry per built row, in the same order as `importRows`, so an index here matches a row index
// passed to `check`.
QList<bool> checks(QuickResponsesEditor* editor)
{
    QList<bool> states;
    for (QuickResponsesImportRow* row : importRows(editor))
        states << row->findChild<QCheckBox*>("cmdSelector")->isChecked();
    return states;
}

// Clicks the row's checkbox with the mouse, so the page reacts as it would to a user and not to a
// direct `setChecked`.
void check(QuickResponsesEditor* editor, int row)
{
    QTest::mouseClick(importRows(editor).at(row)->findChild<QCheckBox*>("cmdSelector"), Qt::LeftButton);
}

QPushButton* importButton(QuickResponsesEditor* editor)
{
    return importPage(editor)->findChild<QPushButton*>("cmdImport");
}

// Another operator's long list, and a response with thousands of tags.
constexpr int manyCount = 1000;
// Gives "bulk 0" up to "bulk 999" for the long list, so first and last rows and import order can
// be checked by text.
QString bulkText(int i)
{
    return "bulk " + QString::number(i);
}
// Zero-padded to four digits: 7 gives "T0007" and 2999 gives "T2999", 3000 tags in all, in
// ascending order.
QStringList manyTags()
{
    QStringList tags;
    for (int i = 0; i < 3000; ++i)
        tags << QStringLiteral("T%1").arg(i, 4, 10, QChar('0'));
    return tags;
}
} // namespace

// The slots run in declaration order against one session and one store, so the cache, the own list
// and the server lists carry over from one test to the next; a test that changes a server list
// puts it back.
class TestQuickResponsesImport : public QObject
{
    Q_OBJECT

    Session session;
    // Set once the session is started, and used by every test to read the cache, the own list and
    // tag styles.
    QuickResponsesHelper* store = nullptr;
    // Kept after being put on the server so that tests can compare against it and restore it.
    QList<Response> listOfA, listOfB;

    // Counts the recorded `get` queries for quick responses whose query text is the login; the
    // bool adds as 0 or 1. A value that stays the same across a `choose` shows the cache was used.
    int loadsOf(const QString& login) const
    {
        int n = 0;
        for (const QDomElement& iq : session.scenario().queries("consultant:quickresponse"))
            n += iq.attribute("type") == "get" && iq.firstChildElement("query").text() == login;
        return n;
    }

    // Opens a fresh editor on the import page and waits until the operator list has been refilled
    // from a new update.
    std::unique_ptr<QuickResponsesEditor> openEditor()
    {
        auto editor = std::make_unique<QuickResponsesEditor>();
        editor->updateInfo();
        // The spy exists before `update()` is called, so an `updated()` emitted straight away is
        // still counted.
        QSignalSpy updated(Core::operators(), SIGNAL(updated()));
        Core::operators()->update();
        editor->show();
        buttonWithText(editor.get(), "Quick responses of other's operators")->click();
        // QVERIFY and QTRY_VERIFY return on failure, which only compiles in a void function, so
        // they run inside a lambda that is called at once.
        [&] {
            QVERIFY(QTest::qWaitForWindowExposed(editor.get()));
            QTRY_VERIFY_WITH_TIMEOUT(updated.count() > 0, 10000);
        }();
        return editor;
    }

    // Makes the login current in the operator list and, if its responses were not yet cached,
    // waits for their load; it then checks that the page holds one row per response of that
    // operator.
    void choose(QuickResponsesEditor* editor, const QString& login)
    {
        QSignalSpy loaded(store, SIGNAL(loaded(QString)));
        // Read before the row is made current, since that may start the load; a cached operator
        // emits no `loaded`, so waiting for it would only time out.
        const bool cached = store->responsesInCache(login);
        operatorList(editor)->setCurrentRow(operatorLogins(editor).indexOf(login));
        // The spy stores each emission's arguments as a list, so this matches a load of this login
        // only and not one of another operator.
        if (!cached)
            QTRY_VERIFY_WITH_TIMEOUT(loaded.contains(QVariantList{login}), 10000);
        // The page lists the chosen operator's responses, each row for that operator.
        QCOMPARE(importRows(editor).size(), store->getResponses(login).size());
        for (QuickResponsesImportRow* row : importRows(editor))
            QCOMPARE(row->operatorLogin(), login);
    }

private slots:
    // Puts every operator's list on the server before signing in, so the store starts with the own
    // list and the operator list holds the eight other logins.
    void initTestCase()
    {
        QVERIFY(session.start({own, "im-a", "im-b", "im-c", "im-d", "im-e", "im-f", "im-many", "im-tags"}));
        store = Core::quickResponses();
        listOfA = {response("first of a", "Greet"), response("second of a", "Greet,Help"),
                   response("third of <b>a</b>", "Help")};
        // The second response of b carries the store's reserved marker after "Z"; later tests
        // expect it to give one chip and to import as tags {"Z"}.
        listOfB = {response("only of b", "X,Y,Z"), response("next of b", "Z," + noTagMarker)};
        QMap<QString, QList<Response>>& lists = session.scenario().quickResponses;
        lists[own] = {response("mine", "Mine")};
        lists["im-a"] = listOfA;
        lists["im-b"] = listOfB;
        lists["im-c"] = {response("of c", "C")};
        lists["im-d"] = {response("of d", "D")};
        lists["im-e"] = {response("of e", "E")};
        // A tag of the own list too, in another place among f's tags than in the own slots.
        lists["im-f"] = {response("of f", "F,Mine")};
        for (int i = 0; i < manyCount; ++i)
            lists["im-many"] << response(bulkText(i), "Bulk");
        // All 3000 tags joined by commas into one category string.
        lists["im-tags"] = {response("tagged a lot", manyTags().join(','))};
        // Signing in comes last, after every list is in place.
        QVERIFY(session.signIn(own));
    }

    void cleanupTestCase() { session.stop(); }

    // The first page shows the operators and no rows: item 0 is highlighted but no row is current,
    // so no load has been asked for.
    void operatorsWithoutTheOwnLogin()
    {
        auto editor = openEditor();
        // The click in `openEditor` switches the stack to page 1, the import page; an import
        // returns it to 0.
        QCOMPARE(editor->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 1);
        QCOMPARE(operatorLogins(editor.get()),
                 (QStringList{"im-a", "im-b", "im-c", "im-d", "im-e", "im-f", "im-many", "im-tags"}));
        // Highlighted, not current: nothing asked for yet.
        QVERIFY(operatorList(editor.get())->item(0)->isSelected());
        QCOMPARE(operatorList(editor.get())->currentRow(), -1);
        QCOMPARE(loadsOf("im-a"), 0);
        QVERIFY(importRows(editor.get()).isEmpty());
        QVERIFY(!importButton(editor.get())->isEnabled());
        QCOMPARE(importPage(editor.get())->findChild<QPushButton*>("LeftSelectorButton")->text(),
                 QStringLiteral("Select all"));
        QCOMPARE(importPage(editor.get())->findChild<QPushButton*>("RightSelectorButton")->text(),
                 QStringLiteral("None"));
    }

    // Checks rows of two operators, imports them together and follows the copies into the own list
    // and the save.
    void importAcrossOperators()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-a");
        QCOMPARE(loadsOf("im-a"), 1);
        QCOMPARE(importTexts(editor.get()), (QStringList{"first of a", "second of a", "third of <b>a</b>"}));
        // Plain text keeps "<b>" shown literally instead of being rendered as bold.
        QCOMPARE(importRows(editor.get()).at(2)->findChild<QLabel*>("lbResponse")->textFormat(),
                 Qt::PlainText);
        // Chips in tag order, in the colours of that operator's tags.
        const QList<QuickResponsesTag*> chips = widgetsIn<QuickResponsesTag>(
            importRows(editor.get()).at(1)->findChild<QWidget*>("tagsContainer")->layout());
        // "second of a" has category "Greet,Help", so two chips in that order.
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(0)->text(), QStringLiteral("Greet"));
        // The colour comes from a's tags through the login-aware `getStyleFor`.
        QCOMPARE(chips.at(1)->styleSheet(), store->getStyleFor("im-a", "Help"));
        // Chips on the import page cannot be removed, so their close button stays hidden.
        QVERIFY(!closeButtonOf(chips.at(0))->isVisibleTo(chips.at(0)));

        // Two of a (the second first), then one of b.
        check(editor.get(), 1);
        check(editor.get(), 0);
        // A checked row shows the selected state through its frame's object name.
        QCOMPARE(importRows(editor.get()).at(0)->findChild<QFrame*>()->objectName(),
                 QStringLiteral("frmImportResponseSelected"));
        QVERIFY(importButton(editor.get())->isEnabled());
        choose(editor.get(), "im-b");
        QCOMPARE(importTexts(editor.get()), (QStringList{"only of b", "next of b"}));
        QCOMPARE(checks(editor.get()), (QList<bool>{false, false}));
        // b's rows start unchecked, yet the button stays enabled because a's checks are kept
        // across operator changes.
        QVERIFY(importButton(editor.get())->isEnabled()); // a's are still checked
        // "X,Y,Z" gives three chips; "Z" followed by the marker gives only one.
        QCOMPARE(widgetsIn<QuickResponsesTag>(
                     importRows(editor.get()).at(0)->findChild<QWidget*>("tagsContainer")->layout())
                     .size(),
                 3);
        QCOMPARE(widgetsIn<QuickResponsesTag>(
                     importRows(editor.get()).at(1)->findChild<QWidget*>("tagsContainer")->layout())
                     .size(),
                 1);
        // A click anywhere on the row toggles its check, like the checkbox itself.
        QTest::mouseClick(importRows(editor.get()).at(0), Qt::LeftButton); // a click on the row
        QCOMPARE(checks(editor.get()), (QList<bool>{true, false}));

        // Back to a: its checked rows come back checked, from the cache.
        choose(editor.get(), "im-a");
        // Still one load of a: the second visit is served from the cache, with its checks
        // restored.
        QCOMPARE(loadsOf("im-a"), 1);
        QCOMPARE(checks(editor.get()), (QList<bool>{true, true, false}));

        // The cached identifiers are kept to show that copies get new ones and that the cache
        // keeps its own.
        const QStringList cachedIds{store->getResponses("im-a").at(0)->id,
                                    store->getResponses("im-a").at(1)->id};
        const int ownBefore = store->getResponses()->size();
        // Catches the message box shown by the import, keeping its title and text, and answers it
        // with Ok.
        MessageBoxAnswer ok(QMessageBox::Ok);
        importButton(editor.get())->click();
        QCOMPARE(ok.answered, 1);
        QCOMPARE(ok.title, QStringLiteral("Import"));
        // Three = the two of a plus one of b.
        QCOMPARE(ok.text, QStringLiteral("Import has been successfully finished, 3 responses imported"));
        QCOMPARE(editor->findChild<QStackedWidget*>("stackedWidget")->currentIndex(), 0);

        // Copies, in the order checked, at the end of the own list, with new identifiers.
        QList<QuickResponse*>* list = store->getResponses();
        QCOMPARE(list->size(), ownBefore + 3);
        QCOMPARE(list->at(ownBefore)->text, QStringLiteral("second of a"));
        QCOMPARE(list->at(ownBefore + 1)->text, QStringLiteral("first of a"));
        QCOMPARE(list->at(ownBefore + 2)->text, QStringLiteral("only of b"));
        QCOMPARE(list->at(ownBefore + 2)->tags, (QStringList{"X", "Y", "Z"}));
        for (int i = ownBefore; i < list->size(); ++i) {
            // 36 characters is the textual form of a UUID with hyphens.
            QCOMPARE(list->at(i)->id.size(), 36);
            QVERIFY(!cachedIds.contains(list->at(i)->id));
        }
        QCOMPARE(store->getResponses("im-a").at(0)->id, cachedIds.at(0));
        // The editor shows the new tags; the page has nothing checked.
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"Greet", "Help", "Mine", "X", "Y", "Z"}));
        QCOMPARE(rowTexts(editor.get()).size(), ownBefore + 3);
        QCOMPARE(checks(editor.get()), (QList<bool>{false, false, false}));
        QVERIFY(!importButton(editor.get())->isEnabled());
        // b is cached, so `choose` does not wait; b's check was cleared by the import as well.
        choose(editor.get(), "im-b"); // the other operator's checks went too
        QCOMPARE(checks(editor.get()), (QList<bool>{false, false}));

        // Saved to the own list only; a's list on the server is as it was.
        const int saves = session.saves().size();
        editor->close();
        QTRY_COMPARE_WITH_TIMEOUT(session.saves().size(), saves + 1, 10000);
        QCOMPARE(session.scenario().quickResponses.value(own).size(), ownBefore + 3);
        // The tags go back to the server joined as "X,Y,Z".
        QCOMPARE(session.scenario().quickResponses.value(own).at(ownBefore + 2).category,
                 QStringLiteral("X,Y,Z"));
        // The server's list of a is compared field by field with what was put there: identifiers
        // and texts unchanged.
        const QList<Response> aNow = session.scenario().quickResponses.value("im-a");
        QCOMPARE(aNow.size(), listOfA.size());
        for (int i = 0; i < aNow.size(); ++i) {
            QCOMPARE(aNow.at(i).uuid, listOfA.at(i).uuid);
            QCOMPARE(aNow.at(i).text, listOfA.at(i).text);
        }
    }

    // The same tag has the same colour on the own page and on the import page.
    void aTagHasOneColourOnBothPages()
    {
        auto editor = openEditor();
        QuickResponsesTag* ownChip = chipNamed(editor.get(), "Mine");
        QVERIFY(ownChip);
        QCOMPARE(ownChip->styleSheet(), store->getStyleFor("Mine"));
        // f's tags are {"F", "Mine"}, so "Mine" is at index 1 among them, while the own list holds
        // it elsewhere; matching colours show the own place decides.
        choose(editor.get(), "im-f");
        QCOMPARE(store->getTags("im-f"), (QStringList{"F", "Mine"}));
        QVERIFY(store->indexOf("Mine") != 1);
        const QList<QuickResponsesTag*> chips = widgetsIn<QuickResponsesTag>(
            importRows(editor.get()).at(0)->findChild<QWidget*>("tagsContainer")->layout());
        QCOMPARE(chips.size(), 2);
        QCOMPARE(chips.at(1)->text(), QStringLiteral("Mine"));
        QCOMPARE(chips.at(1)->styleSheet(), ownChip->styleSheet());
        // A tag the own list lacks is told apart by its place among f's tags.
        QCOMPARE(chips.at(0)->styleSheet(), store->getStyleFor("im-f", "F"));
    }

    // "Select all" and "None" act on every row, and a response that was already checked is not
    // counted twice.
    void selectAllAndNone()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-a");
        check(editor.get(), 1);
        QPushButton* all = importPage(editor.get())->findChild<QPushButton*>("LeftSelectorButton");
        QPushButton* none = importPage(editor.get())->findChild<QPushButton*>("RightSelectorButton");
        // Row 1 was checked first; "all" checks the other two.
        all->click();
        QCOMPARE(checks(editor.get()), (QList<bool>{true, true, true}));
        none->click();
        QCOMPARE(checks(editor.get()), (QList<bool>{false, false, false}));
        QVERIFY(!importButton(editor.get())->isEnabled());

        // A response checked before "all" is imported once.
        check(editor.get(), 1);
        // Row 1 checked again, then "all": three responses, not four, are imported.
        all->click();
        const int ownBefore = store->getResponses()->size();
        MessageBoxAnswer ok(QMessageBox::Ok);
        importButton(editor.get())->click();
        QCOMPARE(ok.text, QStringLiteral("Import has been successfully finished, 3 responses imported"));
        QCOMPARE(store->getResponses()->size(), ownBefore + 3);
    }

    // A reload of the displayed operator replaces the cached objects and the rows; checks survive
    // only for responses still on the server.
    void aReloadReplacesTheCachedResponses()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-a");
        check(editor.get(), 0);
        check(editor.get(), 1);
        // QPointer turns null when its object is deleted, so the test can tell that the old
        // response and row were destroyed by the reload.
        QPointer<QuickResponse> cached = store->getResponses("im-a").at(0);
        QPointer<QuickResponsesImportRow> oldRow = importRows(editor.get()).at(0);

        // The server's answer changes: the first response is reworded, the second is gone.
        QList<Response>& onServer = session.scenario().quickResponses["im-a"];
        // The first response is reworded and the second removed; the first stays checked through
        // the reload and the removed one leaves nothing to import.
        onServer[0].text = "first of a, reworded";
        onServer.removeAt(1);
        QSignalSpy loaded(store, SIGNAL(loaded(QString)));
        store->load("im-a");
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 10000);
        QVERIFY(!cached); // the store deleted the objects the rows pointed at
        QVERIFY(!oldRow); // and the rows went with them
        QCOMPARE(importTexts(editor.get()), (QStringList{"first of a, reworded", "third of <b>a</b>"}));
        QCOMPARE(checks(editor.get()), (QList<bool>{true, false}));

        MessageBoxAnswer ok(QMessageBox::Ok);
        importButton(editor.get())->click();
        // Only the reworded first response remains checked, so one copy with the new text.
        QCOMPARE(ok.text, QStringLiteral("Import has been successfully finished, 1 responses imported"));
        QCOMPARE(store->getResponses()->last()->text, QStringLiteral("first of a, reworded"));
        // The server gets a's list back, but the cache keeps the reworded text, so a later test
        // checks a's first row by its prefix only.
        onServer = listOfA;
        editor->hide();
    }

    // A check on b survives a reload of b done while a's rows are shown.
    void aCheckedResponseOfAnotherOperatorSurvivesItsReload()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-b");
        // Row 1 of b is "next of b", with tags "Z" and the marker.
        check(editor.get(), 1);
        choose(editor.get(), "im-a");
        // b's list is reloaded while a is on display.
        QSignalSpy loaded(store, SIGNAL(loaded(QString)));
        store->load("im-b");
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 10000);
        // Startup text only, since the cache may still hold a reworded first response of a.
        QVERIFY(importTexts(editor.get()).first().startsWith("first of a"));
        MessageBoxAnswer ok(QMessageBox::Ok);
        importButton(editor.get())->click();
        QCOMPARE(ok.text, QStringLiteral("Import has been successfully finished, 1 responses imported"));
        QCOMPARE(store->getResponses()->last()->text, QStringLiteral("next of b"));
        // The store's reserved marker is no tag: neither shown nor copied.
        QCOMPARE(store->getResponses()->last()->tags, QStringList{"Z"});
        editor->hide();
    }

    // Load answers for an operator not on display, or arriving after the window is closed or
    // destroyed, must not disturb the page or the cache.
    void answersForOthersOrAfterTheWindowClosed()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-a");
        // An answer for another operator leaves the rows alone.
        QPointer<QuickResponsesImportRow> row = importRows(editor.get()).at(0);
        QSignalSpy loaded(store, SIGNAL(loaded(QString)));
        store->load("im-b");
        QTRY_VERIFY_WITH_TIMEOUT(loaded.count() > 0, 10000);
        // b's answer did not rebuild a's rows: the same row object still exists.
        QVERIFY(row);

        // Chosen, then the window closes before the answer: it is rebuilt unseen.
        operatorList(editor.get())->setCurrentRow(operatorLogins(editor.get()).indexOf("im-c"));
        editor->close();
        QTRY_VERIFY_WITH_TIMEOUT(store->responsesInCache("im-c"), 10000);
        QCOMPARE(importTexts(editor.get()), QStringList{"of c"});

        // Chosen twice (two requests), then the editor is gone before either answer.
        loaded.clear();
        // d, e, then d again: d is not cached yet on the second pick, so d is asked for twice and
        // e once, giving three `loaded` emissions.
        operatorList(editor.get())->setCurrentRow(operatorLogins(editor.get()).indexOf("im-d"));
        operatorList(editor.get())->setCurrentRow(operatorLogins(editor.get()).indexOf("im-e"));
        operatorList(editor.get())->setCurrentRow(operatorLogins(editor.get()).indexOf("im-d"));
        // The editor is destroyed while the answers are pending; the store outlives it.
        editor.reset();
        QTRY_COMPARE_WITH_TIMEOUT(loaded.count(), 3, 10000);
        // Two answers for d leave one response, not two.
        QCOMPARE(store->getResponses("im-d").size(), 1); // replaced, not doubled

        // A new window finds them in the cache without asking again.
        const int asked = loadsOf("im-d");
        editor = openEditor();
        choose(editor.get(), "im-d");
        QCOMPARE(importTexts(editor.get()), QStringList{"of d"});
        QCOMPARE(loadsOf("im-d"), asked);
    }

    // A refill of the operator list resets the current row but keeps the rows on display; an
    // account with no other operator leaves the page empty.
    void aRefilledListKeepsTheRowsOnDisplay()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-b");
        QSignalSpy updated(Core::operators(), SIGNAL(updated()));
        Core::operators()->update();
        QTRY_VERIFY_WITH_TIMEOUT(updated.count() > 0, 10000);
        // After the refill, as on opening: item 0 highlighted, no current row.
        QCOMPARE(operatorList(editor.get())->currentRow(), -1);
        QVERIFY(operatorList(editor.get())->item(0)->isSelected());
        QCOMPARE(importTexts(editor.get()), (QStringList{"only of b", "next of b"}));

        // Alone on the account: no operator, no rows to import.
        const QList<ServiceScenario::Operator> everyone = session.scenario().operators;
        // Only the first operator is kept, the own login started first, which the list leaves out,
        // so the list is empty.
        session.scenario().operators = {everyone.first()};
        updated.clear();
        auto lonely = openEditor();
        QCOMPARE(operatorList(lonely.get())->count(), 0);
        QVERIFY(importRows(lonely.get()).isEmpty());
        QVERIFY(!importButton(lonely.get())->isEnabled());
        // Everyone is put back for the later tests.
        session.scenario().operators = everyone;
    }

    // A long list: rows only for the responses in sight, the checks kept while scrolling,
    // and "Select all" and "Import" acting on every response, built or not.
    void aLongListBuildsTheRowsInSight()
    {
        auto editor = openEditor();
        // Caches b now, so the `choose` of b at the end does not wait.
        choose(editor.get(), "im-b"); // in the cache for later
        // Made current directly, since `choose` expects a row for every response and only the rows
        // in sight are built here.
        operatorList(editor.get())->setCurrentRow(operatorLogins(editor.get()).indexOf("im-many"));
        QTRY_VERIFY_WITH_TIMEOUT(store->responsesInCache("im-many"), 10000);
        auto* area = importPage(editor.get())->findChild<QScrollArea*>("scrollArea");
        QWidget* container = area->widget();
        QScrollBar* bar = area->verticalScrollBar();
        // Checks that every built row is in the layout and inside the visible view, and that
        // together they cover the view unless the list ends first.
        const auto checkRowsInSight = [&] {
            QTRY_VERIFY(!importRows(editor.get()).isEmpty());
            // Laid out, and the scroll range set to the rows' height.
            for (int pass = 0; pass < 3; ++pass) {
                QCoreApplication::sendPostedEvents();
                QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                QApplication::processEvents();
            }
            const QList<QuickResponsesImportRow*> rows = importRows(editor.get());
            // No row outside the layout is left alive in the container.
            QCOMPARE(container->findChildren<QuickResponsesImportRow*>().size(), rows.size());
            // The visible part in container coordinates: from the scroll value, one viewport high.
            const QRect view(0, bar->value(), container->width(), area->viewport()->height());
            for (QuickResponsesImportRow* row : rows)
                QVERIFY2(row->geometry().intersects(view),
                         qPrintable(QString("%1 at %2+%3, view %4+%5, max %6, container %7, rows %8")
                                        .arg(row->findChild<QLabel*>("lbResponse")->text().trimmed())
                                        .arg(row->y())
                                        .arg(row->height())
                                        .arg(view.y())
                                        .arg(view.height())
                                        .arg(bar->maximum())
                                        .arg(container->height())
                                        .arg(rows.size())));
            // And they fill it, down to its end or the list's.
            QVERIFY(rows.last()->geometry().bottom() >= view.bottom() ||
                    importTexts(editor.get()).last() == bulkText(manyCount - 1));
            QVERIFY(rows.first()->y() <= view.top() || importTexts(editor.get()).first() == bulkText(0));
        };
        checkRowsInSight();
        QCOMPARE(importTexts(editor.get()).first(), bulkText(0));
        // The scroll range covers all 1000 responses although only a few rows exist.
        QVERIFY(bar->maximum() > 10 * area->viewport()->height());

        // Checks "bulk 0", scrolls to the end, checks "bulk 999", then scrolls back: the first
        // check is still there and no other built row is checked.
        check(editor.get(), 0);
        bar->setValue(bar->maximum());
        checkRowsInSight();
        QCOMPARE(importTexts(editor.get()).last(), bulkText(manyCount - 1));
        check(editor.get(), importRows(editor.get()).size() - 1);
        bar->setValue(0);
        checkRowsInSight();
        QCOMPARE(checks(editor.get()).first(), true);
        QVERIFY(!checks(editor.get()).mid(1).contains(true));

        int ownBefore = store->getResponses()->size();
        {
            MessageBoxAnswer ok(QMessageBox::Ok);
            importButton(editor.get())->click();
            // Two: the first and the last, in the order checked.
            QCOMPARE(ok.text, QStringLiteral("Import has been successfully finished, 2 responses imported"));
        }
        QCOMPARE(store->getResponses()->size(), ownBefore + 2);
        QCOMPARE(store->getResponses()->at(ownBefore)->text, bulkText(0));
        QCOMPARE(store->getResponses()->at(ownBefore + 1)->text, bulkText(manyCount - 1));

        // Every response, in the list's order.
        buttonWithText(editor.get(), "Quick responses of other's operators")->click();
        // "Select all" and "None" act on every response, built or not; the import count of 1000
        // shows this.
        importPage(editor.get())->findChild<QPushButton*>("LeftSelectorButton")->click();
        QVERIFY(!checks(editor.get()).contains(false));
        QVERIFY(importButton(editor.get())->isEnabled());
        importPage(editor.get())->findChild<QPushButton*>("RightSelectorButton")->click();
        QVERIFY(!checks(editor.get()).contains(true));
        QVERIFY(!importButton(editor.get())->isEnabled());
        importPage(editor.get())->findChild<QPushButton*>("LeftSelectorButton")->click();
        ownBefore = store->getResponses()->size();
        {
            MessageBoxAnswer ok(QMessageBox::Ok);
            importButton(editor.get())->click();
            QCOMPARE(ok.text,
                     QStringLiteral("Import has been successfully finished, 1000 responses imported"));
        }
        // The 1000 copies keep the list's order.
        QCOMPARE(store->getResponses()->size(), ownBefore + manyCount);
        for (int i = 0; i < manyCount; ++i)
            QCOMPARE(store->getResponses()->at(ownBefore + i)->text, bulkText(i));

        // From the end of the long list to a short one: its rows from the top.
        buttonWithText(editor.get(), "Quick responses of other's operators")->click();
        // Scrolled to the bottom of the long list before switching, so b's two rows must show from
        // the top.
        bar->setValue(bar->maximum());
        checkRowsInSight();
        choose(editor.get(), "im-b");
        QCOMPARE(importTexts(editor.get()), (QStringList{"only of b", "next of b"}));
        editor->hide();
    }

    // Thousands of tags on one response: the row shows three chips and how many more.
    void aResponseWithThousandsOfTags()
    {
        auto editor = openEditor();
        choose(editor.get(), "im-tags");
        QuickResponsesImportRow* row = importRows(editor.get()).first();
        const QList<QuickResponsesTag*> chips =
            widgetsIn<QuickResponsesTag>(row->findChild<QWidget*>("tagsContainer")->layout());
        // Only three chip widgets exist in the row, not 3000 hidden ones.
        QCOMPARE(chips.size(), 3);
        QCOMPARE(row->findChildren<QuickResponsesTag*>().size(), 3);
        for (int i = 0; i < chips.size(); ++i) {
            QCOMPARE(chips.at(i)->text(), manyTags().at(i));
            QCOMPARE(chips.at(i)->styleSheet(), store->getStyleFor("im-tags", manyTags().at(i)));
        }
        // 3000 tags minus the three shown gives "+2997".
        QCOMPARE(remainderIn(row->findChild<QWidget*>("tagsContainer")), QStringLiteral("+2997"));
        // Imported whole.
        check(editor.get(), 0);
        MessageBoxAnswer ok(QMessageBox::Ok);
        importButton(editor.get())->click();
        QCOMPARE(ok.answered, 1);
        // The copy keeps all 3000 tags, not just the three shown.
        QCOMPARE(store->getResponses()->last()->tags, manyTags());
        editor->hide();
    }
};

// Builds the application and runs the private slots in the order declared, so the tests above
// depend on that order.
QTEST_MAIN(TestQuickResponsesImport)
#include "tst_quickresponsesimport.moc"
