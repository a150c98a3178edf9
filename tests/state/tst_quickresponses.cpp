// The quick-response store: the own list per login, the tag map, the colour slots and the
// cache of other operators, fed through the network service's result signals.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Network/Network.h"
#include "Network/QuickResponse.h"
#include "support/ConsoleSession.h"
#include "support/TagColours.h"

#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

namespace {
using TagColours::backgrounds;
using TagColours::borders;

// Twelve spaces placed between the declarations of every expected style sheet; the store's strings
// must match these byte for byte.
const QString pad(12, QLatin1Char(' '));

// The frame style the store must return for a tag in slot i, with that slot's background and
// border colours.
QString chip(int i)
{
    return "QFrame#frmTag {" + pad + "border-radius: 4px;" + pad + "background-color: " + backgrounds[i] +
           ";" + pad + "border: 1px solid " + borders[i] + ";" + pad + "}";
}

// A new response with a fresh braceless UUID. Once delivered, it is deleted by the store when a
// later list replaces it (see newListReplacesAndReleasesTheOld).
QuickResponse* response(const QString& text, const QStringList& tags)
{
    auto* r = new QuickResponse;
    r->text = text;
    r->tags = tags;
    r->id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    return r;
}

// One single-tag response per tag, in the given order, so the tags reach the store in that order.
QList<QuickResponse*>* listWithTags(const QStringList& tags)
{
    auto* list = new QList<QuickResponse*>;
    for (const QString& tag : tags)
        list->append(response("about " + tag, {tag}));
    return list;
}
} // namespace

// Cases run in declaration order on one store, and each starts from the login, list and slots the
// previous case left.
class TestQuickResponses : public QObject
{
    Q_OBJECT

    ConsoleSession session;
    QuickResponsesHelper* store = nullptr;

    // Emits the network's own-list signal as if the service had answered. The count is checked
    // right after the emit, so the store must handle the list and emit loaded() before the emit
    // returns.
    void deliverOwn(QList<QuickResponse*>* list)
    {
        QSignalSpy loaded(store, SIGNAL(loaded()));
        emit Core::network()->quickResponsesLoaded(list);
        QCOMPARE(loaded.count(), 1);
    }
    void setLogin(const QString& login) { QVERIFY(ConsoleSession::setLogin(login)); }

private slots:
    void initTestCase()
    {
        // The service never answers a list itself: every list is the test's own.
        QVERIFY(
            session.start({{QStringLiteral("op1"), QStringLiteral("Pw-op1-3Ha!"), QStringLiteral("One")}}));
        session.scenario().unanswered.insert(QStringLiteral("consultant:quickresponse"));
        store = Core::quickResponses();
    }
    void cleanupTestCase() { session.stop(); }

    void absentBeforeTheFirstAnswer()
    {
        // Before any list arrives, the own list is a null pointer, not an empty list.
        QVERIFY(!store->getResponses());
        QVERIFY(store->getTagResponsesMap()->isEmpty());
        // Pins the marker to a fixed value; later cases pass it to indexOf to find the first free
        // slot.
        QCOMPARE(noTagMarker, QStringLiteral("364e91f3f268f0900bc3ee613f9f733e82aaed43"));
    }

    // A stateChanged asks for the own list only when signed in and only for a login not asked for
    // before. Here that means nothing before sign-in, once for op1, not again on reconnection, and
    // once more for op2.
    void ownListOncePerLogin()
    {
        QSignalSpy requests(Core::network(), SIGNAL(loadQuickResponses()));
        setLogin(QStringLiteral("op1"));
        emit Core::network()->stateChanged();
        QCOMPARE(requests.count(), 0); // not signed in yet
        QVERIFY(session.signIn(QStringLiteral("op1")));
        emit Core::network()->stateChanged();
        QCOMPARE(requests.count(), 1);
        emit Core::network()->stateChanged(); // a reconnection with the same login
        QCOMPARE(requests.count(), 1);
        setLogin(QStringLiteral("op2"));
        emit Core::network()->stateChanged();
        QCOMPARE(requests.count(), 2);
    }

    void emptyListGetsTheGreeting()
    {
        // An empty list is replaced by one greeting response tagged Greetings, which takes slot 0.
        deliverOwn(new QList<QuickResponse*>);
        QList<QuickResponse*>* own = store->getResponses();
        QVERIFY(own);
        QCOMPARE(own->size(), 1);
        const QuickResponse* greeting = own->first();
        QCOMPARE(greeting->tags, QStringList({"Greetings"}));
        QCOMPARE(greeting->text, QStringLiteral("How can I help you?"));
        QCOMPARE(greeting->shortText, QStringLiteral("How can I help you?"));
        // 36 characters: a UUID without braces.
        QCOMPARE(greeting->id.size(), 36);
        QVERIFY(!QUuid::fromString(greeting->id).isNull());
        QCOMPARE(store->getTagResponsesMap()->value(QStringLiteral("Greetings")).size(), 1);
        QCOMPARE(store->indexOf(QStringLiteral("Greetings")), 0);
        QCOMPARE(store->indexOf(noTagMarker), 1); // the first free slot
    }

