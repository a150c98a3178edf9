// The quick-responses editor, its response rows and tag chips on the real store signed in
// to the stand-in: what they show, what the operator's edits do to the shared lists, and
// what the stand-in receives when the window closes.

#include "Business/Core.h"
#include "Business/OperatorHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Business/VisitorHelper.h"
#include "Desktop/Chat/VisitorChatView.h"
#include "Desktop/QuickResponses/EditableLabel.h"
#include "Desktop/QuickResponses/QuickResponsesEditor.h"
#include "Desktop/QuickResponses/QuickResponsesMenu.h"
#include "Desktop/QuickResponses/QuickResponsesMenuPopup.h"
#include "Desktop/QuickResponses/QuickResponsesRow.h"
#include "Desktop/QuickResponses/QuickResponsesTag.h"
#include "Desktop/Widgets/FlowLayout.h"
#include "Network/QuickResponse.h"
#include "Network/Visitor.h"
#include "quickresponses/QuickResponsesPopupRows.h"
#include "quickresponses/QuickResponsesSession.h"
#include "quickresponses/QuickResponsesWidgets.h"
#include "support/TagColours.h"

#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolTip>
#include <QtTest>

using namespace QuickResponsesTest;

namespace {
using TagColours::backgrounds;

constexpr int largeCount = 1000;
// Every seventh of two lines.
QString largeText(int i)
{
    return "item " + QString::number(i) + (i % 7 == 0 ? QStringLiteral("\nits second line") : QString());
}

// A list from the server with a tag for each response.
constexpr int manyCount = 2000;
QString manyTag(int i)
{
    return QStringLiteral("M%1").arg(i, 4, 10, QChar('0'));
}
QString manyText(int i)
{
    return "many " + QString::number(i);
}

const QString longTags[2] = {QString(30, QLatin1Char('t')) + QStringLiteral(" first"),
                             QString(30, QLatin1Char('t')) + QStringLiteral(" second")};

struct Saved
{
    QString text, category;
    bool operator==(const Saved& o) const { return text == o.text && category == o.category; }
};
char* toString(const Saved& s)
{
    return QTest::toString(s.text + " [" + s.category + "]");
}

QList<Saved> savedOn(Session& session, const QString& login)
{
    QList<Saved> list;
    for (const Response& r : session.scenario().quickResponses.value(login))
        list << Saved{r.text, r.category};
    return list;
}

void sendMouse(QWidget* w, QEvent::Type type)
{
    QMouseEvent event(type, QPointF(2, 2), w->mapToGlobal(QPoint(2, 2)), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A real double-click as widgets receive it: press, release, double-click, release.
void doubleClick(QWidget* w)
{
    sendMouse(w, QEvent::MouseButtonPress);
    sendMouse(w, QEvent::MouseButtonRelease);
    sendMouse(w, QEvent::MouseButtonDblClick);
    sendMouse(w, QEvent::MouseButtonRelease);
}

EditableLabel* nameOf(QuickResponsesTag* chip)
{
    return chip->findChild<EditableLabel*>("lbText");
}

bool closeShown(QuickResponsesTag* chip)
{
    return closeButtonOf(chip)->isVisibleTo(chip);
}

bool selectorShown(QuickResponsesTag* chip)
{
    return chip->findChild<QRadioButton*>("cmdSelector")->isVisibleTo(chip);
}

QPushButton* rowClose(QuickResponsesRow* row)
{
    return row->findChild<QWidget*>("widget")->findChild<QPushButton*>("cmdClose");
}

using TagLists = QMap<QString, QList<QuickResponse*>>;

// How many responses each tag lists, for a failure message (the entries may be gone).
QString counts(const TagLists& lists)
{
    QStringList parts;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it)
        parts << it.key() + ": " + QString::number(it.value().size());
    return parts.join(", ");
}

// The popup's category rows, top down.
QStringList categoriesOf(QuickResponsesMenuPopup* popup)
{
    QStringList names;
    QuickResponsesMenu* menu = mainMenuOf(popup);
    for (int i = 0; i < menu->count(); ++i)
        if (menu->isCategoryAt(i))
            names << menu->textAt(i);
    return names;
}

// The mouse moves onto the category row at index (categories come first).
void hoverCategory(QuickResponsesMenuPopup* popup, int index)
{
    hover(mainMenuOf(popup), index);
}

// The full texts the submenu lists.
QStringList submenuTexts(QuickResponsesMenuPopup* popup)
{
    QStringList texts;
    QuickResponsesMenu* menu = subMenuOf(popup);
    for (int i = 0; i < menu->count(); ++i)
        texts << menu->textAt(i);
    return texts;
}

void renameChip(QuickResponsesTag* chip, const QString& name)
{
    chip->openEditor();
    QTest::keyClicks(nameOf(chip), name);
    QTest::keyClick(nameOf(chip), Qt::Key_Return);
}
} // namespace

class TestQuickResponsesEditor : public QObject
{
    Q_OBJECT

    Session session;
    QString login;
    QuickResponsesHelper* store = nullptr;

    void use(const QString& inLogin)
    {
        if (login == inLogin)
            return;
        QVERIFY(session.signIn(inLogin));
        login = inLogin;
    }

    std::unique_ptr<QuickResponsesEditor> openEditor()
    {
        auto editor = std::make_unique<QuickResponsesEditor>();
        editor->updateInfo();
        editor->show();
        [&] { QVERIFY(QTest::qWaitForWindowExposed(editor.get())); }();
        return editor;
    }

    // Closes the window and waits for the stand-in to store what it sent.
    void closeAndAwaitSave(QuickResponsesEditor* editor)
    {
        const int before = session.savesAsked;
        editor->close();
        QCOMPARE(session.savesAsked, before + 1);
        QVERIFY(session.awaitSaves());
    }

    QuickResponse* own(const QString& text)
    {
        for (QuickResponse* r : *store->getResponses())
            if (r->text == text)
                return r;
        return nullptr;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(
            session.start({"ed-none", "ed-main", "ed-abc", "ed-tags", "ed-17", "ed-odd", "ed-new", "ed-tab1",
                           "ed-tab2", "ed-untagged1", "ed-untagged2", "ed-long", "ed-large", "ed-many"}));
        store = Core::quickResponses();
        QMap<QString, QList<Response>>& lists = session.scenario().quickResponses;
        lists["ed-main"] = {response("Hello there", "Greetings"),
                            response("Good morning", "Greetings,Support"),
                            response("Try restarting", "Support"), response("Bye <b>now</b>", "Bye")};
        lists["ed-abc"] = {response("one", "B"), response("two", "A,B"), response("three", "C")};
        lists["ed-new"] = {response("first", "Alpha"), response("second", "Beta"),
                           response("third", "Alpha,Gamma")};
        lists["ed-tab1"] = lists["ed-tab2"] = {response("to stay", "Keep"), response("to go", "Keep")};
        // Saved without a tag: no category at all.
        lists["ed-untagged1"] = lists["ed-untagged2"] = {response("Where is my parcel?", QString()),
                                                         response("Thanks", "shipping")};
        QList<Response> sixteen, seventeen;
        for (int i = 0; i < 17; ++i) {
            const Response r =
                response("about " + QString::number(i), QStringLiteral("T%1").arg(i, 2, 10, QChar('0')));
            if (i < 16)
                sixteen << r;
            seventeen << r;
        }
        lists["ed-tags"] = sixteen;
        lists["ed-17"] = seventeen;
        QList<Response> odd{response("marked", noTagMarker + ",Real"), response("twice", "A,A"),
                            response("<script>alert(1)</script>", "<b>Tag</b>"),
                            response(QString(10000, QLatin1Char('L')), "Long")};
        for (int i = 0; i < 500; ++i)
            odd << response("resp " + QString::number(i),
                            QStringLiteral("T%1").arg(i % 20, 2, 10, QChar('0')));
        lists["ed-odd"] = odd;
        // Two tags from the server that share their first 25 characters.
        lists["ed-long"] = {response("to the first", longTags[0]), response("to the second", longTags[1]),
                            response("to both", longTags[1] + "," + longTags[0])};
        for (int i = 0; i < largeCount; ++i)
            lists["ed-large"] << response(largeText(i), "L" + QString::number(i % 10));
        for (int i = 0; i < manyCount; ++i)
            lists["ed-many"] << response(manyText(i), manyTag(i));
    }

