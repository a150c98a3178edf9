// The tag rules of the quick-response store, on the store itself: vacant names, renaming
// and deleting a tag with its responses, and the tags of one response.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Network/QuickResponse.h"
#include "support/ConsoleSession.h"

#include <QtTest>

#include <memory>
#include <vector>

namespace {

// Responses written "name:tag,tag" ("name:" for none); every tag named gets a map entry,
// in the order of the responses, and a colour slot.
class Fixture
{
public:
    // Parses each "name:tag,tag" entry into a response it owns and books every tag in the store's
    // shared map, then books each of emptyTags with no response. The map and the colour slots are
    // cleared first, so a row starts from only what it lists. Example: {"r1:A,B", "r2:B"} gives
    // A=[r1] and B=[r1,r2], and A, then B, each ask for a slot the first time they are seen.
    Fixture(const QStringList& responses, const QStringList& emptyTags = {})
    {
        QuickResponsesHelper* store = Core::quickResponses();
        // The map belongs to the store reached through Core, so without this it would still hold
        // what the previous row left.
        map()->clear();
        store->clearTagColorsArray();
        for (const QString& entry : responses) {
            auto response = std::make_unique<QuickResponse>();
            // The text before the first colon is the name; section(':', 1) keeps everything after
            // the first colon, later colons included.
            response->id = entry.section(QLatin1Char(':'), 0, 0);
            const QString tags = entry.section(QLatin1Char(':'), 1);
            // Splitting an empty string yields one empty part, so without this check "r1:" would
            // carry a tag named "" instead of none.
            response->tags = tags.isEmpty() ? QStringList() : tags.split(QLatin1Char(','));
            // The map keeps raw pointers to the response. They stay valid after the unique_ptr
            // moves into owned below, because moving the unique_ptr does not move the object.
            for (const QString& tag : qAsConst(response->tags))
                book(tag, response.get());
            owned.push_back(std::move(response));
        }
        // A null response books the name with an empty list: a tag that exists with nothing under
        // it.
        for (const QString& tag : emptyTags)
            book(tag, nullptr);
    }
    // The body runs before owned is destroyed, so the store's map never lists a freed response
    // once the fixture goes.
    ~Fixture()
    {
        map()->clear();
        Core::quickResponses()->clearTagColorsArray();
    }

    // Every fixture and test share this one map: the store hands out its own, so the static reads
    // see whatever the store's methods changed.
    static QMap<QString, QList<QuickResponse*>>* map()
    {
        return Core::quickResponses()->getTagResponsesMap();
    }
    // Every response as "name:tag,tag", in order.
    QStringList responses() const
    {
        // Reads the responses the fixture owns, so tag edits the store made through the map's
        // pointers show here; a response with no tags reads "name:".
        QStringList all;
        for (const auto& response : owned)
            all << response->id + QLatin1Char(':') + response->tags.join(QLatin1Char(','));
        return all;
    }
    // Every tag of the map as "tag=name,name" (the responses it lists).
    static QStringList tags()
    {
        // Walks the map in QMap's key order, not booking order, so expected lists are sorted by
        // tag: "" first, then "A" before "C". Names under a tag keep that list's order, so a
        // response appended later comes last, as in "C=r2,r1".
        QStringList all;
        for (auto it = map()->cbegin(); it != map()->cend(); ++it) {
            QStringList names;
            for (const QuickResponse* response : it.value())
                names << response->id;
            all << it.key() + QLatin1Char('=') + names.join(QLatin1Char(','));
        }
        return all;
    }

private:
    // A colour slot is asked for only the first time a tag is seen and only when isShownTag
    // accepts it. A tag booked again, or refused by isShownTag, gets no slot.
    void book(const QString& tag, QuickResponse* response)
    {
        if (!map()->contains(tag) && isShownTag(tag))
            Core::quickResponses()->addNewTag(tag);
        if (response)
            (*map())[tag].append(response);
        else
            (*map())[tag];
    }

    // Owns the responses the map points to; the map itself holds only raw pointers.
    std::vector<std::unique_ptr<QuickResponse>> owned;
};

bool inSlot(const QString& tag)
{
    // True when indexOf places the tag below slotCount; the tests read that as the tag holding a
    // colour slot.
    return Core::quickResponses()->indexOf(tag) < QuickResponsesHelper::slotCount;
}
} // namespace