    // The greeting from the previous case must be deleted when the new list arrives.
    void newListReplacesAndReleasesTheOld()
    {
        QPointer<QuickResponse> old = store->getResponses()->first();
        deliverOwn(listWithTags({"b", "B", "a"}));
        QVERIFY(old.isNull());
        // The map is ordered by key, and upper case sorts first: B (66) before a (97) before b
        // (98). Slots follow that order, which leaves slot 3 free.
        QCOMPARE(store->getTagResponsesMap()->keys(), QStringList({"B", "a", "b"}));
        QCOMPARE(store->indexOf(QStringLiteral("B")), 0);
        QCOMPARE(store->indexOf(QStringLiteral("a")), 1);
        QCOMPARE(store->indexOf(QStringLiteral("b")), 2);
        QCOMPARE(store->indexOf(noTagMarker), 3);
    }

    // A response is listed under each of its tags once per occurrence, so second, carrying y
    // twice, appears twice under y, after first.
    void tagMapListsResponsesInOrder()
    {
        auto* list = new QList<QuickResponse*>;
        QuickResponse* first = response("one", {"x", "y"});
        QuickResponse* second = response("two", {"y", "y"});
        *list << first << second;
        deliverOwn(list);
        QCOMPARE(store->getTagResponsesMap()->value("x"), QList<QuickResponse*>({first}));
        QCOMPARE(store->getTagResponsesMap()->value("y"), QList<QuickResponse*>({first, second, second}));
    }

    // Seventeen tags, t00 to t16. The first sixteen get slots 0 to 15 with their own colours,
    // while the seventeenth gets none and is styled with the last colour, as an unknown tag is.
    void seventeenTagsAndTheSlots()
    {
        QStringList tags;
        for (int i = 0; i < 17; ++i)
            tags << QStringLiteral("t%1").arg(i, 2, 10, QLatin1Char('0'));
        deliverOwn(listWithTags(tags));
        for (int i = 0; i < 16; ++i) {
            QCOMPARE(store->indexOf(tags.at(i)), i);
            QCOMPARE(store->getStyleFor(tags.at(i)), chip(i));
        }
        QCOMPARE(store->getStyleFor(QStringLiteral("t16")), chip(15));
        QCOMPARE(store->getStyleFor(QStringLiteral("unknown")), chip(15));
        QCOMPARE(store->indexOf(QStringLiteral("t16")), 16);

        // With every slot taken, a new tag also gets the last colour and no slot.
        QCOMPARE(store->addNewTag(QStringLiteral("new")), chip(15));
        QCOMPARE(store->indexOf(QStringLiteral("new")), 16);

        // Removing t03 frees slot 3, now the lowest free slot, and the next new tag takes it.
        store->removeTag(QStringLiteral("t03"));
        QCOMPARE(store->indexOf(QStringLiteral("t03")), QuickResponsesHelper::slotCount);
        QCOMPARE(store->indexOf(noTagMarker), 3);
        QCOMPARE(store->addNewTag(QStringLiteral("new")), chip(3));
        QCOMPARE(store->indexOf(QStringLiteral("new")), 3);

        // A rename keeps the slot; renaming or removing a tag that has no slot changes nothing.
        store->renameTag(QStringLiteral("new"), QStringLiteral("renamed"));
        QCOMPARE(store->getStyleFor(QStringLiteral("renamed")), chip(3));
        store->renameTag(QStringLiteral("nothing"), QStringLiteral("x"));
        store->removeTag(QStringLiteral("nothing"));
        QCOMPARE(store->indexOf(QStringLiteral("renamed")), 3);
    }

    void shrinkingKeepsStaleSlots()
    {
        // Slots 0..15 hold t00..t15 (slot 3: "renamed"); two tags now, the second being t05.
        deliverOwn(listWithTags({"a", "t05"}));
        QCOMPARE(store->indexOf(QStringLiteral("a")), 0);
        QCOMPARE(store->indexOf(QStringLiteral("t05")), 1);
        // A new own list frees every slot first, so nothing stale is left from before it.
        QCOMPARE(store->indexOf(noTagMarker), 2);
        QCOMPARE(store->indexOf(QStringLiteral("t02")), QuickResponsesHelper::slotCount);
        QCOMPARE(store->indexOf(QStringLiteral("renamed")), QuickResponsesHelper::slotCount);

        // Rebuilds the map from the two-response list. The next line then drops t05's response
        // from the list itself, which the map reflects only after the next rebuild.
        store->rebuildTagResponsesMap();
        delete store->getResponses()->takeLast(); // the editor removed a response in place
        // Slots 0 and 1 hold a and t05, so the new tag takes slot 2.
        store->addNewTag(QStringLiteral("later"));
        QCOMPARE(store->indexOf(QStringLiteral("later")), 2);
        // Two slots, 1 and 2, now carry the name t05.
        store->renameTag(QStringLiteral("later"), QStringLiteral("t05"));
        store->rebuildTagResponsesMap(); // one key now: slot 0; slots 1 and 2 keep their names
        QCOMPARE(store->indexOf(QStringLiteral("a")), 0);
        QCOMPARE(store->indexOf(QStringLiteral("t05")), 1);
        QCOMPARE(store->getStyleFor(QStringLiteral("t05")), chip(1)); // the lower slot wins
        // Freeing slot 1 leaves slot 2, still named t05, as its slot.
        store->removeTag(QStringLiteral("t05")); // frees the lower one: the stale one shows
        QCOMPARE(store->indexOf(QStringLiteral("t05")), 2);
        // Deletes the remaining responses and empties the list, leaving a non-null, empty own list
        // for the next case.
        qDeleteAll(*store->getResponses());
        store->getResponses()->clear();
    }

