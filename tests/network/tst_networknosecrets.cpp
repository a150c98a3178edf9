// The network service on a machine without a secret service: the sign-in works, the
// password is not saved, a warning goes to the debug stream and the file log, and the
// password is written nowhere in the clear.

#include "Base/Endpoints.h"
#include "Base/WorkerThread.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/TestFiles.h"
#include "tools/standin/StandInServer.h"

#include <QDirIterator>
#include <QtTest>

#include <memory>

using namespace NetworkTest;

namespace {
const QString login = QStringLiteral("nosecrets-op");
const QString password = QStringLiteral("Pw-nosec-h3Tq~e");
} // namespace

class TestNetworkNoSecrets : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { DebugCapture::install(); }
    void passwordNotSavedAndNeverInTheClear();
    void cleanupTestCase() { WorkerThread::joinAll(); }
};

void TestNetworkNoSecrets::passwordNotSavedAndNeverInTheClear()
{
    StandInServer standIn;
    standIn.scenario().addOperator(login, password, QStringLiteral("No Secrets"));
    QVERIFY(standIn.listen(QHostAddress::LocalHost, freeLoopbackPort()));

    Network* network = makeNetwork();
    QVERIFY(network->isInitialized());
    signIn(network, login, password, QStringLiteral("127.0.0.1"), standIn.port());
    QTRY_COMPARE_WITH_TIMEOUT(network->state(), Network::Online, 20000);

    QTRY_VERIFY_WITH_TIMEOUT(DebugCapture::contains(QStringLiteral("The password was not saved")), 30000);
    QTRY_VERIFY(TestFiles::fileLog().contains("The password was not saved"));
    QCOMPARE(savedPassword(network, login), QString());
    deleteNetwork(network);

    QTRY_VERIFY(TestFiles::fileLog().contains("<auth"));
    for (const QString& dir : {QDir::homePath(), QDir::currentPath()})
        QVERIFY2(TestFiles::filesHolding(dir, password.toUtf8()).isEmpty(),
                 qPrintable(TestFiles::filesHolding(dir, password.toUtf8()).join(", ")));
    for (const auto& entry : DebugCapture::entries())
        QVERIFY2(!entry.text.contains(password), qPrintable(entry.text));
}

int main(int argc, char** argv)
{
    // No session bus, so no secret service, for everything in this process.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/vantorell-no-bus");
    QCoreApplication app(argc, argv);
    TestNetworkNoSecrets test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_networknosecrets.moc"
