#include "Base/CaughtException.h"
#include "Base/Settings.h"
#include "Business/ConnectionHelper.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"
#include "support/DebugCapture.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QTranslator>
#include <QtTest>

#include <stdexcept>

namespace {
QString builtLanguages()
{
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/../Languages"));
}

// Runs fn inside the application's event loop, as the entry point runs it; a loop that fn
// did not end ends by itself a second later with 42. Returns the code the loop ended with.
int loopCodeAround(const std::function<void()>& fn)
{
    QObject context; // takes the pending timers with it when this returns
    QTimer::singleShot(0, &context, [fn, &context] {
        fn();
        QTimer::singleShot(1000, &context, [] { QCoreApplication::exit(42); });
    });
    return QCoreApplication::exec();
}

// The hub's translators that are installed in the application, in the order the hub made
// them (the hub owns every translator it made, also those it removed again). The application
// tells whether a translator is installed only by removing it: each is put back at once, in
// the same order.
QVector<QTranslator*> installedTranslators()
{
    QVector<QTranslator*> installed;
    const auto made = Core::ui()->findChildren<QTranslator*>(QString(), Qt::FindDirectChildrenOnly);
    for (QTranslator* t : made) {
        if (QCoreApplication::removeTranslator(t))
            installed.append(t);
    }
    for (QTranslator* t : qAsConst(installed))
        QCoreApplication::installTranslator(t);
    return installed;
}

// The watchdog's tick chains under way: each waits on a single-shot timer of the watchdog's
// period on the watchdog's thread. Counted there, once that thread has drained its queue.
int tickChains()
{
    int chains = 0;
    QMetaObject::invokeMethod(
        Core::reconnector(),
        [&chains] {
            QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
            for (QObject* timer : dispatcher->children()) {
                for (const QAbstractEventDispatcher::TimerInfo& info : dispatcher->registeredTimers(timer))
                    chains += info.interval == ConnectionHelper::periodMs;
            }
        },
        Qt::BlockingQueuedConnection);
    return chains;
}
} // namespace

class TestCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void initializeLogsAndInstallsDefaultLanguage();
    void singletonsAreBuiltOnceAndKept();
    void servicesRunOnTheirOwnThreads();
    void watchdogStartsItsTickChainOnce();
    void languageDirectoryOrder_data();
    void languageDirectoryOrder();
    void installLeavesExactlyTwoTranslators();
    void setLanguageToCurrentDoesNothing();
    void setLanguageWithoutRestart();
    void setLanguageWithRestartEndsLoopWithOne();
    void restartAndExitCodes();
    void randStaysInRange_data();
    void randStaysInRange();
    void caughtExceptionsAreNamed_data();
    void caughtExceptionsAreNamed();
    void cleanupTestCase();
};

void TestCore::initTestCase()
{
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    QVERIFY(!Settings::language.isSet());
    QVERIFY2(QDir(builtLanguages()).exists(), qPrintable(builtLanguages()));
    DebugCapture::install();
    Core::initialize();
}

