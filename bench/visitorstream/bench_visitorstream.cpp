// The visitor-list path, socket to the visitor store, against the floors of the same reply
// bytes. Every row runs in a process of its own (so that its peak memory is its own). The
// floors run three times (the median counts); the real path polls four times: the first poll
// fills the empty store, the later ones (the median counts) merge into the full store. The
// memory is taken during the first run: the peak of the bytes held from malloc above what was
// held just before (counted at every allocation), and the growth of the resident set (sampled
// every half millisecond), which misses what reuses memory that the sign-in and the stand-in
// freed before.
//
//   bench_visitorstream [records...]          (default: 100 1000 10000 50000)
//   BENCH_MERGE_TIME=1 ...                     also prints the store's merge of every poll
//
// Rows:
//   dom                    (a) QDomDocument::setContent of the reply
//   stream-reader-structs  (b) QXmlStreamReader into plain structs
//   stream-reader          (c) QXmlStreamReader into Visitor objects handed to the main thread
//   iq-path                the DOM, QXmppIq::parse, the records from the IQ, handed over
//   dom-walk               the DOM, the records in one walk over it, handed over
//   reply <piece>          the real client: stand-in, proxy writing <piece> bytes at a time
//                          (each read by the client before the next goes), the network
//                          service's stream, extensions and signal, and the visitor store's
//                          merge on the main thread
//
// Every figure is one line with its floor from the same run, for instance
//   reply 10000 at 64 KiB: 210.0 ms, 1.4x streamreader, 21.0 us/record, ...
//   later polls 10000 at 64 KiB: 205.0 ms, 1.4x streamreader, 20.5 us/record, 0.98x first poll (21.0
//   us/record)

#include "Base/WorkerThread.h"
#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "HeapCounter.h"
#include "Network/Network.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "bench/support/BenchSupport.h"
#include "support/ChunkingProxy.h"
#include "support/FreePort.h"
#include "support/ProcessMemory.h"
#include "support/TestFiles.h"
#include "support/VisitorListSample.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QXmlStreamReader>
#include <QXmppElement.h>
#include <QXmppIq.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <malloc.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#if __has_include("Network/Xmpp/VisitorListExtension.h")
#define HAVE_DOM_WALK 1
#endif

namespace {

using Clock = std::chrono::steady_clock;

// The highest resident set while it runs.
class PeakSampler
{
public:
    PeakSampler() : base(residentKilobytes()), peak(base), heapBase(HeapCounter::live())
    {
        HeapCounter::resetPeak();
        worker = std::thread([this] {
            while (!stop) {
                const long now = residentKilobytes();
                if (now > peak)
                    peak = now;
                std::this_thread::sleep_for(std::chrono::microseconds(500));
            }
        });
    }
    long grownKib()
    {
        stop = true;
        worker.join();
        return std::max(0L, long(peak) - base);
    }
    // Call after grownKib().
    long heapGrownKib() const { return long(std::max(0LL, HeapCounter::peak() - heapBase) / 1024); }

private:
    long base;
    std::atomic<long> peak;
    std::atomic<bool> stop{false};
    std::thread worker;
    long long heapBase;
};

struct PlainVisitor
{
    QString fields[25];
    QHash<QString, QString> customFields;
};

const QStringList& fieldNames()
{
    static const QStringList names = {"browserName",
                                      "browserType",
                                      "browserVersion",
                                      "chatState",
                                      "city_en",
                                      "city_ru",
                                      "companyId",
                                      "country_en",
                                      "country_ru",
                                      "country_code",
                                      "currentOperator",
                                      "currentPageTitle",
                                      "currentUrl",
                                      "customName",
                                      "inviteState",
                                      "ip",
                                      "jid",
                                      "operatorDisplayName",
                                      "org",
                                      "os",
                                      "referrer",
                                      "timeOnSite",
                                      "trigger",
                                      "viewedPages",
                                      "visits"};
    return names;
}

const QHash<QString, int>& fieldIndex()
{
    static const QHash<QString, int> index = [] {
        QHash<QString, int> h;
        for (int i = 0; i < fieldNames().size(); ++i)
            h.insert(fieldNames().at(i), i);
        return h;
    }();
    return index;
}

// One pass of QXmlStreamReader over the reply; each record's fields go to fill().
template <typename Fill> int streamRead(const QByteArray& xml, Fill fill)
{
    QXmlStreamReader reader(xml);
    int count = 0;
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("visitor"))
            continue;
        QString values[25];
        QHash<QString, QString> keys;
        while (reader.readNextStartElement()) {
            if (reader.name() == QLatin1String("keys")) {
                while (reader.readNextStartElement()) {
                    QString name, value;
                    while (reader.readNextStartElement()) {
                        if (reader.name() == QLatin1String("name"))
                            name = reader.readElementText();
                        else if (reader.name() == QLatin1String("value"))
                            value = reader.readElementText();
                        else
                            reader.skipCurrentElement();
                    }
                    keys.insert(name, value);
                }
                continue;
            }
            const auto found = fieldIndex().constFind(reader.name().toString());
            const int field = found == fieldIndex().cend() ? -1 : *found;
            if (field >= 0)
                values[field] = reader.readElementText();
            else
                reader.skipCurrentElement();
        }
        fill(values, keys);
        ++count;
    }
    return count;
}

