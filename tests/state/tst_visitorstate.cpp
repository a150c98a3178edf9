// The visitor updater, the visitor store, the operator list and the custom fields, driven
// through the network service's own signals, with the updater's interval shortened to a
// fraction of a second.

#include "Base/Diagnostics.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/CustomFieldsHelper.h"
#include "Business/FilesHelper.h"
#include "Business/IdleDetector.h"
#include "Business/Log.h"
#include "Business/OperatorHelper.h"
#include "Business/PhoneCallHelper.h"
#include "Business/QuickResponsesHelper.h"
#include "Business/UIHelper.h"
#include "Business/VisitorHelper.h"
#include "Business/VisitorUpdater.h"
#include "Network/Network.h"
#include "Network/Operator.h"
#include "Network/Visitor.h"
#include "support/ConsoleSession.h"
#include "support/RoundTrips.h"
#include "support/SignalRecorder.h"
#include "support/TestFiles.h"
#include "tools/standin/ServiceScenario.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QtTest>

#include <algorithm>
#include <atomic>
#include <limits>
#include <memory>

namespace {
// Builds a bare visitor record with no Qt parent, so only the code it is handed to decides its
// lifetime. The cases below check that the store either keeps such a record or copies it into the
// one it already has and destroys it. State defaults to "browse" and the operator to empty, which
// counts as nobody's chat.
Visitor* record(const QString& id, const QString& state = QStringLiteral("browse"),
                const QString& currentOperator = QString())
{
    auto* v = new Visitor(nullptr);
    v->id = id;
    v->jid = id + QStringLiteral("@visitor.127.0.0.1");
    v->state = state;
    // The store compares this against the signed-in login. A "chat" record whose operator is
    // another login is stored as "busy"; an empty operator or the own login leaves the state as
    // given.
    v->currentOperator = currentOperator;
    return v;
}

// The login the session signs in with for almost every case, so records naming it as their
// operator stay in "chat".
const QString ownLogin = QStringLiteral("me");
// The updater's interval in these tests, in ms.
constexpr int interval = 300;
// The second account, used only when the cases switch logins and check that polling starts over
// from revision 0.
const QString nextLogin = QStringLiteral("you");
} // namespace

// One fixture serves every case, and Qt Test runs the private slots in the order they are
// declared. The store's contents, the updater's last revision and the recorder's history all carry
// over from case to case. For example, nextRequestOneIntervalAfterTheAnswer relies on the answer
// at revision 5 given in busyOnlyForAnotherOperator. Reordering or removing a case can therefore
// break the ones after it.
class TestVisitorState : public QObject
{
    Q_OBJECT

    ConsoleSession session;
    // What the services emit, on the interface thread.
    SignalRecorder rec;
    // Measured on the recorder's own elapsed clock in ms, the same clock as Request::at, so the
    // two can be subtracted. It stays -1 until the first answer.
    qint64 answeredAt = -1; // when the last answer was handed to the updater
    // Set once in initTestCase from Core and not owned here. servicesAreBuiltOnce checks that Core
    // keeps handing back this same object.
    VisitorUpdater* updater = nullptr;
    VisitorHelper* store = nullptr;
    // Index into the recorded "info" emissions. information() returns only those from this index
    // on, so each case sees just the notices it caused.
    int informationFrom = 0;

    // One recorded visitor-list request: the revision string it asked from, and when it was sent
    // on the recorder's clock.
    struct Request
    {
        QString revision;
        qint64 at;
    };
    // A snapshot of one VisitorChanged notice. The ids and states are copied while the notice is
    // delivered, because the record objects may change state or be destroyed afterwards. For the
    // same reason, added is only fit for comparing pointers, never for dereferencing later.
    struct Change
    {
        QVector<Visitor*> added;
        QStringList addedIds;
        QStringList addedStates;
        QStringList modified;
        QStringList deleted;
    };
    // Walks all emissions in the order they were recorded and keeps the ones named "request".
    // Indices into the result therefore follow sending order, which the gap checks below rely on.
    QVector<Request> requests() const
    {
        QVector<Request> result;
        for (const SignalRecorder::Emission& e : rec.emissions()) {
            if (e.name == QLatin1String("request"))
                result.append({e.arguments.value(0).toString(), e.at});
        }
        return result;
    }
    int changeCount() const { return rec.count(QStringLiteral("changed")); }
    Change lastChange() const
    {
        // QList::value with an out-of-range index returns an empty list. When no change has been
        // recorded yet, the index is -1 and every field of the Change comes back empty instead of
        // failing.
        const QVariantList a = rec.argumentsOf(QStringLiteral("changed")).value(changeCount() - 1);
        return {a.value(0).value<QVector<Visitor*>>(), a.value(1).toStringList(), a.value(2).toStringList(),
                a.value(3).toStringList(), a.value(4).toStringList()};
    }
    // Pairs of (visitor id, message text) from the store's pushInformation, counted from
    // informationFrom onward.
    QVector<QPair<QString, QString>> information() const
    {
        QVector<QPair<QString, QString>> result;
        const QList<QVariantList> all = rec.argumentsOf(QStringLiteral("info"));
        for (int i = informationFrom; i < all.size(); ++i)
            result.append({all.at(i).value(0).toString(), all.at(i).value(1).toString()});
        return result;
    }
    // Moves the start past every notice recorded so far, so the next information() call begins
    // empty.
    void clearInformation() { informationFrom = rec.count(QStringLiteral("info")); }
    // One recorded updateOnlineCount per time the store announces its count. The cases use this to
    // check that a poll announces exactly once.
    int onlineCounts() const { return rec.count(QStringLiteral("onlineCount")); }

