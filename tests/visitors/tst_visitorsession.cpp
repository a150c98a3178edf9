// The visitor list and details on a real session: the console signed in to the stand-in of
// the chat service on loopback, its visitors polled by the updater, merged by the store and
// shown by the widgets; the service's changes move rows between the groups.

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Business/VisitorUpdater.h"
#include "Desktop/Chat/VisitorDetailsView.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Desktop/Visitors/VisitorTreeView.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"
#include "visitors/VisitorTestSupport.h"

#include <QTableView>
#include <QtTest>

#include <memory>

using namespace VisitorTest;

namespace {
const QString login = QStringLiteral("visitors-op1");
const QString password = QStringLiteral("Pw-visitors-4Rt!");
// Waits in milliseconds for the QTRY checks on start-up, polling and message delivery; the
// shut-down wait uses a shorter 10000.
const int timeout = 30000;
// Each enumerator is used as the row of a top-level group in the tree model, so Chat is row 0,
// Browsing row 1 and Busy row 2, as in model()->index(Chat, 0).
enum Group
{
    Chat,
    Browsing,
    Busy
};
} // namespace

class TestVisitorSession : public QObject
{
    Q_OBJECT

    std::unique_ptr<StandInServer> standIn;
    std::unique_ptr<VisitorListView> list;
    // Looks up the tree view named "list" inside the list widget on every call and returns its
    // model. It needs the list built in initTestCase.
    const QAbstractItemModel* model() const
    {
        return list->findChild<VisitorTreeView*>(QStringLiteral("list"))->model();
    }
    // Builds one service record, for example id "sv1" gives the address "sv1@visitor.<domain>". An
    // empty holder leaves currentOperator empty.
    ServiceScenario::Visitor visitor(const QString& id, const QString& state,
                                     const QString& holder = QString())
    {
        ServiceScenario::Visitor v;
        // The values are chosen for the column checks: a timeOnSite of 75 is expected as
        // "00:01:15" in column 4, and the padded " Linux " as "linux" in column 6.
        v.elements = {{"jid", id + "@visitor." + standIn->domain()},
                      {"chatState", state},
                      {"currentOperator", holder},
                      {"country_en", "Freedonia"},
                      {"country_code", "FR"},
                      {"os", " Linux "},
                      {"browserName", "Mozilla Firefox"},
                      {"currentUrl", "https://shop.example/" + id},
                      {"timeOnSite", "75"}};
        // The Order key carries an HTML link. Because customFields is set to "Order", column 11 is
        // expected to show the link text, with the address under Qt::UserRole + 3.
        v.keys = {{"Order", "<a href='https://shop.example/orders/" + id + "'>order of " + id + "</a>"}};
        return v;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(Images);
        ConsoleSession::prepareApplication();
        // The polling interval is set to 1 before Core exists, so the updater picks it up when
        // created.
        Settings::visitorListInterval.setValue(1);
        Settings::customFields.setValue(QStringLiteral("Order"));
        standIn = std::make_unique<StandInServer>();
        standIn->scenario().addOperator(login, password, QStringLiteral("Visitors One"));
        // The server listens on a free loopback port before its port() is passed to the login
        // fields.
        QVERIFY(standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()));
        // There is one visitor per group: sv1 browsing, sv2 chatting with this operator, and sv3
        // chatting with another operator.
        standIn->scenario().visitors = {visitor("sv1", "browse"), visitor("sv2", "chat", login),
                                        visitor("sv3", "chat", "boris")};
        // The scenario starts at revision 3. The change test raises the scenario and the changed
        // visitor to 4 together.
        standIn->scenario().revision = 3;