class TestQuickResponsesTags : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The application is prepared before Core::initialize, and every test relies on
        // Core::quickResponses() existing afterwards.
        ConsoleSession::prepareApplication();
        Core::initialize();
    }
    void cleanupTestCase() { Core::stopWorkers(); }

    // Each row gives the tags present, the requested base and the name vacantTagName must return.
    // In "first gap", "New Tag", "New Tag (1)" and "New Tag (3)" are taken, so the lowest free
    // number, 2, is given, not 4. The last row asks for noTagMarker with no tag present and still
    // gets a number.
    void vacantName_data()
    {
        QTest::addColumn<QStringList>("present");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("expected");
        QTest::newRow("free") << QStringList{"A"} << "New Tag"
                              << "New Tag";
        QTest::newRow("taken") << QStringList{"New Tag"} << "New Tag"
                               << "New Tag (1)";
        QTest::newRow("first gap") << QStringList{"New Tag", "New Tag (1)", "New Tag (3)"} << "New Tag"
                                   << "New Tag (2)";
        QTest::newRow("the free-slot marker is never a name")
            << QStringList{} << noTagMarker << noTagMarker + " (1)";
    }
    void vacantName()
    {
        QFETCH(QStringList, present);
        QFETCH(QString, base);
        QFETCH(QString, expected);
        // The present names are booked as empty tags, since vacantTagName looks only at the map's
        // keys.
        Fixture fixture({}, present);
        QCOMPARE(Core::quickResponses()->vacantTagName(base), expected);
    }

    void retag_data()
    {
        QTest::addColumn<QStringList>("responses");
        QTest::addColumn<QString>("oldName");
        QTest::addColumn<QString>("newName");
        // A null QString marks a refusal. It differs from the empty, non-null newName of the
        // "empty name refused" row.
        QTest::addColumn<QString>("given"); // null: refused
        QTest::addColumn<QStringList>("responsesAfter");
        QTest::addColumn<QStringList>("tagsAfter");

        // B is shared by both responses, so a rename must reach both. r1 also keeps A, which the
        // "taken name" row collides with.
        const QStringList two{"r1:A,B", "r2:B"};
        QTest::newRow("renamed in place on every response")
            << two << "B"
            << "C"
            << "C" << QStringList{"r1:A,C", "r2:C"} << QStringList{"A=r1", "C=r1,r2"};
        // B is renamed to A, but A is taken, so retag returns "A (1)". r1 then carries both A and
        // "A (1)", and the map lists "A (1)=r1,r2".
        QTest::newRow("a taken name gets a number")
            << two << "B"
            << "A"
            << "A (1)" << QStringList{"r1:A,A (1)", "r2:A (1)"} << QStringList{"A=r1", "A (1)=r1,r2"};
        // Each refused row leaves the responses and the map exactly as the fixture built them.
        QTest::newRow("empty name refused") << two << "B"
                                            << "" << QString() << two << QStringList{"A=r1", "B=r1,r2"};
        QTest::newRow("comma refused") << two << "B"
                                       << "x,y" << QString() << two << QStringList{"A=r1", "B=r1,r2"};
        QTest::newRow("unknown tag refused") << two << "Z"
                                             << "C" << QString() << two << QStringList{"A=r1", "B=r1,r2"};
    }
    void retag()
    {
        QFETCH(QStringList, responses);
        QFETCH(QString, oldName);
        QFETCH(QString, newName);
        QFETCH(QString, given);
        QFETCH(QStringList, responsesAfter);
        QFETCH(QStringList, tagsAfter);
        Fixture fixture(responses);
        const QString name = Core::quickResponses()->retag(oldName, newName);
        // QCOMPARE treats a null QString and an empty one as equal, so nullness is compared first
        // on its own; otherwise a refusal returning "" would pass.
        QCOMPARE(name.isNull(), given.isNull());
        QCOMPARE(name, given);
        QCOMPARE(fixture.responses(), responsesAfter);
        QCOMPARE(Fixture::tags(), tagsAfter);
        // The colour goes with the tag.
        if (!given.isNull()) {
            // After a rename, the new name holds a slot and the old one no longer does.
            QVERIFY(inSlot(given));
            QVERIFY(!inSlot(oldName));
        }
    }

    void deleteTag_data()
    {
        QTest::addColumn<QStringList>("responses");
        QTest::addColumn<QStringList>("emptyTags");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("responsesAfter");
        QTest::addColumn<QStringList>("tagsAfter");

        // Deleting the only shown tag is refused. In the next row, noTagMarker is booked as an
        // empty tag; it still does not count as a second tag, and its empty entry "marker=" stays.
        QTest::newRow("the last tag stays") << QStringList{"r1:A"} << QStringList{} << "A" << false
                                            << QStringList{"r1:A"} << QStringList{"A=r1"};
        QTest::newRow("the marker is no second tag")
            << QStringList{"r1:A"} << QStringList{noTagMarker} << "A" << false << QStringList{"r1:A"}
            << QStringList{noTagMarker + "=", "A=r1"};
        QTest::newRow("a response keeping another tag keeps it")
            << QStringList{"r1:A,B"} << QStringList{} << "B" << true << QStringList{"r1:A"}
            << QStringList{"A=r1"};
        // Deleting C leaves r1 with no tag, so r1 moves to the first other tag in map order. A
        // sorts before B, so r1 gets A; r2 just loses C and keeps B.
        QTest::newRow("a response left bare moves to the first other tag")
            << QStringList{"r1:C", "r2:B,C"} << QStringList{"A"} << "C" << true << QStringList{"r1:A", "r2:B"}
            << QStringList{"A=r1", "B=r2"};
        // r1 carries the marker and B, so deleting B leaves it no shown tag. The map's first keys,
        // "" and the marker, are skipped, so r1 moves to C and is appended after r2: "C=r2,r1".
        // The marker's own entry still lists r1.
        QTest::newRow("first other tag skips the marker and empty names")
            << QStringList{"r1:" + noTagMarker + ",B", "r2:C"} << QStringList{QString()} << "B" << true
            << QStringList{"r1:C", "r2:C"} << QStringList{"=", noTagMarker + "=r1", "C=r2,r1"};
    }
    void deleteTag()
    {
        QFETCH(QStringList, responses);
        QFETCH(QStringList, emptyTags);
        QFETCH(QString, name);
        QFETCH(bool, deleted);
        QFETCH(QStringList, responsesAfter);
        QFETCH(QStringList, tagsAfter);
        Fixture fixture(responses, emptyTags);
        QCOMPARE(Core::quickResponses()->deleteTag(name), deleted);
        QCOMPARE(fixture.responses(), responsesAfter);
        QCOMPARE(Fixture::tags(), tagsAfter);
        // The colour slot is given up exactly when the tag is deleted; a refused deletion keeps
        // it.
        QCOMPARE(inSlot(name), !deleted);
    }

    // One response's tags, as a row of the editor changes them.
    void responseTags_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("tag");
        QTest::addColumn<QString>("replaced");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("after");

        // add puts the new tag at the front. Three shown tags is the most a response takes, so
        // adding a fourth is refused.
        QTest::newRow("add goes first") << "add" << QStringList{"A"} << "B"
                                        << "" << true << QStringList{"B", "A"};
        QTest::newRow("add refused at the most tags") << "add" << QStringList{"A", "B", "C"} << "D"
                                                      << "" << false << QStringList{"A", "B", "C"};
        // There are four entries, but the marker and "" are not counted, so with two shown tags
        // the add goes through.
        QTest::newRow("add counts shown tags only")
            << "add" << QStringList{"A", noTagMarker, "", "B"} << "C"
            << "" << true << QStringList{"C", "A", noTagMarker, "", "B"};
        QTest::newRow("replace keeps the place") << "replace" << QStringList{"A", "B", "C"} << "D"
                                                 << "B" << true << QStringList{"A", "D", "C"};
        // Replacing a tag the list lacks still inserts the new tag at the front, but reports
        // false.
        QTest::newRow("replace of a missing tag puts it first") << "replace" << QStringList{"A", "B"} << "D"
                                                                << "Z" << false << QStringList{"D", "A", "B"};
        QTest::newRow("drop") << "drop" << QStringList{"A", "B"} << "A"
                              << "" << true << QStringList{"B"};
        QTest::newRow("the last tag stays") << "drop" << QStringList{"A"} << "A"
                                            << "" << false << QStringList{"A"};
        // drop will not remove the last shown tag, and a trailing marker does not count as
        // another.
        QTest::newRow("the marker is no second tag") << "drop" << QStringList{"A", noTagMarker} << "A"
                                                     << "" << false << QStringList{"A", noTagMarker};
        QTest::newRow("drop of a missing tag") << "drop" << QStringList{"A", "B"} << "Z"
                                               << "" << false << QStringList{"A", "B"};
    }
    void responseTags()
    {
        QFETCH(QString, operation);
        QFETCH(QStringList, tags);
        QFETCH(QString, tag);
        QFETCH(QString, replaced);
        QFETCH(bool, done);
        QFETCH(QStringList, after);
        // Any operation other than "add" and "replace" runs dropTag. Each helper changes tags in
        // place through the reference it is given.
        bool result = false;
        if (operation == QLatin1String("add"))
            result = QuickResponsesHelper::addTag(tags, tag);
        else if (operation == QLatin1String("replace"))
            result = QuickResponsesHelper::replaceTag(tags, replaced, tag);
        else
            result = QuickResponsesHelper::dropTag(tags, tag);
        QCOMPARE(result, done);
        QCOMPARE(tags, after);
    }

    void tagsToAdd()
    {
        // tagsToAdd returns the first list's tags that the second lacks, in the first list's
        // order: {A,B,C,D} without {C,A} is {B,D}. When nothing is missing, the result is empty.
        QCOMPARE(QuickResponsesHelper::tagsToAdd({"A", "B", "C", "D"}, {"C", "A"}), (QStringList{"B", "D"}));
        QCOMPARE(QuickResponsesHelper::tagsToAdd({"A"}, {"A"}), QStringList());
    }
};

QTEST_MAIN(TestQuickResponsesTags)
#include "tst_quickresponsestags.moc"