    // Stands in for the network service having parsed a reply. It emits the service's own
    // visitorListReceived signal, so the reply takes the same route as a real one through the
    // updater to the store. The call returns only once the store has emitted at least one more
    // change notice, failing the case after ten seconds.
    void answer(qlonglong revision, QVector<Visitor*> records, QStringList ids,
                QStringList fields = QStringList())
    {
        const int before = changeCount();
        // Stamped before the emit, so any request the answer triggers is timed from the moment of
        // hand-over and not from when the change arrived.
        answeredAt = rec.elapsed();
        emit Core::network()->visitorListReceived(revision, records, ids, fields);
        QTRY_VERIFY_WITH_TIMEOUT(changeCount() > before, 10000);
    }
    // Delegates to the shared helper. The cases treat a true result as the updater having run its
    // steps for about ms milliseconds.
    bool updaterPassed(int ms) { return RoundTrips::updaterPassed(updater, ms); }
    // A poll straight into the store, as the updater hands it over.
    void poll(QStringList ids, QVector<Visitor*> records = {})
    {
        // Calls the store directly on this thread, skipping the updater and the network. The
        // merge, or its first slice, is done when this returns, so checks can follow at once.
        store->NewVisitorsFromUpdater(ids, records);
    }

private slots:
    // Settings come first because the updater reads the interval setting when it is built, as
    // intervalFromTheSetting checks. The signal recorders are attached only after sign-in and
    // after the interval is set, so the history starts with the first poll this fixture drives.
    void initTestCase()
    {
        ConsoleSession::prepareApplication();
        Settings::visitorListInterval.setValue(1);
        // Two field names with an empty piece between them. customFieldsFromTheSettings expects
        // exactly Order and Cart to be shown, so the empty name is not kept.
        Settings::customFields.setValue(QStringLiteral("Order;;Cart"));

        // Signed in for real; the service never answers the visitor list itself, so every
        // answer is the test's own.
        QVERIFY(session.start({{ownLogin, QStringLiteral("Pw-me-8Uw!"), QStringLiteral("Me")},
                               {nextLogin, QStringLiteral("Pw-you-3Kd!"), QStringLiteral("You")}}));
        session.scenario().unanswered.insert(QStringLiteral("consultant:visitorlistdiff"));
        QVERIFY(session.signIn(ownLogin));
        updater = Core::visitorUpdater();
        // 300 ms instead of seconds, so the gap checks of 0.8 and 1.9 intervals finish quickly.
        updater->setInterval(interval);
        store = Core::visitors();
        // The network signal's first argument is the revision the poll asks from, which requests()
        // reads as a string.
        rec.record(Core::network(), &Network::sendVisitorListDiff, QStringLiteral("request"));
        // A custom converter, because the vector of added records exists only while the notice is
        // being delivered. Its contents are copied here, inside the call.
        rec.record(store, &VisitorHelper::VisitorChanged, QStringLiteral("changed"),
                   [](const QVector<Visitor*>* added, QStringList modified, QStringList deleted) {
                       // The vector lives only during the notice.
                       QStringList ids, states;
                       for (Visitor* v : *added) {
                           ids << v->id;
                           states << v->state;
                       }
                       // Copies the vector of pointers only, not the records themselves.
                       return QVariantList{QVariant::fromValue(*added), ids, states, modified, deleted};
                   });
        rec.record(store, &VisitorHelper::pushInformation, QStringLiteral("info"));
        rec.record(Core::ui(), &UIHelper::updateOnlineCount, QStringLiteral("onlineCount"));
    }

    // The thread pointers are taken before stop(), since stop tears the services down. Each thread
    // must be running before stop and finished after it, which shows that shutdown waits for both
    // worker threads.
    void cleanupTestCase()
    {
        // The entry point's shut-down: the updater's and the watcher's threads are joined.
        QThread* const updaterThread = updater->thread();
        QThread* const phoneThread = Core::phone()->thread();
        QVERIFY(updaterThread->isRunning());
        QVERIFY(phoneThread->isRunning());
        session.stop();
        QVERIFY(updaterThread->isFinished());
        QVERIFY(phoneThread->isFinished());
    }

    // Checks that the updater and the phone watcher live on two separate named threads while the
    // store stays on the interface thread. It then runs Core::initialize a second time and expects
    // the same updater and store back. The other accessors are compared with themselves to check
    // that repeated calls return one object.
    void servicesAreBuiltOnce()
    {
        // Each on its own worker thread.
        QCOMPARE(updater->thread()->objectName(), QStringLiteral("VisitorUpdater"));
        QCOMPARE(Core::phone()->thread()->objectName(), QStringLiteral("PhoneCallHelper"));
        QVERIFY(updater->thread() != Core::phone()->thread());
        QVERIFY(updater->thread() != QThread::currentThread());
        QCOMPARE(store->thread(), QThread::currentThread());
        Core::initialize();
        QCOMPARE(Core::visitorUpdater(), updater);
        QCOMPARE(Core::visitors(), store);
        QCOMPARE(Core::quickResponses(), Core::quickResponses());
        QCOMPARE(Core::operators(), Core::operators());
        QCOMPARE(Core::customFields(), Core::customFields());
        QCOMPARE(Core::files(), Core::files());
        QCOMPARE(Core::idleDetector(), Core::idleDetector());
    }

    // --- the updater ---

    void disabledSendsNothing()
    {
        // The updater starts switched off. Nothing may be sent until a case sets enabled.
        QVERIFY(!updater->enabled);
        // Two and a half intervals of steps with the switch off.
        QVERIFY(updaterPassed(interval * 5 / 2));
        QCOMPARE(requests().size(), 0);
    }

    void firstRequestCarriesRevisionZero()
    {
        // Switching on produces the first request without waiting a full interval. Its revision
        // "0" asks for the whole list.
        updater->enabled = true;
        QTRY_COMPARE_WITH_TIMEOUT(requests().size(), 1, 10000);
        QCOMPARE(requests().at(0).revision, QStringLiteral("0"));
    }