    void cleanupTestCase() { session.stop(); }

    void nothingToEditOrSaveBeforeTheList()
    {
        // The own list's request stays unanswered.
        session.scenario().unanswered.insert("consultant:quickresponse");
        QVERIFY(session.signIn("ed-none", false));
        login = "ed-none";
        QTRY_VERIFY(!session.scenario().queries("consultant:quickresponse").isEmpty());
        QVERIFY(!store->getResponses());
        auto editor = openEditor();
        QVERIFY(tagBar(editor.get()).isEmpty());
        QVERIFY(rowsOf(editor.get()).isEmpty());
        buttonWithText(editor.get(), "Add new quick response")->click();
        QVERIFY(rowsOf(editor.get()).isEmpty());
        // An empty list would wipe the operator's responses on the server: nothing is sent.
        editor->close();
        QCOMPARE(session.savesAsked, 0);
        // A save would reach the stand-in before the answer to a request made after it.
        QSignalSpy updated(Core::operators(), SIGNAL(updated()));
        Core::operators()->update();
        QVERIFY(updated.wait(10000));
        QVERIFY(session.saves().isEmpty());
        session.scenario().unanswered.remove("consultant:quickresponse");
    }

    void showsTheOwnListWithTheStoreColours()
    {
        use("ed-main");
        auto editor = openEditor();
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"Bye", "Greetings", "Support"}));
        const QList<QuickResponsesTag*> chips = tagBar(editor.get());
        for (int i = 0; i < chips.size(); ++i) {
            QCOMPARE(chips[i]->styleSheet(), store->getStyleFor(chips[i]->text()));
            QVERIFY(chips[i]->styleSheet().contains(backgrounds[i]));
            QVERIFY(selectorShown(chips[i]));
            QVERIFY(closeShown(chips[i]));
        }
        QCOMPARE(rowTexts(editor.get()),
                 (QStringList{"Hello there", "Good morning", "Try restarting", "Bye <b>now</b>"}));
        QuickResponsesRow* markup = rowsOf(editor.get()).at(3);
        auto* label = markup->findChild<QLabel*>("lbText");
        QCOMPARE(label->text(), QStringLiteral("Bye <b>now</b>"));
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QVERIFY(!editing(markup));
        QVERIFY(createTagButton(editor.get())->isEnabled());
    }

    void filterChips()
    {
        use("ed-main");
        auto editor = openEditor();
        clickChip(chipNamed(editor.get(), "Greetings"));
        QCOMPARE(selectedTag(editor.get()), QStringLiteral("Greetings"));
        QCOMPARE(rowTexts(editor.get()), (QStringList{"Hello there", "Good morning"}));
        QVERIFY(chipNamed(editor.get(), "Greetings")->findChild<QRadioButton*>()->isChecked());
        clickChip(chipNamed(editor.get(), "Support"));
        QCOMPARE(rowTexts(editor.get()), (QStringList{"Good morning", "Try restarting"}));
        // The selected chip again: every response, no chip checked.
        clickChip(chipNamed(editor.get(), "Support"));
        QCOMPARE(selectedTag(editor.get()), noTagMarker);
        QCOMPARE(rowTexts(editor.get()).size(), 4);
        QVERIFY(!chipNamed(editor.get(), "Support")->findChild<QRadioButton*>()->isChecked());
        editor->close();
    }

    void editTagAndDeleteThenClose()
    {
        use("ed-main");
        const QString g2 = own("Good morning")->id, s1 = own("Try restarting")->id,
                      b1 = own("Bye <b>now</b>")->id;
        auto editor = openEditor();

        // Edit a text.
        QuickResponsesRow* restart = rowsOf(editor.get()).at(2);
        buttonWithText(restart, "Edit")->click();
        QVERIFY(editing(restart));
        auto* field = restart->findChild<QPlainTextEdit*>("plainTextEdit");
        field->setPlainText("Try restarting the browser");
        buttonWithText(restart, "Save")->click();
        QVERIFY(!editing(restart));
        QCOMPARE(restart->findChild<QLabel*>("lbText")->text(), QStringLiteral("Try restarting the browser"));

        // Tag: add Bye to Greetings, Support (the third tag hides the add button), then drop
        // Greetings.
        QuickResponsesRow* morning = rowsOf(editor.get()).at(1);
        QVERIFY(addTagButtonOf(morning));
        addTagButtonOf(morning)->click();
        QuickResponsesTagsMenu* picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(pickerNames(picker), QStringList{"Bye"});
        clickChip(widgetsIn<QuickResponsesTag>(picker->layout()).first());
        QVERIFY(!picker->isVisible());
        QCOMPARE(chipNames(morning), (QStringList{"Bye", "Greetings", "Support"}));
        QVERIFY(!addTagButtonOf(morning));
        QVERIFY(store->getTagResponsesMap()->value("Bye").contains(own("Good morning")));
        closeButtonOf(chipsOf(morning).at(1))->click();
        QCOMPARE(chipNames(morning), (QStringList{"Bye", "Support"}));
        QVERIFY(addTagButtonOf(morning));
        QVERIFY(!store->getTagResponsesMap()->value("Greetings").contains(own("Good morning")));

        // Delete, after saying No once.
        QuickResponsesRow* bye = rowsOf(editor.get()).at(3);
        hover(bye, true);
        QVERIFY(rowClose(bye)->isVisible());
        {
            MessageBoxAnswer no(QMessageBox::No);
            rowClose(bye)->click();
            QCOMPARE(no.answered, 1);
            QCOMPARE(no.text, QStringLiteral("Do you really want to delete this quick response?"));
        }
        QCOMPARE(rowsOf(editor.get()).size(), 4);
        {
            MessageBoxAnswer yes(QMessageBox::Yes);
            rowClose(bye)->click();
            QCOMPARE(yes.answered, 1);
        }
        QCOMPARE(rowTexts(editor.get()),
                 (QStringList{"Hello there", "Good morning", "Try restarting the browser"}));
        QVERIFY(!own("Bye <b>now</b>"));

        // Add while Greetings is selected: the new response gets Greetings. A second click
        // replaces the unsaved row.
        clickChip(chipNamed(editor.get(), "Greetings"));
        QPushButton* add = buttonWithText(editor.get(), "Add new quick response");
        add->click();
        add->click();
        QList<QuickResponsesRow*> rows = rowsOf(editor.get());
        QCOMPARE(rows.size(), 2);
        QVERIFY(rows.first()->isNew());
        QVERIFY(editing(rows.first()));
        QCOMPARE(chipNames(rows.first()), QStringList{"Greetings"});
        QVERIFY(!buttonWithText(rows.first(), "Save")->isEnabled());
        rows.first()->findChild<QPlainTextEdit*>("plainTextEdit")->setPlainText("Welcome & <hi>");
        QSignalSpy created(rows.first(), SIGNAL(responseCreated(QuickResponse*)));
        buttonWithText(rows.first(), "Save")->click();
        QCOMPARE(created.count(), 1);
        QCOMPARE(store->getResponses()->first()->text, QStringLiteral("Welcome & <hi>"));
        QCOMPARE(store->getResponses()->first()->id.size(), 36);

        closeAndAwaitSave(editor.get());
        QCOMPARE(savedOn(session, "ed-main"), (QList<Saved>{{"Welcome & <hi>", "Greetings"},
                                                            {"Hello there", "Greetings"},
                                                            {"Good morning", "Bye,Support"},
                                                            {"Try restarting the browser", "Support"}}));
        const QList<Response> stored = session.scenario().quickResponses.value("ed-main");
        QCOMPARE(stored.at(2).uuid, g2);
        QCOMPARE(stored.at(3).uuid, s1);
        QCOMPARE(Session::deletedIn(session.saves().last()), QStringList{b1});

        // Closing again without changes sends the whole list and no deleted ids.
        editor->show();
        closeAndAwaitSave(editor.get());
        QCOMPARE(savedOn(session, "ed-main").size(), 4);
        QVERIFY(Session::deletedIn(session.saves().last()).isEmpty());
    }

    // A large library: the list holds rows only for the responses in sight, placed one under
    // the other, and still lists every response in order as it is scrolled through; a row
    // being edited stays while it is scrolled away.
    void aLargeLibraryBuildsTheRowsInSight()
    {
        use("ed-large");
        auto editor = openEditor();
        QScrollArea* list = listOf(editor.get());
        QScrollBar* bar = list->verticalScrollBar();
        QWidget* container = list->widget();
        const auto checkRowsInSight = [&] {
            QApplication::processEvents();
            const QRect view(0, bar->value(), container->width(), list->viewport()->height());
            const QList<QuickResponsesRow*> rows = rowsOf(editor.get());
            QVERIFY(!rows.isEmpty());
            for (int i = 0; i < rows.size(); ++i) {
                const bool inSight = rows[i]->geometry().intersects(view);
                QVERIFY2(inSight || editing(rows[i]), qPrintable(textOf(rows[i])));
                if (i > 0 && inSight && rows[i - 1]->geometry().intersects(view))
                    QCOMPARE(rows[i]->y(), rows[i - 1]->geometry().bottom() + 1);
            }
            QTRY_COMPARE(container->findChildren<QuickResponsesRow*>().size(), rows.size());
        };
        checkRowsInSight();
        QCOMPARE(textOf(rowsOf(editor.get()).first()), largeText(0));

        QStringList all;
        for (int i = 0; i < largeCount; ++i)
            all << largeText(i);
        QCOMPARE(rowTexts(editor.get()), all);
        bar->setValue(bar->maximum());
        checkRowsInSight();
        QCOMPARE(textOf(rowsOf(editor.get()).last()), largeText(largeCount - 1));
        bar->setValue(bar->maximum() / 2);
        checkRowsInSight();

        // An edit in progress survives a trip to the end of the list and back.
        bar->setValue(0);
        QApplication::processEvents();
        QuickResponsesRow* edited = rowsOf(editor.get()).first();
        buttonWithText(edited, "Edit")->click();
        edited->findChild<QPlainTextEdit*>("plainTextEdit")->setPlainText("half typed");
        bar->setValue(bar->maximum());
        checkRowsInSight();
        QVERIFY(rowsOf(editor.get()).contains(edited));
        bar->setValue(0);
        checkRowsInSight();
        QCOMPARE(rowsOf(editor.get()).first(), edited);
        QVERIFY(editing(edited));
        QCOMPARE(edited->findChild<QPlainTextEdit*>("plainTextEdit")->toPlainText(),
                 QStringLiteral("half typed"));
        buttonWithText(edited, "Cancel")->click();

        // A filter lists its tag's responses the same way.
        clickChip(chipNamed(editor.get(), "L3"));
        checkRowsInSight();
        QStringList tagged;
        for (int i = 3; i < largeCount; i += 10)
            tagged << largeText(i);
        QCOMPARE(rowTexts(editor.get()), tagged);

        // Narrower and taller: the rows take the width, and more come into sight.
        const int before = rowsOf(editor.get()).size();
        editor->resize(500, 900);
        QTRY_COMPARE(container->width(), list->viewport()->width());
        checkRowsInSight();
        QVERIFY(rowsOf(editor.get()).size() > before);
        for (QuickResponsesRow* row : rowsOf(editor.get()))
            QCOMPARE(row->width(), container->width() - 2 * row->x());
        editor->close();
    }

    // A tag for each of the server's responses: chips for the first tags in key order, and
    // a button after them that lists the others, any of which can be picked as the filter.
    void manyTagsBuildABoundedTagBar()
    {
        use("ed-many");
        auto editor = openEditor();
        QWidget* bar = editor->findChild<QWidget*>("categoriesLayout");
        const int limit = QuickResponsesEditor::tagBarLimit;
        const auto chipsBuilt = [bar] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return bar->findChildren<QuickResponsesTag*>().size();
        };
        QStringList first;
        for (int i = 0; i < limit; ++i)
            first << manyTag(i);
        QCOMPARE(tagBarNames(editor.get()), first);
        QCOMPARE(chipsBuilt(), limit);
        for (QuickResponsesTag* chip : tagBar(editor.get()))
            QCOMPARE(chip->styleSheet(), store->getStyleFor(chip->text()));
        auto* more = editor->findChild<QPushButton*>("cmdMoreTags");
        QVERIFY(more);
        QVERIFY(more->isVisible());
        QCOMPARE(more->text(), "+" + QString::number(manyCount - limit));
        QVERIFY(!createTagButton(editor.get())->isEnabled());

        const auto pick = [&](const QString& name) {
            more->click();
            QuickResponsesTagsMenu* picker = openPicker();
            QVERIFY(picker);
            // The tags without a chip in key order: the first as chips, the others listed.
            const int others = manyCount - tagBar(editor.get()).size();
            const QStringList chips = pickerNames(picker);
            QCOMPARE(chips.size(), QuickResponsesTagsMenu::chipLimit);
            QVERIFY(!tagBarNames(editor.get()).contains(chips.first()));
            auto* view = picker->findChild<QListView*>("lvMoreTags");
            QVERIFY(view);
            QCOMPARE(view->model()->rowCount(), others - QuickResponsesTagsMenu::chipLimit);
            if (chips.contains(name)) {
                clickChip(widgetsIn<QuickResponsesTag>(picker->layout()).at(chips.indexOf(name)));
            } else {
                const QModelIndexList found = view->model()->match(
                    view->model()->index(0, 0), Qt::DisplayRole, name, 1, Qt::MatchExactly);
                QCOMPARE(found.size(), 1);
                view->scrollTo(found.first());
                QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                                  view->visualRect(found.first()).center());
            }
            QVERIFY(!openPicker());
        };
        pick(manyTag(manyCount - 1));
        QCOMPARE(selectedTag(editor.get()), manyTag(manyCount - 1));
        QCOMPARE(rowTexts(editor.get()), QStringList{manyText(manyCount - 1)});
        QCOMPARE(tagBarNames(editor.get()), first + QStringList{manyTag(manyCount - 1)});
        QCOMPARE(chipNamed(editor.get(), manyTag(manyCount - 1))->styleSheet(),
                 store->getStyleFor(manyTag(manyCount - 1)));
        QCOMPARE(more->text(), "+" + QString::number(manyCount - limit - 1));
        // Another pick takes the place of the one before.
        pick(manyTag(1000));
        QCOMPARE(tagBarNames(editor.get()), first + QStringList{manyTag(1000)});
        QCOMPARE(rowTexts(editor.get()), QStringList{manyText(1000)});
        QCOMPARE(chipsBuilt(), limit + 1);
        pick(manyTag(limit + 5)); // one of the picker's chips
        QCOMPARE(tagBarNames(editor.get()), first + QStringList{manyTag(limit + 5)});
        QCOMPARE(selectedTag(editor.get()), manyTag(limit + 5));
        QCOMPARE(rowTexts(editor.get()), QStringList{manyText(limit + 5)});
        // The bar's own chips filter as ever; the selected one again shows every response.
        clickChip(chipNamed(editor.get(), manyTag(3)));
        QCOMPARE(selectedTag(editor.get()), manyTag(3));
        QCOMPARE(rowTexts(editor.get()), QStringList{manyText(3)});
        clickChip(chipNamed(editor.get(), manyTag(3)));
        QCOMPARE(selectedTag(editor.get()), noTagMarker);

        // A deleted chip leaves its place to the next tag without one.
        {
            MessageBoxAnswer yes(QMessageBox::Yes);
            closeButtonOf(chipNamed(editor.get(), manyTag(0)))->click();
            QCOMPARE(yes.answered, 1);
        }
        QCOMPARE(own(manyText(0))->tags, QStringList{manyTag(1)});
        QCOMPARE(tagBarNames(editor.get()), first.mid(1) + QStringList{manyTag(limit)});
        QCOMPARE(chipsBuilt(), limit);
        QCOMPARE(more->text(), "+" + QString::number(manyCount - 1 - limit));
        editor->hide();
    }

    void tagsCreateRenameDelete()
    {
        use("ed-abc");
        auto editor = openEditor();
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"A", "B", "C"}));

        clickChip(chipNamed(editor.get(), "B"));
        QCOMPARE(rowTexts(editor.get()), (QStringList{"one", "two"}));

        // Deleting B: No keeps it; Yes gives the responses that only had B the first other
        // tag, A, and lists every response again.
        {
            MessageBoxAnswer no(QMessageBox::No);
            closeButtonOf(chipNamed(editor.get(), "B"))->click();
            QCOMPARE(no.text, QStringLiteral("Do you really want to delete this tag?"));
            QCOMPARE(no.title, QStringLiteral("Question"));
        }
        QCOMPARE(tagBarNames(editor.get()).size(), 3);
        {
            MessageBoxAnswer yes(QMessageBox::Yes);
            closeButtonOf(chipNamed(editor.get(), "B"))->click();
            QCOMPARE(yes.answered, 1);
        }
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"A", "C"}));
        QCOMPARE(own("one")->tags, QStringList{"A"});
        QCOMPARE(own("two")->tags, QStringList{"A"});
        QCOMPARE(store->getTagResponsesMap()->value("A").size(), 2);
        QVERIFY(!store->getTagResponsesMap()->contains("B"));
        QCOMPARE(store->indexOf("B"), QuickResponsesHelper::slotCount);
        QCOMPARE(store->indexOf(noTagMarker), 1); // the first free slot
        QCOMPARE(selectedTag(editor.get()), noTagMarker);
        QCOMPARE(rowTexts(editor.get()).size(), 3);

        // One of two: the remaining chip can no longer be deleted.
        {
            MessageBoxAnswer yes(QMessageBox::Yes);
            closeButtonOf(chipNamed(editor.get(), "C"))->click();
        }
        QCOMPARE(tagBarNames(editor.get()), QStringList{"A"});
        QCOMPARE(own("three")->tags, QStringList{"A"});
        QVERIFY(!closeShown(chipNamed(editor.get(), "A")));

        // New tags take the first free colour slot and numbered names; the lone chip may be
        // deleted again.
        createTagButton(editor.get())->click();
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"A", "New Tag"}));
        QVERIFY(closeShown(chipNamed(editor.get(), "A")));
        QVERIFY(chipNamed(editor.get(), "New Tag")->styleSheet().contains(backgrounds[1]));
        QVERIFY(editing(nameOf(chipNamed(editor.get(), "New Tag"))));
        QTest::keyClick(nameOf(chipNamed(editor.get(), "New Tag")), Qt::Key_Escape);
        createTagButton(editor.get())->click();
        QTest::keyClick(nameOf(chipNamed(editor.get(), "New Tag (1)")), Qt::Key_Escape);
        createTagButton(editor.get())->click();
        QTest::keyClick(nameOf(chipNamed(editor.get(), "New Tag (2)")), Qt::Key_Escape);
        QCOMPARE(tagBarNames(editor.get()), (QStringList{"A", "New Tag", "New Tag (1)", "New Tag (2)"}));

        // Renaming to a taken name numbers it and keeps the colour.
        QuickResponsesTag* chip = chipNamed(editor.get(), "New Tag (1)");
        const QString colour = chip->styleSheet();
        renameChip(chip, "A");
        QCOMPARE(chip->text(), QStringLiteral("A (1)"));
        QCOMPARE(store->getStyleFor("A (1)"), colour);
        QVERIFY(store->getTagResponsesMap()->contains("A (1)"));
        QVERIFY(!store->getTagResponsesMap()->contains("New Tag (1)"));
        // An empty name or one with a comma (the server's tag separator) is refused.
        renameChip(chip, "x,y");
        QCOMPARE(chip->text(), QStringLiteral("A (1)"));
        QCOMPARE(nameOf(chip)->text(), QStringLiteral("A (1)"));
        chip->openEditor();
        QTest::keyClick(nameOf(chip), Qt::Key_Backspace);
        QTest::keyClick(nameOf(chip), Qt::Key_Return);
        QCOMPARE(chip->text(), QStringLiteral("A (1)"));

        // Renaming the tag of responses renames it in them; a filter on it follows.
        clickChip(chipNamed(editor.get(), "A"));
        renameChip(chipNamed(editor.get(), "A"), "Alpha");
        QCOMPARE(own("one")->tags, QStringList{"Alpha"});
        QCOMPARE(selectedTag(editor.get()), QStringLiteral("Alpha"));
        QCOMPARE(rowTexts(editor.get()).size(), 3);

        closeAndAwaitSave(editor.get());
        QCOMPARE(savedOn(session, "ed-abc"),
                 (QList<Saved>{{"one", "Alpha"}, {"two", "Alpha"}, {"three", "Alpha"}}));
    }

    void tagCountLimit_data()
    {
        QTest::addColumn<QString>("who");
        QTest::addColumn<bool>("canCreate");
        QTest::newRow("16 tags: one more") << "ed-tags" << true;
        QTest::newRow("17 tags") << "ed-17" << false;
    }

    void tagCountLimit()
    {
        QFETCH(QString, who);
        QFETCH(bool, canCreate);
        use(who);
        auto editor = openEditor();
        const QList<QuickResponsesTag*> chips = tagBar(editor.get());
        // Sixteen slots in key order; the seventeenth tag shares slot 15's colours.
        for (int i = 0; i < chips.size(); ++i)
            QVERIFY2(chips[i]->styleSheet().contains(backgrounds[qMin(i, 15)]), qPrintable(chips[i]->text()));
        QCOMPARE(createTagButton(editor.get())->isEnabled(), canCreate);
        if (!canCreate)
            return;
        createTagButton(editor.get())->click();
        QuickResponsesTag* added = tagBar(editor.get()).last();
        QCOMPARE(added->text(), QStringLiteral("New Tag"));
        QVERIFY(added->styleSheet().contains(backgrounds[15]));
        QVERIFY(!createTagButton(editor.get())->isEnabled());
        createTagButton(editor.get())->click();
        QCOMPARE(tagBar(editor.get()).size(), 17);
        editor->hide();
    }

    void oddInput()
    {
        use("ed-odd");
        auto editor = openEditor();
        const QStringList names = tagBarNames(editor.get());
        QCOMPARE(names.size(), 24);
        QVERIFY(!names.contains(noTagMarker));
        QVERIFY(names.contains("<b>Tag</b>"));
        QStringList texts;
        bool plain = true;
        forEachListedRow(editor.get(), [&](QuickResponsesRow* row) {
            texts << textOf(row);
            for (QLabel* label : row->findChildren<QLabel*>())
                plain = plain && label->textFormat() == Qt::PlainText;
        });
        QCOMPARE(texts.size(), 504);
        QVERIFY(plain);
        const QList<QuickResponsesRow*> rows = rowsOf(editor.get());
        // The marker is no tag: "marked" shows one chip, which is its last.
        QCOMPARE(chipNames(rows.at(0)), QStringList{"Real"});
        QVERIFY(!closeShown(chipsOf(rows.at(0)).first()));
        QCOMPARE(chipNames(rows.at(1)), (QStringList{"A", "A"}));
        QCOMPARE(texts.at(3).size(), 10000);
        closeAndAwaitSave(editor.get());
        const QList<Saved> saved = savedOn(session, "ed-odd");
        QCOMPARE(saved.size(), 504);
        QCOMPARE(saved.at(0), (Saved{"marked", "Real"}));
        QCOMPARE(saved.at(1), (Saved{"twice", "A,A"}));
        QCOMPARE(saved.at(3).text.size(), 10000);
    }

    // A new row's response is the row's alone until it is saved: a tag picked for it books it
    // nowhere, so whatever discards the row leaves the store's lists as they were (and the
    // popup, which reads them, never meets the deleted response); a save books it once.
    void aNewRowIsBookedOnlyWhenSaved_data()
    {
        QTest::addColumn<QString>("end");
        QTest::newRow("cancelled") << "cancel";
        QTest::newRow("replaced by a second new row") << "add";
        QTest::newRow("a chip of the tag bar clicked") << "chip";
        QTest::newRow("saved") << "save";
    }

    void aNewRowIsBookedOnlyWhenSaved()
    {
        QFETCH(QString, end);
        use("ed-new");
        auto editor = openEditor();
        const TagLists before = *store->getTagResponsesMap();
        const QList<QuickResponse*> ownBefore = *store->getResponses();

        buttonWithText(editor.get(), "Add new quick response")->click();
        QuickResponsesRow* row = rowsOf(editor.get()).first();
        QVERIFY(row->isNew());
        QPointer<QuickResponsesRow> fresh = row;
        addTagButtonOf(row)->click();
        QuickResponsesTagsMenu* picker = openPicker();
        QVERIFY(picker);
        clickChip(widgetsIn<QuickResponsesTag>(picker->layout()).at(pickerNames(picker).indexOf("Beta")));
        QCOMPARE(chipNames(row), (QStringList{"Beta", "Alpha"}));
        QVERIFY2(*store->getTagResponsesMap() == before, qPrintable(counts(*store->getTagResponsesMap())));

        TagLists expected = before;
        QList<QuickResponse*> ownExpected = ownBefore;
        if (end == "cancel") {
            buttonWithText(row, "Cancel")->click();
        } else if (end == "add") {
            buttonWithText(editor.get(), "Add new quick response")->click();
        } else if (end == "chip") {
            clickChip(chipNamed(editor.get(), "Alpha"));
        } else {
            row->findChild<QPlainTextEdit*>("plainTextEdit")->setPlainText("Fresh one");
            buttonWithText(row, "Save")->click();
            QuickResponse* saved = store->getResponses()->first();
            QCOMPARE(saved->text, QStringLiteral("Fresh one"));
            expected["Beta"].append(saved);
            expected["Alpha"].append(saved);
            ownExpected.prepend(saved);
        }
        if (end != "save")
            QTRY_VERIFY(!fresh); // the row gone, and its response with it
        QVERIFY2(*store->getTagResponsesMap() == expected, qPrintable(counts(*store->getTagResponsesMap())));
        QCOMPARE(*store->getResponses(), ownExpected);

        // Every category of the popup lists its tag's responses, each once.
        QuickResponsesMenuPopup popup;
        popup.updateInfo();
        popup.filter(QString());
        popup.show();
        QVERIFY(QTest::qWaitForWindowExposed(&popup));
        const QStringList tags = expected.keys();
        QCOMPARE(categoriesOf(&popup), tags);
        for (int i = 0; i < tags.size(); ++i) {
            hoverCategory(&popup, i);
            QStringList texts;
            for (const QuickResponse* r : expected.value(tags.at(i)))
                texts << r->text;
            QCOMPARE(submenuTexts(&popup), texts);
        }
    }

    // The editor of a chat tab is a window of the tab, modal to the tab's window, and whatever
    // ends it saves what the operator did: here a deletion, then the window closed, or the
    // chat tab closed (as also a language change or the program's end destroy it) while the
    // window is still open.
    void theEditorOfAChatTab_data()
    {
        QTest::addColumn<bool>("tabClosed");
        QTest::newRow("window closed") << false;
        QTest::newRow("chat tab closed with the window open") << true;
    }

    void theEditorOfAChatTab()
    {
        QFETCH(bool, tabClosed);
        const QString who = tabClosed ? "ed-tab2" : "ed-tab1";
        use(who);
        Visitor* visitor = Core::visitors()->visitorById(who, true);
        visitor->jid = who + "@visitor." + session.standIn().domain();
        visitor->state = "chat";
        auto* tab = new VisitorChatView(visitor);
        tab->resize(1000, 600);
        tab->show();
        QVERIFY(QTest::qWaitForWindowExposed(tab));
        tab->findChild<QPushButton*>("cmdQuckResponsesEditor")->click();
        auto* editor = tab->findChild<QuickResponsesEditor*>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(editor);
        QVERIFY(QTest::qWaitForWindowExposed(editor));
        QVERIFY(editor->isWindow());
        QCOMPARE(editor->parentWidget(), tab);
        QCOMPARE(QApplication::activeModalWidget(), editor);
        // A click on the chat's window, as the window system delivers it, reaches nothing.
        auto* send = tab->findChild<QPushButton*>("cmdSend");
        QSignalSpy pressed(send, &QPushButton::pressed);
        const QPoint onSend = send->mapTo(tab, send->rect().center());
        QTest::mouseClick(tab->windowHandle(), Qt::LeftButton, {}, onSend);
        QCOMPARE(pressed.count(), 0);

        const QString gone = own("to go")->id;
        QuickResponsesRow* row = rowsOf(editor).at(1);
        hover(row, true);
        {
            MessageBoxAnswer yes(QMessageBox::Yes);
            rowClose(row)->click();
            QCOMPARE(yes.answered, 1);
        }
        QCOMPARE(rowTexts(editor), QStringList{"to stay"});

        const int before = session.savesAsked;
        if (tabClosed)
            delete tab;
        else
            editor->close();
        QCOMPARE(session.savesAsked, before + 1);
        QVERIFY(session.awaitSaves());
        QCOMPARE(savedOn(session, who), (QList<Saved>{{"to stay", "Keep"}}));
        QCOMPARE(Session::deletedIn(session.saves().last()), QStringList{gone});
        if (tabClosed)
            return;
        // Closed, it blocks nothing; destroyed afterwards it has nothing more to save.
        QTest::mouseClick(tab->windowHandle(), Qt::LeftButton, {}, onSend);
        QCOMPARE(pressed.count(), 1);
        delete tab;
        QCOMPARE(session.savesAsked, before + 1);
    }

    // A response saved without a tag reads back with one empty tag, which is no tag: no
    // nameless category in the popup, no nameless chip in the editor, and no empty tag saved,
    // whether the response stays untagged or is tagged later.
    void anUntaggedResponse_data()
    {
        QTest::addColumn<bool>("tagged");
        QTest::addColumn<QString>("category");
        QTest::newRow("left untagged") << false << "";
        QTest::newRow("tagged later") << true << "shipping";
    }

    void anUntaggedResponse()
    {
        QFETCH(bool, tagged);
        QFETCH(QString, category);
        const QString who = tagged ? "ed-untagged2" : "ed-untagged1";
        use(who);
        QCOMPARE(store->getTagResponsesMap()->keys(), QStringList{"shipping"});
        QuickResponsesMenuPopup popup;
        popup.updateInfo();
        popup.filter(QString());
        QCOMPARE(categoriesOf(&popup), QStringList{"shipping"});
        QCOMPARE(mainMenuOf(&popup)->count(), 1 + 2);

        auto editor = openEditor();
        QCOMPARE(tagBarNames(editor.get()), QStringList{"shipping"});
        QuickResponsesRow* row = rowsOf(editor.get()).at(0);
        QCOMPARE(textOf(row), QStringLiteral("Where is my parcel?"));
        QCOMPARE(chipNames(row), QStringList{});
        if (tagged) {
            addTagButtonOf(row)->click();
            QCOMPARE(pickerNames(openPicker()), QStringList{"shipping"});
            clickChip(widgetsIn<QuickResponsesTag>(openPicker()->layout()).first());
            QCOMPARE(chipNames(row), QStringList{"shipping"});
            QCOMPARE(store->getTagResponsesMap()->value("shipping").size(), 2);
        }
        closeAndAwaitSave(editor.get());
        QCOMPARE(savedOn(session, who),
                 (QList<Saved>{{"Where is my parcel?", category}, {"Thanks", "shipping"}}));
    }

    void aReloadDuringAQuestionWaits()
    {
        use("ed-main");
        auto editor = openEditor();
        QPointer<QuickResponsesRow> asking = rowsOf(editor.get()).at(0);
        hover(asking, true);
        // While the question is open another sign-in replaces the store's list.
        bool reloaded = false;
        QTimer::singleShot(0, this, [&] {
            reloaded = session.signIn("ed-abc");
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (box)
                box->button(QMessageBox::Yes)->click();
        });
        rowClose(asking)->click();
        QVERIFY(reloaded);
        // Until then the rows stay, watching responses that are gone.
        QVERIFY(asking);
        QCOMPARE(rowsOf(editor.get()).first(), asking.data());
        login = "ed-abc";
        // The row survived its own question; the rebuild follows.
        QTRY_COMPARE(rowTexts(editor.get()).size(), 3);
        QCOMPARE(tagBarNames(editor.get()).first(), QStringLiteral("Alpha"));
        QTRY_VERIFY(!asking);
    }

    void rowTags_data()
    {
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QStringList>("all");
        QTest::addColumn<QString>("action"); // "+X" add X, "Y>X" replace Y by X, "-Y" remove Y
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("addButton");
        QTest::addColumn<QStringList>("offered"); // the picker's tags afterwards
        const QStringList abc{"A", "B", "C"};
        QTest::newRow("add: first, the third hides the button")
            << QStringList{"A", "B"} << abc << "+C" << QStringList{"C", "A", "B"} << false << QStringList{};
        QTest::newRow("remove: the button returns")
            << QStringList{"C", "A", "B"} << abc << "-A" << QStringList{"C", "B"} << true << QStringList{"A"};
        QTest::newRow("replace in place") << QStringList{"A", "B", "C"} << QStringList{"A", "B", "C", "D"}
                                          << "B>D" << QStringList{"A", "D", "C"} << false << QStringList{"B"};
        QTest::newRow("the last tag stays")
            << QStringList{"A"} << abc << "-A" << QStringList{"A"} << true << QStringList{"B", "C"};
        QTest::newRow("every tag taken: no picker") << abc << abc << "B>A" << abc << false << QStringList{};
    }

    void rowTags()
    {
        QFETCH(QStringList, tags);
        QFETCH(QStringList, all);
        QFETCH(QString, action);
        QFETCH(QStringList, after);
        QFETCH(bool, addButton);
        QFETCH(QStringList, offered);
        QuickResponse response;
        response.text = "text";
        response.tags = tags;
        QuickResponsesRow row(&response, all, false);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QSignalSpy edited(&row, SIGNAL(responseEdited(QuickResponse*)));
        const QList<QuickResponsesTag*> chips = chipsOf(&row);
        for (QuickResponsesTag* chip : chips) {
            QCOMPARE(chip->styleSheet(), store->getStyleFor(chip->text()));
            QCOMPARE(closeShown(chip), tags.size() > 1);
            QVERIFY(!selectorShown(chip));
        }
        bool changes = true;
        if (action.startsWith('+')) {
            addTagButtonOf(&row)->click();
            clickChip(widgetsIn<QuickResponsesTag>(openPicker()->layout())
                          .at(pickerNames(openPicker()).indexOf(action.mid(1))));
        } else if (action.startsWith('-')) {
            QuickResponsesTag* chip = chips.at(tags.indexOf(action.mid(1)));
            changes = closeShown(chip);
            closeButtonOf(chip)->click();
        } else {
            clickChip(chips.at(tags.indexOf(action.section('>', 0, 0))));
            QuickResponsesTagsMenu* picker = openPicker();
            changes = picker;
            if (picker)
                clickChip(widgetsIn<QuickResponsesTag>(picker->layout())
                              .at(pickerNames(picker).indexOf(action.section('>', 1))));
        }
        QCOMPARE(edited.count(), changes ? 1 : 0);
        QCOMPARE(response.tags, after);
        QCOMPARE(chipNames(&row), after);
        QCOMPARE(bool(addTagButtonOf(&row)), addButton);
        QVERIFY(!openPicker());
        // What the picker offers now.
        if (!offered.isEmpty()) {
            if (addButton)
                addTagButtonOf(&row)->click();
            else
                clickChip(chipsOf(&row).first());
            QVERIFY(openPicker());
            QCOMPARE(pickerNames(openPicker()), offered);
            openPicker()->hide();
        }
    }

    // A response from the server with thousands of tags: the row shows the three a
    // response may have through it, and how many more there are.
    void aRowShowsThreeOfManyTags()
    {
        QStringList tags;
        for (int i = 0; i < 3000; ++i)
            tags << manyTag(i);
        QuickResponse response;
        response.text = "text";
        response.tags = tags;
        QuickResponsesRow row(&response, tags, false);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QWidget* container = row.findChild<QWidget*>("tagsContainer");
        QCOMPARE(chipNames(&row), tags.mid(0, 3));
        QCOMPARE(row.findChildren<QuickResponsesTag*>().size(), 3);
        QCOMPARE(remainderIn(container), QStringLiteral("+2997"));
        QVERIFY(!addTagButtonOf(&row));
        QVERIFY(closeShown(chipsOf(&row).first()));
        // A removed tag makes room for the next.
        closeButtonOf(chipsOf(&row).first())->click();
        QCOMPARE(response.tags, tags.mid(1));
        QCOMPARE(chipNames(&row), tags.mid(1, 3));
        QCOMPARE(remainderIn(container), QStringLiteral("+2996"));
        QTRY_COMPARE(row.findChildren<QuickResponsesTag*>().size(), 3);

        // A response with one of them: the picker offers the others, the first as chips.
        QuickResponse single;
        single.text = "one tag";
        single.tags = QStringList{tags.first()};
        QuickResponsesRow lone(&single, tags, false);
        lone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&lone));
        addTagButtonOf(&lone)->click();
        QuickResponsesTagsMenu* picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(pickerNames(picker), tags.mid(1, QuickResponsesTagsMenu::chipLimit));
        QCOMPARE(picker->findChildren<QuickResponsesTag*>().size(), QuickResponsesTagsMenu::chipLimit);
        auto* view = picker->findChild<QListView*>("lvMoreTags");
        QCOMPARE(view->model()->rowCount(), tags.size() - 1 - QuickResponsesTagsMenu::chipLimit);
        const QModelIndex last = view->model()->index(view->model()->rowCount() - 1, 0);
        QCOMPARE(last.data().toString(), tags.last());
        view->scrollTo(last);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(last).center());
        QVERIFY(!openPicker());
        QCOMPARE(single.tags, (QStringList{tags.last(), tags.first()}));
        QCOMPARE(chipNames(&lone), single.tags);
    }

    void rowModes()
    {
        auto* fresh = new QuickResponse;
        fresh->tags = QStringList{"A"};
        QPointer<QuickResponse> watched(fresh);
        QPointer<QuickResponsesRow> row = new QuickResponsesRow(fresh, {"A"}, true);
        row->show();
        QVERIFY(editing(row));
        QSignalSpy created(row.data(), SIGNAL(responseCreated(QuickResponse*)));
        auto* field = row->findChild<QPlainTextEdit*>("plainTextEdit");
        QVERIFY(!buttonWithText(row, "Save")->isEnabled());
        field->setPlainText("   ");
        QVERIFY(buttonWithText(row, "Save")->isEnabled()); // blanks are a text
        field->setPlainText("first line\nsecond line");
        QTRY_COMPARE(field->height(), 3 * field->fontMetrics().lineSpacing());
        QCOMPARE(row->findChild<QLabel*>("lbText")->height(), field->height());
        buttonWithText(row, "Save")->click();
        QCOMPARE(created.count(), 1);
        QCOMPARE(fresh->text, QStringLiteral("first line\nsecond line"));
        QCOMPARE(fresh->shortText, QStringLiteral("first linesecond line"));
        buttonWithText(row, "Edit")->click();
        field->setPlainText("changed");
        buttonWithText(row, "Save")->click();
        QCOMPARE(created.count(), 1); // saved once as new
        QCOMPARE(fresh->text, QStringLiteral("changed"));
        buttonWithText(row, "Edit")->click();
        field->setPlainText("dropped");
        buttonWithText(row, "Cancel")->click();
        QCOMPARE(fresh->text, QStringLiteral("changed"));
        QCOMPARE(field->toPlainText(), QStringLiteral("changed"));

        // Hover shows the delete button and lights the Edit link.
        hover(row, true);
        QVERIFY(rowClose(row)->isVisible());
        QCOMPARE(buttonWithText(row, "Edit")->objectName(), QStringLiteral("LinkButton"));
        hover(row, false);
        QVERIFY(!rowClose(row)->isVisible());
        QCOMPARE(buttonWithText(row, "Edit")->objectName(), QStringLiteral("LinkButtonDisabled"));
        delete row.data();
        QVERIFY(watched); // saved: no longer the row's
        delete fresh;

        // An unsaved row goes without a question, and its response with it.
        auto* unsaved = new QuickResponse;
        watched = unsaved;
        row = new QuickResponsesRow(unsaved, {}, true);
        MessageBoxAnswer none(QMessageBox::Yes);
        rowClose(row)->click();
        QTRY_VERIFY(!row);
        QVERIFY(!watched);
        QCOMPARE(none.answered, 0);
    }

    void tagPickerStaysOnTheScreen()
    {
        QuickResponse response;
        response.tags = QStringList{"A"};
        QuickResponsesRow row(&response, {"A", "B", "C", "D"}, false);
        row.resize(400, 80);
        const QRect screen = QGuiApplication::screens().first()->geometry();
        row.move(screen.width() - 60, screen.height() - 60);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        addTagButtonOf(&row)->click();
        QuickResponsesTagsMenu* picker = openPicker();
        QVERIFY(picker);
        QCOMPARE(pickerNames(picker), (QStringList{"B", "C", "D"}));
        QCOMPARE(picker->geometry().right() + 1, screen.width());
        auto* tags = row.findChild<QWidget*>("tagsContainer");
        QCOMPARE(picker->geometry().bottom() + 1, tags->mapToGlobal(QPoint(0, 0)).y());
        picker->hide();
    }

    void chipName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("endKey"); // 0: the focus goes elsewhere
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QStringList>("requests");
        QTest::newRow("Enter with a new name")
            << "Other" << int(Qt::Key_Return) << "Other" << QStringList{"Name>Other"};
        QTest::newRow("keypad Enter")
            << "Other" << int(Qt::Key_Enter) << "Other" << QStringList{"Name>Other"};
        QTest::newRow("Enter, same name") << "Name" << int(Qt::Key_Return) << "Name" << QStringList{};
        QTest::newRow("Enter untouched") << "" << int(Qt::Key_Return) << "Name" << QStringList{};
        QTest::newRow("Escape restores") << "Other" << int(Qt::Key_Escape) << "Name" << QStringList{};
        QTest::newRow("focus lost") << "Other" << 0 << "Other" << QStringList{"Name>Other"};
        QTest::newRow("26th character refused")
            << QString(30, QLatin1Char('n')) << int(Qt::Key_Return) << QString(25, QLatin1Char('n'))
            << QStringList{"Name>" + QString(25, QLatin1Char('n'))};
        QTest::newRow("markup stays text")
            << "<b>x</b>" << int(Qt::Key_Return) << "<b>x</b>" << QStringList{"Name><b>x</b>"};
    }

    void chipName()
    {
        QFETCH(QString, typed);
        QFETCH(int, endKey);
        QFETCH(QString, shown);
        QFETCH(QStringList, requests);
        QuickResponsesTag chip("Name");
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QStringList seen;
        connect(&chip, &QuickResponsesTag::editRequest, this,
                [&seen](const QString& from, const QString& to) { seen << from + ">" + to; });
        EditableLabel* name = nameOf(&chip);
        doubleClick(name);
        QVERIFY(editing(name));
        if (!typed.isEmpty())
            QTest::keyClicks(name, typed);
        if (endKey)
            QTest::keyClick(name, Qt::Key(endKey));
        else
            name->setEditable(false);
        QVERIFY(!editing(name));
        QCOMPARE(name->text(), shown);
        QCOMPARE(seen, requests);
    }

    void chipClicks()
    {
        QuickResponsesTag chip("Name");
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QSignalSpy clicked(&chip, SIGNAL(clicked(QString)));
        EditableLabel* name = nameOf(&chip);
        QTest::mouseClick(name, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(chip.findChild<QRadioButton*>()->isChecked());
        // A double-click reports its first click only, then edits.
        doubleClick(name);
        QCOMPARE(clicked.count(), 2);
        QVERIFY(editing(name));
        QTest::keyClick(name, Qt::Key_Escape);
        // Locked names do not edit: both clicks are clicks.
        chip.nextState(0);
        QVERIFY(!selectorShown(&chip));
        QVERIFY(closeShown(&chip));
        doubleClick(name);
        QVERIFY(!editing(name));
        QCOMPARE(clicked.count(), 4);
        chip.nextState(1);
        QVERIFY(!closeShown(&chip));
        chip.nextState(3);
        QVERIFY(selectorShown(&chip));
        QVERIFY(!closeShown(&chip));
        chip.nextState(7); // unknown: unchanged
        QVERIFY(selectorShown(&chip));
        QSignalSpy deleting(&chip, SIGNAL(deleteRequest(QString)));
        chip.nextState(2);
        closeButtonOf(&chip)->click();
        QCOMPARE(deleting.count(), 1);
        QCOMPARE(deleting.first().first().toString(), QStringLiteral("Name"));
    }

    void longServerTagNamesStayWhole()
    {
        const QString tag = QString(40, QLatin1Char('t'));
        QuickResponsesTag chip(tag);
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        QSignalSpy clicked(&chip, SIGNAL(clicked(QString)));
        QSignalSpy renamed(&chip, SIGNAL(editRequest(QString, QString)));
        EditableLabel* name = nameOf(&chip);
        QCOMPARE(name->text(), tag);
        QCOMPARE(chip.text(), tag);
        // Shortened to the room of a name the operator could type, the whole name in the tooltip.
        const int typedRoom =
            name->fontMetrics().horizontalAdvance(tag.left(EditableLabel::maximumNameLength));
        QVERIFY2(name->width() <= typedRoom + 5, qPrintable(QString::number(name->width())));
        QVERIFY(name->toolTip().contains(tag));
        QTest::mouseClick(name, Qt::LeftButton);
        QCOMPARE(clicked.first().first().toString(), tag);

        // Edited, it is whole; typing does not make it longer, shortening it does.
        chip.openEditor();
        QCOMPARE(name->text(), tag);
        QTest::keyClick(name, Qt::Key_End);
        QTest::keyClicks(name, "xy");
        QCOMPARE(name->text(), tag);
        QTest::keyClick(name, Qt::Key_Backspace);
        QCOMPARE(name->text(), tag.left(39));
        QTest::keyClick(name, Qt::Key_Escape);
        QCOMPARE(name->text(), tag);
        QVERIFY(renamed.isEmpty());

        renameChip(&chip, "short");
        QCOMPARE(renamed.first().at(0).toString(), tag);
        QCOMPARE(renamed.first().at(1).toString(), QStringLiteral("short"));
        // A short name is shown whole, without a tooltip.
        QCOMPARE(name->text(), QStringLiteral("short"));
        QVERIFY(name->toolTip().isEmpty());
    }

    // The tooltip that holds a shortened name whole reads as a tooltip: the label's own
    // transparent background is not its.
    void theTooltipOfAShortenedNameIsReadable()
    {
        const QString tag = QString(40, QLatin1Char('t'));
        QuickResponsesTag chip(tag);
        chip.setTagStyle(store->getStyleFor(tag));
        chip.show();
        QVERIFY(QTest::qWaitForWindowExposed(&chip));
        EditableLabel* name = nameOf(&chip);
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), name->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(name, &help);
        QWidget* tip = nullptr;
        QTRY_VERIFY((tip = TestWidgets::topLevels<QLabel>(true).value(0)));
        QCOMPARE(tip->objectName(), QStringLiteral("qtooltip_label"));
        QVERIFY(qobject_cast<QLabel*>(tip)->text().contains(tag));
        const QImage drawn = tip->grab().toImage();
        const QColor background = drawn.pixelColor(3, drawn.height() / 2);
        QCOMPARE(background.alpha(), 255);
        QCOMPARE(background, tip->palette().color(QPalette::ToolTipBase));
        // The name itself lets its chip's colour through (no slot: the last one's).
        const QImage chipDrawn = chip.grab().toImage();
        QCOMPARE(chipDrawn.pixelColor(name->mapTo(&chip, QPoint(1, name->height() / 2))),
                 QColor(190, 210, 190));
        QToolTip::hideText();
    }

    // Two tags from the server that begin with the same 25 characters stay two tags: as chips,
    // as filters and in the list the editor sends back.
    void longTagsStayDistinct()
    {
        use("ed-long");
        auto editor = openEditor();
        QCOMPARE(tagBarNames(editor.get()), (QStringList{longTags[0], longTags[1]}));
        const QList<QuickResponsesTag*> chips = tagBar(editor.get());
        QImage drawn[2];
        for (int i = 0; i < 2; ++i) {
            EditableLabel* name = nameOf(chips[i]);
            QCOMPARE(name->text(), longTags[i]);
            QVERIFY(name->toolTip().contains(longTags[i]));
            drawn[i] = name->grab().toImage();
        }
        // Shortened in the middle: the ends that tell them apart stay in sight.
        QVERIFY(drawn[0] != drawn[1]);
        QCOMPARE(chipNames(rowsOf(editor.get()).at(2)), (QStringList{longTags[1], longTags[0]}));
        QCOMPARE(nameOf(chipsOf(rowsOf(editor.get()).at(2)).at(0))->text(), longTags[1]);

        clickChip(chips[1]);
        QCOMPARE(rowTexts(editor.get()), (QStringList{"to the second", "to both"}));
        clickChip(chips[0]);
        QCOMPARE(rowTexts(editor.get()), (QStringList{"to the first", "to both"}));
        clickChip(chips[0]);

        closeAndAwaitSave(editor.get());
        QCOMPARE(savedOn(session, "ed-long"), (QList<Saved>{{"to the first", longTags[0]},
                                                            {"to the second", longTags[1]},
                                                            {"to both", longTags[1] + "," + longTags[0]}}));
        // Read back, they are the same two tags.
        QCOMPARE(store->getTagResponsesMap()->keys(), (QList<QString>{longTags[0], longTags[1]}));
    }

    void flowLayout()
    {
        QWidget host;
        auto* flow = new FlowLayout(&host, 0, 5, 5);
        for (int i = 0; i < 5; ++i) {
            auto* b = new QWidget;
            b->setFixedSize(60, 20);
            flow->addWidget(b);
        }
        QCOMPARE(flow->count(), 5);
        QVERIFY(!flow->takeAt(5));
        QVERIFY(!flow->takeAt(-1));
        // 60 + 5 + 60 + 5 + 60 = 190 fit in 200: two lines of three and two.
        QCOMPARE(flow->heightForWidth(200), 20 + 5 + 20);
        QCOMPARE(flow->heightForWidth(60), 5 * 20 + 4 * 5);
        host.resize(200, 100);
        host.show();
        QVERIFY(QTest::qWaitForWindowExposed(&host));
        QCOMPARE(flow->itemAt(2)->geometry().topLeft(), QPoint(130, 0));
        QCOMPARE(flow->itemAt(3)->geometry().topLeft(), QPoint(0, 25));
        QCOMPARE(flow->sizeHint(), QSize(60, 20));
        QCOMPARE(flow->expandingDirections(), Qt::Orientations());
    }
};

QTEST_MAIN(TestQuickResponsesEditor)
#include "tst_quickresponseseditor.moc"