        Core::initialize();
        // The list view and the login fields come only after the network reports it is
        // initialized.
        QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), timeout);
        list = std::make_unique<VisitorListView>(nullptr);

        Network* network = Core::network();
        const quint16 port = standIn->port();
        NetworkTest::setLoginFields(network, login, password, QStringLiteral("127.0.0.1"), port);
        // The updater is enabled before login, so polling runs once the session is Online.
        Core::visitorUpdater()->enabled = true;
        emit network->login();
        QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, timeout);
    }

    void cleanupTestCase()
    {
        list.reset();
        emit Core::network()->goOffline();
        QTRY_VERIFY_WITH_TIMEOUT(!Core::network()->isConnected(), 10000);
        Core::stopWorkers();
        standIn.reset();
    }

    void visitorsReachTheirGroups()
    {
        // The header text is the group name and its count. The wait lasts until the first poll has
        // filled the Chat group.
        QTRY_COMPARE_WITH_TIMEOUT(model()->index(Chat, 0).data().toString(), QStringLiteral("Chat - 1"),
                                  timeout);
        QCOMPARE(idsUnder(model(), Chat), QStringList{"sv2"});
        QCOMPARE(idsUnder(model(), Browsing), QStringList{"sv1"});
        QCOMPARE(idsUnder(model(), Busy), QStringList{"sv3"}); // held by another operator
        QCOMPARE(model()->index(Browsing, 0).data().toString(), QStringLiteral("Browsing - 1"));
        QCOMPARE(model()->index(Busy, 0).data().toString(), QStringLiteral("Busy - 1"));

        const QModelIndex name = cellOf(model(), "sv1", 0);
        // With no customName, the name column is expected to show "#" followed by the id.
        QCOMPARE(name.data().toString(), QStringLiteral("#sv1"));
        QCOMPARE(cellOf(model(), "sv1", 4).data().toString(), QStringLiteral("00:01:15"));
        QCOMPARE(cellOf(model(), "sv1", 5).data().toString(), QStringLiteral("Freedonia"));
        QCOMPARE(cellOf(model(), "sv1", 6).data().toString(), QStringLiteral("linux"));
        QCOMPARE(cellOf(model(), "sv3", 9).data().toString(), QStringLiteral("boris"));
        const QModelIndex order = cellOf(model(), "sv1", 11);
        QCOMPARE(order.data().toString(), QStringLiteral("order of sv1"));
        QCOMPARE(order.data(Qt::UserRole + 3).toString(), QStringLiteral("https://shop.example/orders/sv1"));
    }

    void changesMoveRowsAndReachTheDetails()
    {
        VisitorDetailsView details(nullptr);
        // The details view is given the stored sv1 object, taken with the second argument false.
        details.setVisitor(Core::visitors()->visitorById(QStringLiteral("sv1"), false));
        // Shown, as the operator has it: a hidden page has no table yet.
        details.show();
        QVERIFY(QTest::qWaitForWindowExposed(&details));
        const QAbstractItemModel* table = details.findChild<QTableView*>(QStringLiteral("list"))->model();
        // Row 11, column 1 of the details table holds the chat state.
        QCOMPARE(table->index(11, 1).data().toString(), QStringLiteral("browse"));

        // The service reports sv1 chatting now and sv2 gone.
        ServiceScenario* service = &standIn->scenario();
        // sv1's record is replaced so it chats with this operator and has visits 3. sv2 is marked
        // offline. Both revisions move to 4 so the next poll carries the change.
        service->visitors[0] = visitor("sv1", "chat", login);
        service->visitors[0].elements.append(qMakePair(QStringLiteral("visits"), QStringLiteral("3")));
        service->visitors[0].revision = 4;
        service->visitors[1].online = false;
        service->revision = 4;

        // With sv2 gone and sv1 moved, Chat holds only sv1 and the Browsing header drops to 0.
        QTRY_COMPARE_WITH_TIMEOUT(idsUnder(model(), Chat), QStringList{"sv1"}, timeout);
        QCOMPARE(idsUnder(model(), Browsing), QStringList());
        QCOMPARE(idsUnder(model(), Busy), QStringList{"sv3"});
        QCOMPARE(model()->index(Chat, 0).data().toString(), QStringLiteral("Chat - 1"));
        QCOMPARE(model()->index(Browsing, 0).data().toString(), QStringLiteral("Browsing - 0"));
        QCOMPARE(cellOf(model(), "sv1", 2).data().toString(), QStringLiteral("3"));
        // The table model taken before the change shows the new state in row 11, the visit count
        // in row 1 and the holder in row 13, so the open view follows the stored visitor.
        QCOMPARE(table->index(11, 1).data().toString(), QStringLiteral("chat"));
        QCOMPARE(table->index(1, 1).data().toString(), QStringLiteral("3"));
        QCOMPARE(table->index(13, 1).data().toString(), login);
    }

    void addressInCapitalsIsTheSameVisitor()
    {
        // sv1 writes, and the message carries the service's record of sv1 under its address
        // in capitals.
        ServiceScenario* service = &standIn->scenario();
        ServiceScenario::Visitor record = visitor("sv1", "chat", login);
        // Element 0 is the jid. Only it is put in capitals, and customName "Sam" is added to show
        // where the record lands.
        record.elements[0].second = QStringLiteral("SV1@VISITOR.") + standIn->domain().toUpper();
        record.elements.append(qMakePair(QStringLiteral("customName"), QStringLiteral("Sam")));
        // The online count is taken first, to show afterwards that no second visitor was added.
        const int online = Core::visitors()->onlineCount();
        // The message comes from sv1's lower-case address with a "/web" resource and carries the
        // time and the capitalised record as visitor XML.
        QVERIFY(
            service->sendMessage(QStringLiteral("sv1@visitor.") + standIn->domain() + QStringLiteral("/web"),
                                 QStringLiteral("hello"), {{QStringLiteral("time"), service->serverTime()}},
                                 ServiceScenario::visitorXml(record)));

        // One visitor, one row: the record went into sv1's.
        QTRY_COMPARE_WITH_TIMEOUT(cellOf(model(), "sv1", 0).data().toString(), QStringLiteral("Sam"),
                                  timeout);
        QCOMPARE(idsUnder(model(), Chat), QStringList{"sv1"});
        QCOMPARE(model()->index(Chat, 0).data().toString(), QStringLiteral("Chat - 1"));
        QCOMPARE(Core::visitors()->onlineCount(), online);
        // No separate entry exists under the capitalised id.
        QVERIFY(!Core::visitors()->visitorById(QStringLiteral("SV1"), false));
    }
};

// QTEST_MAIN is used rather than the GUI-less form because the test builds widgets.
QTEST_MAIN(TestVisitorSession)
#include "tst_visitorsession.moc"