    void busyOnlyForAnotherOperator()
    {
        // Four chats at revision 5. Record 1 belongs to the own login, 2 has no operator, 3 is a
        // chat of another operator and 4 is only browsing. The expected states are chat, chat,
        // busy, browse: only a chat of someone else turns busy. The field names carry "Phone" and
        // an empty name.
        answer(5,
               {record(QStringLiteral("1"), QStringLiteral("chat"), ownLogin),
                record(QStringLiteral("2"), QStringLiteral("chat"), QString()),
                record(QStringLiteral("3"), QStringLiteral("chat"), QStringLiteral("other")),
                record(QStringLiteral("4"), QStringLiteral("browse"), QStringLiteral("other"))},
               {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")},
               {QStringLiteral("Phone"), QString()});
        const Change c = lastChange();
        QCOMPARE(c.addedIds, QStringList({"1", "2", "3", "4"}));
        QCOMPARE(c.addedStates, QStringList({"chat", "chat", "busy", "browse"}));
        QCOMPARE(store->onlineCount(), 4);
    }

    // Field names from a reply reach the fields helper after a delay, hence the retrying wait. The
    // helper then knows "Phone" but does not show it, and it drops the empty name.
    void customFieldNamesReachTheFields()
    {
        CustomFieldsHelper* fields = Core::customFields();
        QTRY_VERIFY_WITH_TIMEOUT(fields->knownFields->contains(QStringLiteral("Phone")), 5000);
        QVERIFY(!fields->knownFields->contains(QString()));
        QVERIFY(!fields->shownFields->contains(QStringLiteral("Phone")));
    }

    // A few request times are already recorded, and some may have gone out before the answer. The
    // search therefore takes the first request stamped at or after answeredAt. That request must
    // ask from revision 5, the answer's own, and must come at least 240 ms (0.8 × 300) later; the
    // lower bound leaves room for timer slack.
    void nextRequestOneIntervalAfterTheAnswer()
    {
        // The first request after the answer, which may have gone out while the tests
        // before this one looked at the answer's effects.
        auto firstAfterAnswer = [this] {
            const auto all = requests();
            for (int i = 0; i < all.size(); ++i)
                if (all.at(i).at >= answeredAt)
                    return i;
            return -1;
        };
        QTRY_VERIFY_WITH_TIMEOUT(firstAfterAnswer() >= 0, 10000);
        const auto next = requests().at(firstAfterAnswer());
        QCOMPARE(next.revision, QStringLiteral("5"));
        QVERIFY2(next.at - answeredAt >= interval * 8 / 10,
                 qPrintable(QString::number(next.at - answeredAt)));
    }

    // Nobody answers the request that followed revision 5, so the next one waits about two
    // intervals: at least 570 ms (1.9 × 300). It still asks from 5. Reading the entry at before -
    // 1 assumes at least one request already exists, which the earlier cases ensure.
    void unansweredRequestRepeatedAfterTwoIntervals()
    {
        const int before = requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() >= before + 1, 10000);
        const qint64 gap = requests().at(before).at - requests().at(before - 1).at;
        QVERIFY2(gap >= interval * 19 / 10, qPrintable(QString::number(gap)));
        QCOMPARE(requests().at(before).revision, QStringLiteral("5"));
    }

    // The ids are the same four and no records come with them, so nothing is added. The reply
    // belongs to an older request but is still taken: the next request asks from revision 7.
    void lateAnswerStillAccepted()
    {
        // Two requests are out without an answer; the answer to the first arrives now.
        answer(7, {}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        const int before = requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before, 10000);
        QCOMPARE(requests().at(before).revision, QStringLiteral("7"));
    }

    // The answer carries no field names. processEvents lets any queued update of the fields helper
    // run before the count is compared.
    void answerWithoutFieldNamesAddsNone()
    {
        const int known = Core::customFields()->knownFields->size();
        answer(8, {}, {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4")});
        QCoreApplication::processEvents();
        QCOMPARE(Core::customFields()->knownFields->size(), known);
    }

    // Switching off while a request is out does not drop its reply: visitor 5 is still merged.
    // After that, 2.5 intervals pass without a request. Switching back on resumes from the reply's
    // revision 9. The case ends switched off, as the next one expects.
    void switchedOffWhileRequestOut()
    {
        const int before = requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before, 10000);
        updater->enabled = false;
        answer(9, {record(QStringLiteral("5"))},
               {QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                QStringLiteral("5")});
        QCOMPARE(lastChange().addedIds, QStringList({"5"}));
        const int after = requests().size();
        QVERIFY(updaterPassed(interval * 5 / 2));
        QCOMPARE(requests().size(), after);
        updater->enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > after, 10000);
        QCOMPARE(requests().last().revision, QStringLiteral("9"));
        updater->enabled = false;
    }

    // Enabled but signed out, the updater sends nothing. Signing back in at the end leaves a live
    // session for the cases that follow.
    void offlineSendsNothing()
    {
        QVERIFY(session.goOffline());
        updater->enabled = true;
        const int before = requests().size();
        QVERIFY(updaterPassed(interval * 5 / 2));
        QCOMPARE(requests().size(), before);
        updater->enabled = false;
        QVERIFY(session.signIn(ownLogin));
    }

    // Expected results of the interval conversion. Unset gives 30 seconds. Zero and negatives are
    // raised to 1. INT_MAX is capped at one day, 86400 seconds.
    void intervalFromTheSetting_data()
    {
        // An invalid QVariant marks the row where the setting is removed instead of stored.
        QTest::addColumn<QVariant>("setting"); // invalid: not stored
        QTest::addColumn<int>("seconds");
        QTest::newRow("unset") << QVariant() << 30;
        QTest::newRow("10") << QVariant(10) << 10;
        QTest::newRow("0") << QVariant(0) << 1;
        QTest::newRow("negative") << QVariant(-5) << 1;
        QTest::newRow("beyond any timer") << QVariant(std::numeric_limits<int>::max()) << 24 * 60 * 60;
    }
    void intervalFromTheSetting()
    {
        QFETCH(QVariant, setting);
        QFETCH(int, seconds);
        if (setting.isValid())
            Settings::visitorListInterval.setValue(setting.toInt());
        else
            Settings::visitorListInterval.remove();
        // As the updater reads it when it is built.
        QCOMPARE(VisitorUpdater::intervalFrom(Settings::visitorListInterval.value()), seconds);
        // Restored to 1 second so later updaters and cases see the value from initTestCase.
        Settings::visitorListInterval.setValue(1);
    }

