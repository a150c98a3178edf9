// The in-memory log under load: the bounds of its entries and of their count (the oldest go
// first), while the file log and an open diagnostics window still get every line.

#include "Base/Diagnostics.h"
#include "Business/Core.h"
#include "Business/Log.h"
#include "Desktop/Diagnostics/DiagnosticsWindow.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QDir>
#include <QListView>
#include <QPointer>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QTableView>
#include <QThread>
#include <QtTest>

#include <stdexcept>

namespace {
QStandardItemModel* modelOf(DiagnosticsWindow* window, const char* name)
{
    auto* view = window->findChild<QAbstractItemView*>(QLatin1String(name));
    return view ? qobject_cast<QStandardItemModel*>(view->model()) : nullptr;
}

qint64 charactersHeld()
{
    qint64 n = 0;
    for (const LogItem* item : qAsConst(*Log::items()))
        n += item->text.size();
    return n;
}
} // namespace

class TestLog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(Business);
        ConsoleSession::prepareApplication();
        Core::initialize();
    }
    void cleanupTestCase() { Core::stopWorkers(); }

    // The workers log too (a caught exception on the updater's thread): their entries join the
    // interface thread's list there, in order, and never touch it from their own thread.
    void entriesFromAWorkerThread()
    {
        QSignalSpy added(Log::instance(), &Log::added);
        int elsewhere = 0;
        const QMetaObject::Connection watch = connect(
            Log::instance(), &Log::added, this,
            [&elsewhere] { elsewhere += QThread::currentThread() != qApp->thread(); }, Qt::DirectConnection);
        QThread worker;
        QObject* onWorker = new QObject;
        onWorker->moveToThread(&worker);
        connect(&worker, &QThread::finished, onWorker, &QObject::deleteLater);
        worker.start();
        QMetaObject::invokeMethod(onWorker, [] {
            for (int i = 0; i < 100; ++i)
                Log::error(QStringLiteral("worker entry %1").arg(i));
            try {
                throw std::runtime_error("no route");
            } catch (...) {
                Log::caught(QStringLiteral("The worker failed"), QStringLiteral("at here:1"));
            }
        });
        QTRY_COMPARE(added.count(), 101);
        worker.quit();
        worker.wait();
        disconnect(watch);
        QCOMPARE(elsewhere, 0);
        const QVector<LogItem*>& items = *Log::items();
        QCOMPARE(items.last()->text, QStringLiteral("The worker failed: no route at here:1"));
        QCOMPARE(items.last()->type, int(LogItem::Error));
        for (int i = 0; i < 100; ++i)
            QCOMPARE(items.at(items.size() - 101 + i)->text, QStringLiteral("worker entry %1").arg(i));
    }

    void bounded_data()
    {
        QTest::addColumn<int>("kind"); // LogItem type
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("length");

        // As the report had it: 1,000 messages of 100 KB each.
        QTest::newRow("large info entries") << int(LogItem::Info) << 1000 << 100 * 1024;
        QTest::newRow("large xmpp lines") << int(LogItem::Xmpp) << 1000 << 100 * 1024;
        QTest::newRow("many small warnings") << int(LogItem::Warning) << Log::maxEntries + 500 << 40;
        QTest::newRow("entries just over the total")
            << int(LogItem::Error) << int(Log::maxCharacters / Diagnostics::maxEntryLength) + 20
            << Diagnostics::maxEntryLength;
    }
    void bounded()
    {
        QFETCH(int, kind);
        QFETCH(int, count);
        QFETCH(int, length);

        QPointer<DiagnosticsWindow> window = new DiagnosticsWindow(nullptr);
        QStandardItemModel* shown = modelOf(window, kind == LogItem::Xmpp ? "listXmpp" : "list");
        QVERIFY(shown);
        const int shownBefore = shown->rowCount();
        QSignalSpy added(Log::instance(), &Log::added);

        static int round = 0;
        ++round;
        const auto textOf = [&](int i) {
            const QString head = QStringLiteral("r%1 entry %2 ").arg(round).arg(i);
            return head + QString(qMax(0, length - head.size()), QLatin1Char('x'));
        };
        for (int i = 0; i < count; ++i) {
            const QString text = textOf(i);
            switch (kind) {
            case LogItem::Xmpp:
                Log::xmpp(text, true, false, true, false);
                break;
            case LogItem::Warning:
                Log::warning(text);
                break;
            case LogItem::Error:
                Log::error(text);
                break;
            default:
                Log::info(text);
            }
        }

        // Every line was handed on, and the open window shows every one.
        QCOMPARE(added.count(), count);
        QCOMPARE(shown->rowCount() - shownBefore, count);

        // The log itself holds within its bounds, the newest entries, in order.
        const QVector<LogItem*>& items = *Log::items();
        QVERIFY(items.size() <= Log::maxEntries);
        QVERIFY2(charactersHeld() <= Log::maxCharacters, qPrintable(QString::number(charactersHeld())));
        // No entry longer than the file log lets one be.
        const int longest =
            Diagnostics::shortened(QString(4 * Diagnostics::maxEntryLength, QLatin1Char('y'))).size();
        for (const LogItem* item : items)
            QVERIFY(item->text.size() <= longest);
        const LogItem* newest = items.last();
        QCOMPARE(newest->type, kind);
        QCOMPARE(newest->text, Diagnostics::shortened(textOf(count - 1)));
        const QString oldestKept = items.first()->text;
        QVERIFY(!oldestKept.startsWith(QStringLiteral("r%1 entry 0 ").arg(round)));
        // What stays is the end of the sequence, without gaps.
        const int kept = items.size();
        for (int k = 0; k < qMin(kept, 50); ++k)
            QCOMPARE(items.at(kept - 1 - k)->text, Diagnostics::shortened(textOf(count - 1 - k)));

        // A window opened now is back-filled from what the log holds.
        QPointer<DiagnosticsWindow> later = new DiagnosticsWindow(nullptr);
        QCOMPARE(modelOf(later, "list")->rowCount() + modelOf(later, "listXmpp")->rowCount(), kept);
        delete later;
        delete window;

        // The file log got every general entry whole (shortened only as the file log shortens).
        if (kind != LogItem::Xmpp) {
            const QByteArray first = textOf(0).left(40).toUtf8();
            const QByteArray last = textOf(count - 1).left(40).toUtf8();
            QVERIFY(TestFiles::fileLogHolding(last, 60000).contains(last));
            // Large entries have filled more than one file by now.
            bool found = false;
            for (const QString& name : QDir().entryList({QStringLiteral("vantorell*.log")}, QDir::Files))
                found = found || TestFiles::read(name).contains(first);
            QVERIFY(found);
        }
    }
};

QTEST_MAIN(TestLog)
#include "tst_log.moc"