// Work on a thread of its own, as the network service's, with the records handed to main.
class Worker : public QObject
{
    Q_OBJECT
public:
    QString kind;
    QThread* target = nullptr;

public slots:
    void run(const QByteArray& xml)
    {
        QVector<Visitor*> visitors;
        if (kind == QLatin1String("stream-reader")) {
            streamRead(xml, [&](const QString(&values)[25], const QHash<QString, QString>& keys) {
                auto* v = new Visitor;
                v->browserName = values[0];
                v->browserType = values[1];
                v->browserVersion = values[2];
                v->state = values[3].trimmed();
                v->cityEn = values[4];
                v->city = values[5];
                v->companyId = values[6];
                v->countryEn = values[7];
                v->country = values[8];
                v->countryCode = values[9].toLower();
                v->currentOperator = values[10].toLower();
                v->currentPageTitle = values[11];
                v->currentUrl = values[12];
                v->customName = values[13];
                v->inviteState = values[14];
                v->ip = values[15];
                v->jid = values[16];
                v->operatorDisplayName = values[17];
                v->organization = values[18];
                v->os = values[19].trimmed().toLower();
                v->referrer = values[20];
                v->timeOnSite = QTime(0, 0).addSecs(values[21].toInt());
                v->trigger = values[22];
                v->viewedPages = values[23];
                v->visits = values[24];
                v->id = v->jid.section(QLatin1Char('@'), 0, 0);
                v->customFields = keys;
                visitors.append(v);
            });
        } else {
            QDomDocument document;
            document.setContent(xml, true);
            if (kind == QLatin1String("iq-path")) {
                QXmppIq iq;
                iq.parse(document.documentElement());
                visitors = VisitorRecords::readDifference(iq.extensions().first()).visitors;
            }
#ifdef HAVE_DOM_WALK
            else {
                visitors =
                    VisitorRecords::readDifference(document.documentElement().firstChildElement()).visitors;
            }
#endif
        }
        for (Visitor* v : visitors)
            v->moveToThread(target);
        emit done(visitors);
    }

signals:
    void done(QVector<Visitor*> visitors);
};

// Finds this process's end of the proxy's client connection (the client's socket).
int clientDescriptor(quint16 clientPort, quint16 proxyPort)
{
    DIR* dir = opendir("/proc/self/fd");
    int found = -1;
    while (dir && found < 0) {
        dirent* entry = readdir(dir);
        if (!entry)
            break;
        const int fd = std::atoi(entry->d_name);
        sockaddr_in local{}, peer{};
        socklen_t size = sizeof(local);
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.sin_family != AF_INET)
            continue;
        size = sizeof(peer);
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
            continue;
        if (ntohs(local.sin_port) == clientPort && ntohs(peer.sin_port) == proxyPort)
            found = fd;
    }
    if (dir)
        closedir(dir);
    return found;
}

struct Result
{
    double nsPerRecord = -1; // the first poll's, or the median of the floor's runs
    long peakKib = -1;
    long heapKib = -1;
    double laterNsPerRecord = -1; // the median of the later polls into the full store
};

double median(QVector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.at(v.size() / 2);
}