    // Category labels get only a right border and row labels a full one. Both take the background
    // of the tag's slot, and a tag with no slot gets the last background.
    void colourLabels()
    {
        deliverOwn(listWithTags({"a"}));
        const QString category = "QLabel#lbColor {" + pad + "background-color: " + backgrounds[0] + ";" +
                                 pad + "border-right: 1px solid #ccc;" + pad + "}";
        const QString row = "QLabel#lbColor {" + pad + "background-color: " + backgrounds[0] + ";" + pad +
                            "border: 1px solid #ccc;" + pad + "}";
        QCOMPARE(store->getColorFor(QStringLiteral("a"), true), category);
        QCOMPARE(store->getColorFor(QStringLiteral("a"), false), row);
        QVERIFY(store->getColorFor(QStringLiteral("none"), true).contains(backgrounds[15]));
    }

    // Another operator's list is asked for by login and is not in the cache until the answer
    // arrives.
    void otherOperators()
    {
        QSignalSpy requests(Core::network(), SIGNAL(loadQuickResponses(QString)));
        store->load(QStringLiteral("anna"));
        QCOMPARE(requests.count(), 1);
        QCOMPARE(requests.at(0).at(0).toString(), QStringLiteral("anna"));
        QVERIFY(!store->responsesInCache(QStringLiteral("anna")));

        QSignalSpy loaded(store, SIGNAL(loaded(QString)));
        QStringList tags;
        // Unpadded k0 to k16: getTags must give them in arrival order, since sorted order would
        // put k10 right after k1.
        for (int i = 0; i < 17; ++i)
            tags << QStringLiteral("k%1").arg(i);
        auto* first = listWithTags(tags);
        QPointer<QuickResponse> old = first->first();
        emit Core::network()->quickResponsesLoaded(QStringLiteral("anna"), first);
        QCOMPARE(loaded.count(), 1);
        QCOMPARE(loaded.at(0).at(0).toString(), QStringLiteral("anna"));
        QVERIFY(store->responsesInCache(QStringLiteral("anna")));
        QCOMPARE(store->getResponses(QStringLiteral("anna")).size(), 17);
        QCOMPARE(store->getTags(QStringLiteral("anna")), tags);
        QCOMPARE(store->getStyleFor(QStringLiteral("anna"), QStringLiteral("k0")), chip(0));
        QCOMPARE(store->getStyleFor(QStringLiteral("anna"), QStringLiteral("k14")), chip(14));
        // The seventeenth tag, an unknown tag and an unknown operator all get the last colour.
        QCOMPARE(store->getStyleFor(QStringLiteral("anna"), QStringLiteral("k16")), chip(15));
        QCOMPARE(store->getStyleFor(QStringLiteral("anna"), QStringLiteral("zz")), chip(15));
        QCOMPARE(store->getStyleFor(QStringLiteral("nobody"), QStringLiteral("k0")), chip(15));

        // A reload replaces the responses, and the tags accumulate.
        auto* second = new QList<QuickResponse*>{response("new", {"fresh", "k3"})};
        // The reload deletes anna's previous responses and merges her tags: k3, already known,
        // adds nothing, so only fresh is appended.
        emit Core::network()->quickResponsesLoaded(QStringLiteral("anna"), second);
        QVERIFY(old.isNull());
        QCOMPARE(store->getResponses(QStringLiteral("anna")).size(), 1);
        QCOMPARE(store->getTags(QStringLiteral("anna")), tags + QStringList({"fresh"}));
        QCOMPARE(loaded.count(), 2);
        QCOMPARE(store->getResponses(QStringLiteral("anna")).first()->text, QStringLiteral("new"));
    }

    // Frees every slot, so the tags added next take the slots in turn from 0 upwards.
    void clearingTheSlots()
    {
        store->clearTagColorsArray();
        // Every slot is free: new tags take them one by one from the first.
        for (int i = 0; i < QuickResponsesHelper::slotCount; ++i)
            QCOMPARE(store->addNewTag(QStringLiteral("n%1").arg(i)), chip(i));
        // Empties the own list without making it null.
        store->clearQuickResponses();
        QVERIFY(store->getResponses()->isEmpty());
    }
};

// QTEST_MAIN runs the cases in declaration order, which the shared store state depends on.
QTEST_MAIN(TestQuickResponses)
#include "tst_quickresponses.moc"