void TestCore::initializeLogsAndInstallsDefaultLanguage()
{
    // The interface thread's lines only: the network thread writes its own meanwhile.
    QStringList debugLines;
    for (const DebugCapture::Entry& entry : DebugCapture::entries())
        if (entry.type == QtDebugMsg && entry.thread == QThread::currentThread())
            debugLines << entry.text;
    const int init = debugLines.indexOf(QStringLiteral("initialize core"));
    QVERIFY(init >= 0);
    const int install = debugLines.indexOf(QStringLiteral("install language"));
    QVERIFY(install > init);
    QCOMPARE(debugLines.value(install + 1), QStringLiteral("install language \"ru\""));

    QCOMPARE(Core::ui()->language(), QStringLiteral("ru"));
    const QVector<QTranslator*> translators = installedTranslators();
    QCOMPARE(translators.size(), 2);
    QCOMPARE(QFileInfo(translators.at(1)->filePath()).absoluteFilePath(),
             builtLanguages() + QStringLiteral("/Vantorell_ru.qm"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Connected"), QStringLiteral("Подключено"));
    QVERIFY(QMetaType::type("QVector<Visitor*>") != QMetaType::UnknownType);
}

void TestCore::singletonsAreBuiltOnceAndKept()
{
    Network* network = Core::network();
    UIHelper* ui = Core::ui();
    ConnectionHelper* reconnector = Core::reconnector();
    Core* core = Core::core();
    QVERIFY(network && ui && reconnector && core);

    Core::initialize(); // builds nothing that exists already
    QCOMPARE(Core::network(), network);
    QCOMPARE(Core::ui(), ui);
    QCOMPARE(Core::reconnector(), reconnector);
    QCOMPARE(Core::core(), core);

    // Concurrent first use from another thread sees the same objects.
    Network* fromThread = nullptr;
    UIHelper* uiFromThread = nullptr;
    QThread* t = QThread::create([&] {
        fromThread = Core::network();
        uiFromThread = Core::ui();
    });
    t->start();
    QVERIFY(t->wait(10000));
    delete t;
    QCOMPARE(fromThread, network);
    QCOMPARE(uiFromThread, ui);
}

void TestCore::servicesRunOnTheirOwnThreads()
{
    QThread* main = QThread::currentThread();
    QCOMPARE(Core::ui()->thread(), main);
    QVERIFY(Core::network()->thread() != main);
    QVERIFY(Core::reconnector()->thread() != main);
    QVERIFY(Core::reconnector()->thread() != Core::network()->thread());
    QVERIFY(Core::network()->thread()->isRunning());
    QVERIFY(Core::reconnector()->thread()->isRunning());
    QTRY_VERIFY_WITH_TIMEOUT(Core::network()->isInitialized(), 10000);
}

void TestCore::watchdogStartsItsTickChainOnce()
{
    // Whichever of the two triggers comes first starts it; the other adds no second chain.
    QTRY_COMPARE_WITH_TIMEOUT(tickChains(), 1, 10000);
    // Both triggers have had every chance to run once the watchdog thread has drained its queue.
    bool drained = false;
    QMetaObject::invokeMethod(
        Core::reconnector(), [&drained] { drained = true; }, Qt::BlockingQueuedConnection);
    QVERIFY(drained);
    QCOMPARE(tickChains(), 1);
}

void TestCore::languageDirectoryOrder_data()
{
    QTest::addColumn<bool>("inWorkingDirectory");
    QTest::newRow("beside the application") << false;
    QTest::newRow("working directory first") << true;
}

void TestCore::languageDirectoryOrder()
{
    QFETCH(bool, inWorkingDirectory);
    QDir("Languages").removeRecursively();
    if (inWorkingDirectory) {
        // The working directory's copy says the English texts under the Russian name, so a
        // translation shows which folder was used.
        QVERIFY(QDir().mkdir(QStringLiteral("Languages")));
        QVERIFY(QFile::copy(builtLanguages() + QStringLiteral("/Vantorell_en.qm"),
                            QStringLiteral("Languages/Vantorell_ru.qm")));
        QVERIFY(QFile::copy(builtLanguages() + QStringLiteral("/Vantorell_en.qm"),
                            QStringLiteral("Languages/qt_ru.qm")));
    }
    DebugCapture::clear();
    Core::ui()->installLanguage();
    const QString loaded = QFileInfo(installedTranslators().at(1)->filePath()).absoluteFilePath();
    const QStringList missing = DebugCapture::lines().filter(QStringLiteral("does not exists"));
    if (inWorkingDirectory) {
        QVERIFY2(missing.isEmpty(), qPrintable(missing.join('\n')));
        QCOMPARE(loaded, QDir::current().absoluteFilePath(QStringLiteral("Languages/Vantorell_ru.qm")));
        // The toolkit's own texts come first, under "qt_" and the code.
        QCOMPARE(QFileInfo(installedTranslators().at(0)->filePath()).absoluteFilePath(),
                 QDir::current().absoluteFilePath(QStringLiteral("Languages/qt_ru.qm")));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Connected"), QStringLiteral("Connected"));
    } else {
        QCOMPARE(missing, QStringList{QStringLiteral("does not exists \"./Languages\"")});
        QCOMPARE(loaded, builtLanguages() + QStringLiteral("/Vantorell_ru.qm"));
        QCOMPARE(QCoreApplication::translate("MainWindow", "Connected"), QStringLiteral("Подключено"));
    }
    QDir("Languages").removeRecursively();
    Core::ui()->installLanguage();
}

void TestCore::installLeavesExactlyTwoTranslators()
{
    const QVector<QTranslator*> first = installedTranslators();
    Core::ui()->installLanguage();
    Core::ui()->installLanguage();
    const QVector<QTranslator*> now = installedTranslators();
    QCOMPARE(now.size(), 2);
    for (QTranslator* old : first) {
        QVERIFY(!now.contains(old));
        QVERIFY(!QCoreApplication::removeTranslator(old)); // no longer installed
    }
    // The current two are installed: removing succeeds, so put them back in order.
    for (QTranslator* t : now)
        QVERIFY(QCoreApplication::removeTranslator(t));
    for (QTranslator* t : now)
        QCoreApplication::installTranslator(t);
    QCOMPARE(QCoreApplication::translate("DiagnosticsWindow", "General"), QStringLiteral("Общее"));
}

void TestCore::setLanguageToCurrentDoesNothing()
{
    QCOMPARE(Core::ui()->language(), QStringLiteral("ru"));
    QSignalSpy changed(Core::ui(), &UIHelper::languageChanged);
    QSignalSpy restarting(Core::ui(), &UIHelper::restrating);
    const QVector<QTranslator*> before = installedTranslators();
    QCOMPARE(loopCodeAround([] { Core::ui()->setLanguage(QStringLiteral("ru"), true); }), 42);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(restarting.count(), 0);
    QVERIFY(!Settings::language.isSet());
    QCOMPARE(installedTranslators(), before);
}

void TestCore::setLanguageWithoutRestart()
{
    QSignalSpy changed(Core::ui(), &UIHelper::languageChanged);
    QSignalSpy restarting(Core::ui(), &UIHelper::restrating);
    QCOMPARE(loopCodeAround([] { Core::ui()->setLanguage(QStringLiteral("en"), false); }), 42);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(restarting.count(), 0);
    QCOMPARE(Core::ui()->language(), QStringLiteral("en"));
    QCOMPARE(Settings::language.value(), QStringLiteral("en"));
    QCOMPARE(installedTranslators().size(), 2);
    QCOMPARE(QCoreApplication::translate("MainWindow", "Connected"), QStringLiteral("Connected"));
}

void TestCore::setLanguageWithRestartEndsLoopWithOne()
{
    QSignalSpy changed(Core::ui(), &UIHelper::languageChanged);
    QSignalSpy restarting(Core::ui(), &UIHelper::restrating);
    QCOMPARE(loopCodeAround([] { Core::ui()->setLanguage(QStringLiteral("ru")); }), 1);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(restarting.count(), 1);
    QCOMPARE(Settings::language.value(), QStringLiteral("ru"));
    QCOMPARE(QCoreApplication::translate("MainWindow", "Connected"), QStringLiteral("Подключено"));
}

void TestCore::restartAndExitCodes()
{
    QSignalSpy restarting(Core::ui(), &UIHelper::restrating);
    QCOMPARE(loopCodeAround([] { Core::ui()->restart(); }), 1);
    QCOMPARE(restarting.count(), 1);
    QCOMPARE(loopCodeAround([] { Core::ui()->exit(); }), 0);
    QCOMPARE(restarting.count(), 1);
}

void TestCore::randStaysInRange_data()
{
    QTest::addColumn<int>("high");
    QTest::addColumn<int>("low");
    QTest::newRow("retry delays") << 60000 << 30000;
    QTest::newRow("single value") << 5 << 5;
    QTest::newRow("two values") << 1 << 0;
    QTest::newRow("bounds given the other way round") << 0 << 1;
}

void TestCore::randStaysInRange()
{
    QFETCH(int, high);
    QFETCH(int, low);
    const int lo = qMin(high, low), hi = qMax(high, low);
    QSet<int> seen;
    for (int i = 0; i < 2000; ++i) {
        const int r = Core::rand(high, low);
        QVERIFY2(r >= lo && r <= hi, qPrintable(QString::number(r)));
        seen.insert(r);
    }
    if (hi - lo < 2)
        QCOMPARE(seen.size(), hi - lo + 1); // every value of a small range comes up
}

void TestCore::caughtExceptionsAreNamed_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("text");
    QTest::newRow("standard exception") << 0 << QStringLiteral("disk full");
    QTest::newRow("thrown C string") << 1 << QStringLiteral("bad record");
    QTest::newRow("thrown QString") << 2 << QStringLiteral("no such field");
    QTest::newRow("anything else") << 3 << QStringLiteral("unknown exception");
}

// What a catch-all block logs says what was thrown, not just that something was.
void TestCore::caughtExceptionsAreNamed()
{
    QFETCH(int, kind);
    QFETCH(QString, text);
    QString caught;
    try {
        switch (kind) {
        case 0:
            throw std::runtime_error("disk full");
        case 1:
            throw "bad record";
        case 2:
            throw QStringLiteral("no such field");
        default:
            throw 42;
        }
    } catch (...) {
        caught = caughtExceptionText();
    }
    QCOMPARE(caught, text);
}

void TestCore::cleanupTestCase()
{
    QThread* networkThread = Core::network()->thread();
    QThread* watchdogThread = Core::reconnector()->thread();
    Core::stopWorkers();
    QVERIFY(networkThread->isFinished());
    QVERIFY(watchdogThread->isFinished());
}

QTEST_MAIN(TestCore)
#include "tst_core.moc"