Result runInProcess(const QString& kind, int records)
{
    const QByteArray xml = VisitorListSample::reply(records, "qxmpp19");
    QVector<double> times;
    long peak = -1, heap = -1;
    QThread thread;
    thread.start();
    Worker worker;
    worker.kind = kind;
    worker.target = QThread::currentThread();
    worker.moveToThread(&thread);
    for (int run = 0; run < 3; ++run) {
        PeakSampler sampler;
        const auto start = Clock::now();
        int count = 0;
        if (kind == QLatin1String("dom")) {
            QDomDocument document;
            document.setContent(xml, true);
            count = records;
            times << std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        } else if (kind == QLatin1String("stream-reader-structs")) {
            QVector<PlainVisitor> plain;
            count = streamRead(xml, [&](const QString(&values)[25], const QHash<QString, QString>& keys) {
                PlainVisitor v;
                std::copy(std::begin(values), std::end(values), std::begin(v.fields));
                v.customFields = keys;
                plain.append(std::move(v));
            });
            times << std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        } else {
            QEventLoop loop;
            QVector<Visitor*> received;
            auto connection = QObject::connect(&worker, &Worker::done, &loop, [&](QVector<Visitor*> v) {
                received = v;
                loop.quit();
            });
            QMetaObject::invokeMethod(&worker, "run", Qt::QueuedConnection, Q_ARG(QByteArray, xml));
            loop.exec();
            times << std::chrono::duration<double, std::nano>(Clock::now() - start).count();
            QObject::disconnect(connection);
            count = received.size();
            qDeleteAll(received);
        }
        const long grown = sampler.grownKib();
        if (run == 0) {
            peak = grown;
            heap = sampler.heapGrownKib();
        }
        if (count != records) {
            std::fprintf(stderr, "%s: expected %d records, got %d\n", qPrintable(kind), records, count);
            return {};
        }
    }
    thread.quit();
    thread.wait();
    return {median(times) / records, peak, heap};
}