    // The second updater is built while the setting is 0, and the setting is put back to 1 right
    // after construction. Any later behaviour therefore comes from the value read at build time.
    // The main updater is switched off here, so every new request belongs to this one.
    void intervalZeroDoesNotFlood()
    {
        // A second updater, built as the core builds one, from a setting of 0.
        Settings::visitorListInterval.setValue(0);
        // Not moved to a worker thread: its timers run on the interface thread and the event loop
        // of the QTRY wait below.
        auto* fast = new VisitorUpdater;
        Settings::visitorListInterval.setValue(1);
        const int before = requests().size();
        fast->enabled = true;
        // The first request at once, then, unanswered, the next after two intervals of one
        // second: a flood would send it at once, an updater on the default interval a minute on.
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() >= before + 2, 10000);
        fast->enabled = false;
        fast->deleteLater();
        const qint64 gap = requests().at(before + 1).at - requests().at(before).at;
        // 1900 ms is two one-second intervals minus slack. The first request is sent at once and
        // the second goes unanswered, so this gap shows that 0 was raised to one second.
        QVERIFY2(gap >= 1900, qPrintable(QString::number(gap)));
    }

    // Both shifts are negative and given in ms. Thirty days is -2,592,000,000 ms, beyond what an
    // int timer can hold.
    void clockSetBackStillPolls_data()
    {
        QTest::addColumn<qint64>("shift");
        QTest::newRow("an hour") << qint64(-3600) * 1000;
        QTest::newRow("a month, beyond any timer") << qint64(-30) * 24 * 3600 * 1000;
    }
    void clockSetBackStillPolls()
    {
        QFETCH(qint64, shift);
        // Only the updater's view of the clock is shifted. It is reset to 0 at the end so later
        // cases time normally.
        updater->shiftClock(shift);
        const int before = requests().size();
        updater->enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before, 10000);
        updater->enabled = false;
        updater->shiftClock(0);
    }

    // --- the store ---

    void emptyIdsEmptiesTheLiveMap()
    {
        // Visitors 1 to 5 are still online from the updater cases above. An empty id list sends
        // them all away in one change notice and one count notice.
        QVERIFY(store->onlineCount() > 0);
        QPointer<Visitor> one = store->visitorById(QStringLiteral("1"), false);
        QVERIFY(one);
        const int counts = onlineCounts();
        poll({});
        QCOMPARE(store->onlineCount(), 0);
        QCOMPARE(onlineCounts(), counts + 1);
        QCOMPARE(lastChange().deleted, QStringList({"1", "2", "3", "4", "5"}));
        QVERIFY(lastChange().added.isEmpty());
        // Marked offline, and readable for the rest of this turn of the event loop...
        QVERIFY(one);
        QCOMPARE(one->state, QStringLiteral("offline"));
        QVERIFY(!store->visitorById(QStringLiteral("1"), false));
        // items() hands back a vector allocated for the caller, who deletes it.
        QVector<Visitor*>* items = store->items();
        QVERIFY(items->isEmpty());
        delete items;
        // ...then released: no tab kept it open and nothing held it.
        QTRY_VERIFY(one.isNull());
    }

    // The second poll names the same id with a fresh record. The store keeps its first object,
    // copies the state and page title into it, lists the id as modified rather than added, and
    // destroys the incoming duplicate.
    void modifiedIsNeverAdded()
    {
        poll({QStringLiteral("m")}, {record(QStringLiteral("m"))});
        Visitor* stored = store->visitorById(QStringLiteral("m"), false);
        QVERIFY(stored);
        Visitor* update = record(QStringLiteral("m"), QStringLiteral("chat"));
        update->currentPageTitle = QStringLiteral("Checkout");
        QPointer<Visitor> incoming = update;
        poll({QStringLiteral("m")}, {update});
        QCOMPARE(lastChange().modified, QStringList({"m"}));
        QVERIFY(lastChange().added.isEmpty());
        QVERIFY(lastChange().deleted.isEmpty());
        QCOMPARE(store->visitorById(QStringLiteral("m"), false), stored);
        QCOMPARE(stored->currentPageTitle, QStringLiteral("Checkout"));
        QCOMPARE(stored->state, QStringLiteral("chat"));
        QVERIFY(incoming.isNull()); // the duplicate was copied and destroyed
    }

    // A poll of more records than a slice is merged over several turns of the event loop,
    // each slice announced on its own and the departures with the first.
    void largePollMergedInSlices()
    {
        // A single visitor online beforehand, so the departure can be seen riding on the first
        // slice.
        poll({QStringLiteral("old")}, {record(QStringLiteral("old"))});
        store->setSliceRecords(2);
        // qScopeGuard runs on any return, including the early return of a failed QCOMPARE, so
        // later cases always get the default slice size back.
        const auto restore =
            qScopeGuard([this] { store->setSliceRecords(VisitorHelper::defaultSliceRecords); });
        QStringList ids;
        QVector<Visitor*> records;
        // Five records with a slice size of 2 make three slices: s0,s1 then s2,s3 then s4.
        for (int n = 0; n < 5; ++n) {
            ids << QStringLiteral("s%1").arg(n);
            records << record(ids.last());
        }
        const int before = changeCount();
        const int counts = onlineCounts();
        poll(ids, records);
        // Only the first slice is merged inside poll(): one notice, carrying the departure of
        // "old" and two arrivals. s4 is not reachable yet.
        QCOMPARE(changeCount(), before + 1);
        QCOMPARE(lastChange().deleted, QStringList({"old"}));
        QCOMPARE(lastChange().addedIds, QStringList({"s0", "s1"}));
        QVERIFY(store->merging());
        QCOMPARE(store->onlineCount(), 2);
        QVERIFY(!store->visitorById(QStringLiteral("s4"), false));

        // The remaining two slices run on later turns of the event loop. That makes three change
        // notices and three count notices in all, the last adding only s4.
        QTRY_VERIFY(!store->merging());
        QCOMPARE(changeCount(), before + 3);
        QCOMPARE(lastChange().addedIds, QStringList({"s4"}));
        QVERIFY(lastChange().deleted.isEmpty());
        QCOMPARE(store->onlineCount(), 5);
        QCOMPARE(onlineCounts(), counts + 3);
        // Empties the store so the next case starts with nobody online.
        poll({});
    }

    // What reaches the store while a poll is being merged finds the poll merged whole: a chat
    // message's record is not overwritten by the poll's older one, a visitor asked for is not
    // made beside the poll's record, the next poll comes after it.
    void whatComesNextFindsThePollMerged_data()
    {
        // Names the kind of call that arrives while slices are still pending. Each branch checks
        // that the rest of the poll is merged first and the incoming call is then applied on top.
        QTest::addColumn<QString>("next");
        QTest::newRow("a chat message's record") << QStringLiteral("message");
        QTest::newRow("a visitor made on demand") << QStringLiteral("made");
        QTest::newRow("the next poll") << QStringLiteral("poll");
    }
    void whatComesNextFindsThePollMerged()
    {
        QFETCH(QString, next);
        // With one record per slice, poll() merges only w0, and w1 and w2 are still pending when
        // the branch runs.
        store->setSliceRecords(1);
        const auto restore =
            qScopeGuard([this] { store->setSliceRecords(VisitorHelper::defaultSliceRecords); });
        const QStringList ids{QStringLiteral("w0"), QStringLiteral("w1"), QStringLiteral("w2")};
        QVector<Visitor*> records;
        for (const QString& id : ids) {
            records << record(id);
            records.last()->currentPageTitle = QStringLiteral("poll");
        }
        poll(ids, records);
        QVERIFY(store->merging());

        // The message's newer record for w2 must win. The merge finishes first, so its "poll"
        // title is replaced by "message" and w2 is reported as modified.
        if (next == QLatin1String("message")) {
            Visitor* fresh = record(QStringLiteral("w2"), QStringLiteral("chat"));
            fresh->currentPageTitle = QStringLiteral("message");
            store->udpateVisitorInfo(fresh);
            QVERIFY(!store->merging());
            QCOMPARE(lastChange().modified, QStringList({"w2"}));
            QCOMPARE(store->visitorById(QStringLiteral("w2"), false)->currentPageTitle,
                     QStringLiteral("message"));
        } else if (next == QLatin1String("made")) {
            Visitor* asked = store->visitorById(QStringLiteral("w2"), true);
            QVERIFY(!store->merging());
            QVERIFY(asked);
            QCOMPARE(asked->currentPageTitle, QStringLiteral("poll"));
            QCOMPARE(asked->state, QStringLiteral("browse"));
        } else {
            Visitor* second = record(QStringLiteral("w0"));
            second->currentPageTitle = QStringLiteral("second");
            poll(ids, {second});
            QVERIFY(!store->merging());
            QCOMPARE(lastChange().modified, QStringList({"w0"}));
            QCOMPARE(store->visitorById(QStringLiteral("w0"), false)->currentPageTitle,
                     QStringLiteral("second"));
            QCOMPARE(store->visitorById(QStringLiteral("w2"), false)->currentPageTitle,
                     QStringLiteral("poll"));
        }
        QCOMPARE(store->onlineCount(), 3);
        // The slice that was due finds nothing left: no further notice by the time a timer
        // started after it has fired.
        const int changes = changeCount();
        // A zero timer posted now fires after the slice turn that was already due. If no notice
        // has arrived by the time it fires, that slice found nothing left to merge.
        bool passed = false;
        QTimer::singleShot(0, store, [&passed] { passed = true; });
        QTRY_VERIFY(passed);
        QCOMPARE(changeCount(), changes);
        poll({});
    }

    // With a chat tab open, a returning visitor reuses the very object the tab shows. It is
    // reported as added, not modified, and the incoming record is destroyed once its state has
    // been copied in.
    void backWithOpenTabAsTheSameObject()
    {
        poll({QStringLiteral("t")}, {record(QStringLiteral("t"))});
        QPointer<Visitor> original = store->visitorById(QStringLiteral("t"), false);
        emit Core::ui()->openChat(QStringLiteral("t"), true);
        // Cleared after openChat, so only the two notices caused by the polls below are counted.
        clearInformation();

        poll({});
        QCOMPARE(information().size(), 1);
        QCOMPARE(information().at(0),
                 qMakePair(QStringLiteral("t"), QStringLiteral("Visitor has gone offline")));
        QVERIFY(original);
        QCOMPARE(original->state, QStringLiteral("offline"));

        Visitor* back = record(QStringLiteral("t"), QStringLiteral("chat"));
        QPointer<Visitor> incoming = back;
        poll({QStringLiteral("t")}, {back});
        QCOMPARE(information().size(), 2);
        QCOMPARE(information().at(1), qMakePair(QStringLiteral("t"), QStringLiteral("Visitor is online")));
        QCOMPARE(lastChange().added, QVector<Visitor*>({original.data()}));
        QVERIFY(lastChange().modified.isEmpty());
        QCOMPARE(original->state, QStringLiteral("chat"));
        QVERIFY(incoming.isNull());
        QCOMPARE(store->onlineCount(), 1);

        // Closing the tab and emptying the store lets the offline record go, so it does not carry
        // into later cases.
        emit Core::ui()->closeTab(QStringLiteral("t"));
        poll({});
    }

    // Without a tab the departed object is released, and the incoming record itself becomes the
    // stored one. Only the offline notice appears: with no tab open, no "Visitor is online" notice
    // is pushed.
    void backWithoutTabAsANewObject()
    {
        poll({QStringLiteral("n")}, {record(QStringLiteral("n"))});
        QPointer<Visitor> original = store->visitorById(QStringLiteral("n"), false);
        clearInformation();
        poll({});
        Visitor* back = record(QStringLiteral("n"));
        poll({QStringLiteral("n")}, {back});
        QCOMPARE(lastChange().added, QVector<Visitor*>({back}));
        QVERIFY(original.data() != back);
        QCOMPARE(information().size(), 1); // only the offline line; no tab to tell it is back
        QTRY_VERIFY(original.isNull());    // nothing held the old record
        poll({});
    }

    // A poll may carry the changed record of a visitor who is not among its online ids (one
    // who came and went within it): nobody comes online from it.
    void recordOfAVisitorNotOnline_data()
    {
        QTest::addColumn<bool>("tabOpen");
        QTest::newRow("came and went within the poll") << false;
        QTest::newRow("gone with the chat tab open") << true;
    }
    // An empty id list with a record attached: the record's visitor is not online. The store must
    // neither add nor modify anyone, push no notice and destroy the incoming record, while still
    // announcing the count once.
    void recordOfAVisitorNotOnline()
    {
        QFETCH(bool, tabOpen);
        const QString id = tabOpen ? QStringLiteral("gone-tab") : QStringLiteral("gone");
        QPointer<Visitor> kept;
        // markVisitorAsUsed stands in for an open tab here. The kept record then has to take the
        // late record's page title without coming back online.
        if (tabOpen) {
            poll({id}, {record(id, QStringLiteral("chat"))});
            kept = store->visitorById(id, false);
            store->markVisitorAsUsed(id);
            poll({});
        }
        clearInformation();
        const int counts = onlineCounts();
        Visitor* late = record(id, QStringLiteral("chat"));
        late->currentPageTitle = QStringLiteral("Checkout");
        QPointer<Visitor> incoming = late;
        poll({}, {late});
        QCOMPARE(store->onlineCount(), 0);
        QCOMPARE(onlineCounts(), counts + 1);
        QVERIFY(lastChange().added.isEmpty());
        QVERIFY(lastChange().modified.isEmpty());
        QVERIFY(information().isEmpty()); // never "Visitor is online"
        QVector<Visitor*>* items = store->items();
        QVERIFY(items->isEmpty());
        delete items;
        QVERIFY(incoming.isNull());
        if (tabOpen) {
            // The tab's record takes the news and stays gone.
            QVERIFY(kept);
            QCOMPARE(kept->state, QStringLiteral("offline"));
            QCOMPARE(kept->currentPageTitle, QStringLiteral("Checkout"));
            // Unmarked so the kept record is released and does not leak into later cases.
            store->markVisitorAsUnused(id);
        } else {
            QVERIFY(!store->visitorById(id, false));
        }
    }

    // While marked used, the departed record survives the event loop. Once unmarked, a return
    // builds a new object, and the old one is released. Unmarking an id the store never saw is
    // expected to pass without effect.
    void closedTabForgetsTheVisitor()
    {
        poll({QStringLiteral("c")}, {record(QStringLiteral("c"))});
        QPointer<Visitor> original = store->visitorById(QStringLiteral("c"), false);
        store->markVisitorAsUsed(QStringLiteral("c"));
        poll({});
        QCoreApplication::processEvents();
        QVERIFY(original); // gone, but its tab is open
        store->markVisitorAsUnused(QStringLiteral("c"));
        store->markVisitorAsUnused(QStringLiteral("never-there"));
        Visitor* back = record(QStringLiteral("c"));
        poll({QStringLiteral("c")}, {back});
        QCOMPARE(lastChange().added, QVector<Visitor*>({back}));
        QTRY_VERIFY(original.isNull()); // the tab closed: released
        poll({});
    }

    // A visitor that has left is kept while something holds it (a chat page shows it until
    // the page is gone), and released after the last holder.
    void heldWhileAPageShowsIt()
    {
        poll({QStringLiteral("h")}, {record(QStringLiteral("h"))});
        QPointer<Visitor> held = store->visitorById(QStringLiteral("h"), false);
        auto first = std::make_unique<QObject>();
        auto second = std::make_unique<QObject>();
        store->holdVisitor(held, first.get());
        store->holdVisitor(held, second.get());
        poll({});
        QCoreApplication::processEvents();
        QVERIFY(held);
        first.reset();
        QCoreApplication::processEvents();
        QVERIFY(held);
        second.reset();
        QTRY_VERIFY(held.isNull());
        // A holder gone while its visitor is online releases nothing.
        poll({QStringLiteral("h")}, {record(QStringLiteral("h"))});
        QPointer<Visitor> back = store->visitorById(QStringLiteral("h"), false);
        auto holder = std::make_unique<QObject>();
        store->holdVisitor(back, holder.get());
        holder.reset();
        // Gives a deferred release 50 ms of event loop to happen, if one were queued, before the
        // identity check.
        QTest::qWait(50);
        QCOMPARE(store->visitorById(QStringLiteral("h"), false), back.data());
        poll({});
    }

    // A churn of visitors who come for one poll only leaves none of them behind.
    void churnLeavesNoDepartedVisitor()
    {
        // Five rounds of 2000 fresh ids, each round replacing the whole previous one. QPointers to
        // all 10,000 records must all turn null after the final empty poll, so no departed visitor
        // is kept anywhere.
        QList<QPointer<Visitor>> seen;
        for (int round = 0; round < 5; ++round) {
            QStringList ids;
            QVector<Visitor*> records;
            for (int n = 0; n < 2000; ++n) {
                ids << QStringLiteral("churn-%1-%2").arg(round).arg(n);
                records << record(ids.last());
                seen << records.last();
            }
            poll(ids, records);
            QCOMPARE(store->onlineCount(), 2000);
            // Lets deferred releases of the previous round run between polls, as they would
            // between real replies.
            QCoreApplication::processEvents();
        }
        poll({});
        QTRY_VERIFY(
            std::all_of(seen.cbegin(), seen.cend(), [](const QPointer<Visitor>& v) { return v.isNull(); }));
    }

    // With no list loaded, the expected name for any login is "yyy". The loaded list holds "anna"
    // twice: lookup must give the first entry's name and is case-sensitive, so "Anna" falls back
    // to "yyy" again. items() must return the very vector that was passed, so the helper takes
    // that allocation over.
    void operatorDisplayNames()
    {
        OperatorHelper* operators = Core::operators();
        QCOMPARE(operators->getNameByLogin(QStringLiteral("anna")), QStringLiteral("yyy"));

        auto* list = new QVector<Operator*>;
        for (const auto& [login, name] :
             {std::pair{"anna", "Anna"}, std::pair{"anna", "Second Anna"}, std::pair{"bob", "Bob"}}) {
            auto* op = new Operator;
            op->login = QString::fromLatin1(login);
            op->name = QString::fromLatin1(name);
            list->append(op);
        }
        QSignalSpy updated(operators, SIGNAL(updated()));
        emit Core::network()->operatorsLoaded(list);
        QTRY_COMPARE(updated.count(), 1);
        QCOMPARE(operators->items(), list);
        QCOMPARE(operators->getNameByLogin(QStringLiteral("anna")), QStringLiteral("Anna"));
        QCOMPARE(operators->getNameByLogin(QStringLiteral("Anna")), QStringLiteral("yyy"));

        // Display names come from the loaded list: "bob" maps to Bob, and the unlisted "ghost"
        // gets the same fallback as an unknown login.
        poll({QStringLiteral("o1"), QStringLiteral("o2")},
             {record(QStringLiteral("o1"), QStringLiteral("busy"), QStringLiteral("bob")),
              record(QStringLiteral("o2"), QStringLiteral("busy"), QStringLiteral("ghost"))});
        QCOMPARE(store->visitorById(QStringLiteral("o1"), false)->operatorDisplayName, QStringLiteral("Bob"));
        QCOMPARE(store->visitorById(QStringLiteral("o2"), false)->operatorDisplayName, QStringLiteral("yyy"));
        poll({});

        // A new list replaces the old one whole.
        auto* next = new QVector<Operator*>;
        QPointer<Operator> old = list->first();
        emit Core::network()->operatorsLoaded(next);
        QTRY_COMPARE(updated.count(), 2);
        QCOMPARE(operators->getNameByLogin(QStringLiteral("bob")), QStringLiteral("yyy"));
        QTRY_VERIFY(old.isNull());
    }

    void operatorListRequest()
    {
        // This spy shadows the member requests() inside this case only. The request signal is
        // emitted synchronously, once per call to update().
        QSignalSpy requests(Core::network(), SIGNAL(loadOperators()));
        Core::operators()->update();
        QCOMPARE(requests.count(), 1);
    }

    // Asking with creation allowed makes a "chat" visitor at once, with one change notice and one
    // count notice. A second ask returns the same object and emits nothing. Asking for an unknown
    // id without creation returns null and announces nothing.
    void visitorMadeOnDemand()
    {
        const int counts = onlineCounts();
        const int changes = changeCount();
        Visitor* made = store->visitorById(QStringLiteral("x"), true);
        QVERIFY(made);
        QCOMPARE(made->id, QStringLiteral("x"));
        QCOMPARE(made->state, QStringLiteral("chat"));
        QCOMPARE(changeCount(), changes + 1);
        QCOMPARE(lastChange().added, QVector<Visitor*>({made}));
        QCOMPARE(store->onlineCount(), 1);
        QCOMPARE(onlineCounts(), counts + 1); // counted at once, not at the next poll
        QCOMPARE(store->visitorById(QStringLiteral("x"), true), made);
        QCOMPARE(changeCount(), changes + 1);
        QCOMPARE(onlineCounts(), counts + 1);
        QVERIFY(!store->visitorById(QStringLiteral("y"), false));
        QCOMPARE(onlineCounts(), counts + 1);
        poll({});
    }

    void chatForAVisitorNotOnline()
    {
        // The store connected first, so its own openChat slot finds no record for an absent
        // id; the tab host makes the record on demand and marks it used itself. The tab then
        // keeps that record through a drop from the list and a return.
        emit Core::ui()->openChat(QStringLiteral("late"), true);
        // The store makes the record, and the test marks it used itself, as the tab host does in
        // that case.
        Visitor* made = store->visitorById(QStringLiteral("late"), true);
        store->markVisitorAsUsed(QStringLiteral("late"));
        clearInformation();
        poll({});
        QCOMPARE(made->state, QStringLiteral("offline"));
        // Asked for while gone, the store gives the tab's record, never a second one.
        QCOMPARE(store->visitorById(QStringLiteral("late"), true), made);
        QCOMPARE(store->onlineCount(), 0);
        poll({QStringLiteral("late")}, {record(QStringLiteral("late"))});
        // Two notices: the offline one from the empty poll, then "Visitor is online" as the tab's
        // record returns. It is reported added and takes the poll's "browse" state.
        QCOMPARE(information().size(), 2);
        QCOMPARE(information().at(1), qMakePair(QStringLiteral("late"), QStringLiteral("Visitor is online")));
        QCOMPARE(lastChange().added, QVector<Visitor*>({made}));
        QCOMPARE(made->state, QStringLiteral("browse"));
        emit Core::ui()->closeTab(QStringLiteral("late"));
        poll({});
    }

    // The network signal reaches the store before emit returns, so the counts can be checked
    // straight after. A known visitor's record is copied into the stored one and destroyed. An
    // unknown visitor's record is kept as the stored object itself and counted online.
    void recordFromAChatMessage()
    {
        poll({QStringLiteral("r")}, {record(QStringLiteral("r"))});
        Visitor* stored = store->visitorById(QStringLiteral("r"), false);
        const int counts = onlineCounts();
        const int changes = changeCount();

        Visitor* update = record(QStringLiteral("r"), QStringLiteral("chat"));
        QPointer<Visitor> incoming = update;
        emit Core::network()->udpateVisitorInfo(update);
        QCOMPARE(changeCount(), changes + 1);
        QCOMPARE(lastChange().modified, QStringList({"r"}));
        QVERIFY(incoming.isNull());
        QCOMPARE(stored->state, QStringLiteral("chat"));
        QCOMPARE(onlineCounts(), counts + 1);

        // A record of a visitor not yet known is adopted, without an offline pass.
        Visitor* fresh = record(QStringLiteral("s"));
        emit Core::network()->udpateVisitorInfo(fresh);
        QCOMPARE(lastChange().added, QVector<Visitor*>({fresh}));
        QVERIFY(lastChange().deleted.isEmpty());
        QCOMPARE(store->onlineCount(), 2);
        poll({});
    }

    // The whole route at once: a real request from the updater, then an answer for another
    // operator's chat, which must arrive as "busy".
    void fullPathFromTheNetworkToTheStore()
    {
        updater->enabled = true;
        const int before = requests().size();
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before, 10000);
        answer(20, {record(QStringLiteral("p"), QStringLiteral("chat"), QStringLiteral("other"))},
               {QStringLiteral("p")});
        QCOMPARE(lastChange().addedStates, QStringList({"busy"}));
        QCOMPARE(store->onlineCount(), 1);
        updater->enabled = false;
    }

    void countsLoggedOncePerReply()
    {
        // A reply of the stand-in, read by the network service and passed through the updater
        // to the store.
        ServiceScenario& service = session.scenario();
        service.visitors.clear();
        for (const QString& id : {QStringLiteral("w1"), QStringLiteral("w2"), QStringLiteral("w3")}) {
            ServiceScenario::Visitor visitor;
            visitor.elements = {{QStringLiteral("jid"), id + QStringLiteral("@visitor.127.0.0.1")}};
            service.visitors.append(visitor);
        }
        service.unanswered.remove(QStringLiteral("consultant:visitorlistdiff"));
        const auto unanswered = qScopeGuard([&service] {
            service.unanswered.insert(QStringLiteral("consultant:visitorlistdiff"));
            service.visitors.clear();
        });
        const int before = changeCount();
        // Emits the network's own request signal, skipping the updater's timer. Revision "0" asks
        // for the full list.
        emit Core::network()->sendVisitorListDiff(QStringLiteral("0"));
        QTRY_VERIFY_WITH_TIMEOUT(changeCount() > before, 10000);
        QCOMPARE(store->onlineCount(), 3);
        // Queued after whatever the updater wrote for this reply.
        Diagnostics::Log(QStringLiteral("after the reply of three"));
        const QByteArray log = TestFiles::fileLogHolding("after the reply of three");
        QCOMPARE(log.count("3 visitors updated. 3 visitors online"), 1);
        QVERIFY(log.contains("3 visitors updated. 3 visitors online_parseVisitorList at "));
        poll({});
    }

    // --- custom fields ---

    void customFieldsFromTheSettings()
    {
        // The shown fields are exactly Order and Cart from the setting. Adding an empty name and
        // another name and then saving still writes only those two, compared as sets so their
        // order does not matter.
        CustomFieldsHelper* fields = Core::customFields();
        QVERIFY(fields->shownFields->contains(QStringLiteral("Order")));
        QVERIFY(fields->shownFields->contains(QStringLiteral("Cart")));
        QCOMPARE(fields->shownFields->size(), 2);
        QVERIFY(fields->knownFields->contains(QStringLiteral("Order")));
        fields->add(QString());
        fields->add(QStringLiteral("Server only"));
        fields->save();
        const QStringList saved = Settings::customFields.value().split(';');
        QCOMPARE(QSet<QString>(saved.begin(), saved.end()), QSet<QString>({"Order", "Cart"}));
    }

    // The stored value for a field the visitor has. The given default for a field it lacks. The
    // default again when there is no visitor at all.
    void customFieldValue()
    {
        CustomFieldsHelper* fields = Core::customFields();
        Visitor v;
        v.customFields.insert(QStringLiteral("Order"), QStringLiteral("42"));
        QString name = QStringLiteral("Order");
        QCOMPARE(fields->value(&v, name, QStringLiteral("-")), QStringLiteral("42"));
        name = QStringLiteral("Cart");
        QCOMPARE(fields->value(&v, name, QStringLiteral("-")), QStringLiteral("-"));
        QCOMPARE(fields->value(nullptr, name, QStringLiteral("none")), QStringLiteral("none"));
    }

    // After a change of account the busy marks follow the new login from its first poll:
    // that poll asks for every record again, whatever the previous login's revision was and
    // whether its last request is still out.
    void anotherLoginPollsEverythingAgain()
    {
        // First waits for a request with a revision other than 0, so that the restart from 0 after
        // the switch is visible.
        updater->enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > 0 && requests().last().revision != QLatin1String("0"),
                                 10000);
        updater->enabled = false;
        QVERIFY(session.goOffline());
        QVERIFY(session.signIn(nextLogin));
        const int before = requests().size();
        updater->enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before, 10000);
        QCOMPARE(requests().at(before).revision, QStringLiteral("0"));
        // After the switch, the old login's chat counts as another operator's and turns "busy",
        // while the new login's stays "chat". The request that follows asks from the answer's
        // revision 20.
        answer(20,
               {record(QStringLiteral("mine before"), QStringLiteral("chat"), ownLogin),
                record(QStringLiteral("mine now"), QStringLiteral("chat"), nextLogin)},
               {QStringLiteral("mine before"), QStringLiteral("mine now")});
        QCOMPARE(lastChange().addedStates, QStringList({"busy", "chat"}));
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > before + 1, 10000);
        QCOMPARE(requests().last().revision, QStringLiteral("20"));

        // Back to the first login: everything again.
        updater->enabled = false;
        QVERIFY(session.goOffline());
        // Switching back to the first login must again start from revision 0, whatever the second
        // login reached.
        QVERIFY(session.signIn(ownLogin));
        const int again = requests().size();
        updater->enabled = true;
        QTRY_VERIFY_WITH_TIMEOUT(requests().size() > again, 10000);
        QCOMPARE(requests().at(again).revision, QStringLiteral("0"));
        updater->enabled = false;
        poll({});
    }
};

QTEST_MAIN(TestVisitorState)
#include "tst_visitorstate.moc"