Result runStream(int piece, int records)
{
    QTemporaryDir home;
    TestFiles::useHome(home.path());
    qputenv("VANTORELL_CHAT_DOMAIN", "chat.test");
    QDir::setCurrent(home.path());
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");

    StandInServer standIn;
    standIn.scenario().addOperator(QStringLiteral("anna"), QStringLiteral("secret"), QStringLiteral("Anna"));
    standIn.scenario().rawReplies.insert(QStringLiteral("consultant:visitorlistdiff"),
                                         QString::fromUtf8(VisitorListSample::content(records)));
    QStringList queries;
    QObject::connect(&standIn, &StandInServer::queryReceived,
                     [&queries](const QString& xmlns, const QString&) { queries << xmlns; });
    const quint16 standInPort = freeLoopbackPort();
    if (!standIn.listen(QHostAddress::LocalHost, standInPort))
        return {};

    // The proxy on a thread of its own: its wait between pieces must not stop the stand-in.
    QThread proxyThread;
    proxyThread.start();
    auto* proxy = new ChunkingProxy;
    proxy->moveToThread(&proxyThread);
    std::atomic<int> clientFd{-1};
    bool listening = false;
    QMetaObject::invokeMethod(
        proxy,
        [&] {
            HeapCounter::ignoreThisThread();
            listening = proxy->listen(standInPort);
            proxy->setPieceSize(piece);
            // The next piece only once the client has read this one: each read is one piece.
            proxy->setPieceWait([&clientFd] {
                int waiting = 0;
                while (clientFd >= 0 && ioctl(clientFd, FIONREAD, &waiting) == 0 && waiting > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(10));
            });
        },
        Qt::BlockingQueuedConnection);
    if (!listening)
        return {};

    auto* network = new Network;
    network->setUiThread(QThread::currentThread());
    // The store as the console's: it owns what it is given.
    VisitorHelper* store = Core::visitors();
    int received = 0;
    Clock::time_point end;
    QObject::connect(network, &Network::visitorListReceived, qApp,
                     [&](qlonglong, QVector<Visitor*> visitors, QStringList ids, QStringList) {
                         const auto arrived = Clock::now();
                         store->NewVisitorsFromUpdater(ids, visitors);
                         end = Clock::now();
                         if (qEnvironmentVariableIsSet("BENCH_MERGE_TIME"))
                             std::fprintf(stderr, "merge %.1f ms\n",
                                          std::chrono::duration<double, std::milli>(end - arrived).count());
                         received = visitors.size();
                     });
    QElapsedTimer wait;
    wait.start();
    while (!network->isInitialized() && wait.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    quint16 proxyPort = 0;
    QMetaObject::invokeMethod(
        proxy, [&] { proxyPort = proxy->port(); }, Qt::BlockingQueuedConnection);
    network->editLoginFields([proxyPort](Network::LoginFields& fields) {
        fields.user = QStringLiteral("anna");
        fields.password = QStringLiteral("secret");
        fields.host = QStringLiteral("127.0.0.1");
        fields.port = proxyPort;
        fields.jid = QStringLiteral("anna@chat.test");
    });
    emit network->login();
    while ((!queries.contains(QStringLiteral("consultant:init")) || network->isConnecting()) &&
           wait.elapsed() < 40000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    quint16 clientPort = 0;
    QMetaObject::invokeMethod(
        proxy, [&] { clientPort = proxy->clientPort(); }, Qt::BlockingQueuedConnection);
    clientFd = clientDescriptor(clientPort, proxyPort);
    if (clientFd < 0) {
        std::fprintf(stderr, "no session\n");
        return {};
    }

    QVector<double> times;
    long peak = -1, heap = -1;
    const QByteArray replyEnd = "</visitors></query></iq>";
    for (int run = 0; run < 4; ++run) {
        QMetaObject::invokeMethod(
            proxy, [&] { proxy->hold(); }, Qt::BlockingQueuedConnection);
        emit network->sendVisitorListDiff(QStringLiteral("0"));
        bool held = false;
        while (!held) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            QMetaObject::invokeMethod(
                proxy, [&] { held = proxy->holds(replyEnd); }, Qt::BlockingQueuedConnection);
        }
        received = 0;
        // The stand-in built the reply on this thread (a tree and copies of the whole reply):
        // what it freed is put back in order now, not at the store's first allocations.
        malloc_trim(0);
        PeakSampler sampler;
        const auto start = Clock::now();
        QMetaObject::invokeMethod(
            proxy, [&] { proxy->release(); }, Qt::QueuedConnection);
        // Asleep until the records come, as the floors wait for theirs: a loop that polls would
        // take a core from the network thread.
        while (received == 0)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        times << std::chrono::duration<double, std::nano>(end - start).count();
        const long grown = sampler.grownKib();
        if (run == 0) {
            peak = grown;
            heap = sampler.heapGrownKib();
        }
        if (received != records || store->onlineCount() != records) {
            std::fprintf(stderr, "expected %d records, got %d (the store holds %d)\n", records, received,
                         store->onlineCount());
            return {};
        }
    }
    if (auto* thread = qobject_cast<WorkerThread*>(network->thread()))
        thread->join(); // releases the session on its thread
    delete network;
    QMetaObject::invokeMethod(
        proxy, [&] { delete proxy; }, Qt::BlockingQueuedConnection);
    proxyThread.quit();
    proxyThread.wait();
    Core::stopWorkers();
    return {times.first() / records, peak, heap, median(times.mid(1)) / records};
}

QString pieceName(int piece)
{
    return piece >= 1024 * 1024 ? QStringLiteral("%1 MiB").arg(piece / 1024 / 1024)
                                : QStringLiteral("%1 KiB").arg(piece / 1024);
}

// Runs one row in a child process; a row that takes too long is stopped.
Result child(const QStringList& args, int timeoutSeconds)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), QStringList{"--row"} + args);
    if (!process.waitForFinished(timeoutSeconds * 1000)) {
        process.kill();
        process.waitForFinished();
        return {-2, -1};
    }
    const QList<QByteArray> parts = process.readAllStandardOutput().trimmed().split(' ');
    if (parts.size() != 5 || parts.at(0) != "RESULT")
        return {};
    return {parts.at(1).toDouble(), parts.at(2).toLong(), parts.at(3).toLong(), parts.at(4).toDouble()};
}

} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, {});
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.value(0) == QLatin1String("--row")) {
        // The service's own debug lines (whole stanzas) would cost more than the path itself.
        qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
            if (type != QtDebugMsg && type != QtInfoMsg)
                std::fprintf(stderr, "%s\n", qPrintable(text.left(300)));
        });
        const QString kind = args.value(1);
        const int records = args.value(2).toInt();
        const Result r = kind == QLatin1String("stream") ? runStream(args.value(3).toInt(), records)
                                                         : runInProcess(kind, records);
        std::printf("RESULT %.1f %ld %ld %.1f\n", r.nsPerRecord, r.peakKib, r.heapKib, r.laterNsPerRecord);
        return r.nsPerRecord < 0 ? 1 : 0;
    }

    QList<int> sizes;
    for (const QString& a : args)
        sizes << a.toInt();
    if (sizes.isEmpty())
        sizes = {100, 1000, 10000, 50000};
    const int timeout = qEnvironmentVariableIntValue("BENCH_ROW_TIMEOUT") > 0
                            ? qEnvironmentVariableIntValue("BENCH_ROW_TIMEOUT")
                            : 300;

    for (int records : sizes) {
        const Result dom = child({"dom", QString::number(records)}, timeout);
        const Result reader = child({"stream-reader", QString::number(records)}, timeout);
        const auto failed = [&](const QString& name, const Result& r) {
            if (r.nsPerRecord == -2)
                std::printf("%s %d: stopped after %d s\n", qPrintable(name), records, timeout);
            else if (r.nsPerRecord < 0)
                std::printf("%s %d: failed\n", qPrintable(name), records);
            return r.nsPerRecord < 0;
        };
        const auto time = [records](double nsPerRecord) {
            return QStringLiteral("%1 ms, %2 us/record")
                .arg(nsPerRecord * records / 1e6, 0, 'f', 1)
                .arg(nsPerRecord / 1000, 0, 'f', 1);
        };
        const auto memory = [&](const Result& r) {
            return QStringLiteral("heap peak +%1 MiB (%2x streamreader), resident +%3 MiB")
                .arg(r.heapKib / 1024.0, 0, 'f', 1)
                .arg(reader.heapKib > 0 ? double(r.heapKib) / double(reader.heapKib) : 0.0, 0, 'f', 1)
                .arg(r.peakKib / 1024.0, 0, 'f', 1);
        };
        const auto floor = [&](const QString& name, const Result& r) {
            if (failed(name, r))
                return;
            std::printf("%s %d: %s, %.1fx dom, %.1fx streamreader, %s\n", qPrintable(name), records,
                        qPrintable(time(r.nsPerRecord)), r.nsPerRecord / dom.nsPerRecord,
                        r.nsPerRecord / reader.nsPerRecord, qPrintable(memory(r)));
            std::fflush(stdout);
        };
        floor(QStringLiteral("dom"), dom);
        floor(QStringLiteral("streamreader-structs"),
              child({"stream-reader-structs", QString::number(records)}, timeout));
        floor(QStringLiteral("streamreader"), reader);
        floor(QStringLiteral("iq-path"), child({"iq-path", QString::number(records)}, timeout));
#ifdef HAVE_DOM_WALK
        floor(QStringLiteral("dom-walk"), child({"dom-walk", QString::number(records)}, timeout));
#endif
        // The figure first, then its floor: "reply 10000 at 64 KiB: 120.0 ms, 1.3x streamreader".
        const auto figure = [records](double nsPerRecord) {
            return QStringLiteral("%1 ms").arg(nsPerRecord * records / 1e6, 0, 'f', 1);
        };
        const auto perRecord = [](double nsPerRecord) {
            return QStringLiteral("%1 us/record").arg(nsPerRecord / 1000, 0, 'f', 1);
        };
        for (int piece : {16 * 1024, 64 * 1024, 1024 * 1024}) {
            const QString at = QStringLiteral("%1 at %2").arg(records).arg(pieceName(piece));
            const Result r = child({"stream", QString::number(records), QString::number(piece)}, timeout);
            if (failed(QStringLiteral("reply"), r) || reader.nsPerRecord <= 0)
                continue;
            std::printf("reply %s: %s, %.1fx streamreader, %s, %s\n", qPrintable(at),
                        qPrintable(figure(r.nsPerRecord)), r.nsPerRecord / reader.nsPerRecord,
                        qPrintable(perRecord(r.nsPerRecord)), qPrintable(memory(r)));
            std::printf("later polls %s: %s, %.1fx streamreader, %s, %.2fx first poll (%s)\n", qPrintable(at),
                        qPrintable(figure(r.laterNsPerRecord)), r.laterNsPerRecord / reader.nsPerRecord,
                        qPrintable(perRecord(r.laterNsPerRecord)), r.laterNsPerRecord / r.nsPerRecord,
                        qPrintable(perRecord(r.nsPerRecord)));
            std::fflush(stdout);
        }
    }
    return 0;
}

#include "bench_visitorstream.moc"
