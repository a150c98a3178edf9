// Time per poll of the visitor store: 10,000 visitors online, 1,000 of them with changed
// records, merged into a store that already holds those 10,000. The reply of each poll is
// also parsed as the network service parses it (on its own thread there, here on this one),
// and the parsed records are what the store merges, so both figures are of the same reply.
// As in the program, the parse runs on another thread (its own allocator arena) and the
// records are moved to the merging thread before the hand-over.

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "bench/support/BenchSupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QVector>
#include <QXmppElement.h>
#include <QXmppIq.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {
constexpr int online = 10000;
constexpr int changed = 1000;

Visitor* record(int n, int round)
{
    auto* v = new Visitor;
    v->id = QString::number(100000 + n);
    v->jid = v->id + QStringLiteral("@visitor.example");
    v->state = (n % 3) ? QStringLiteral("browse") : QStringLiteral("chat");
    v->currentOperator = (n % 5) ? QString() : QStringLiteral("operator%1").arg(n % 7);
    v->currentUrl = QStringLiteral("https://shop.example/item/%1?round=%2").arg(n).arg(round);
    v->currentPageTitle = QStringLiteral("Item %1").arg(n);
    v->city = QStringLiteral("City");
    v->country = QStringLiteral("Country");
    v->countryCode = QStringLiteral("cc");
    v->browserName = QStringLiteral("Browser");
    v->os = QStringLiteral("linux");
    v->visits = QString::number(round);
    return v;
}
// The service's reply to one poll: every visitor online, the changed records in full.
QByteArray reply(int round)
{
    QByteArray xml = "<iq xmlns='jabber:client' type='result' id='b1' from='chat.example' "
                     "to='anna@chat.example/Vantorell'><query xmlns='consultant:visitorlistdiff'><revision>" +
                     QByteArray::number(round) + "</revision><ids>";
    for (int n = 0; n < online; ++n)
        xml += (n ? "," : "") + QByteArray::number(100000 + n);
    xml += "</ids><visitors>";
    for (int i = 0; i < changed; ++i) {
        const int n = (i * 10 + round) % online;
        const QByteArray id = QByteArray::number(100000 + n);
        xml += "<visitor><browserName>Browser</browserName><chatState>" +
               QByteArray((n % 3) ? "browse" : "chat") +
               "</chatState><city_ru>City</city_ru>"
               "<country_ru>Country</country_ru><country_code>CC</country_code><currentOperator>" +
               ((n % 5) ? QByteArray() : "operator" + QByteArray::number(n % 7)) +
               "</currentOperator><currentPageTitle>Item " + id +
               "</currentPageTitle><currentUrl>https://shop.example/item/" + id +
               "?round=" + QByteArray::number(round) + "</currentUrl><jid>" + id +
               "@visitor.example</jid><os> Linux </os><timeOnSite>" + QByteArray::number(round * 7) +
               "</timeOnSite><visits>" + QByteArray::number(round) +
               "</visits><keys><key><name>Order</name><value>" + id + "</value></key></keys></visitor>";
    }
    return xml + "</visitors></query></iq>";
}

QVector<Visitor*> parse(const QByteArray& xml)
{
    QDomDocument document;
    document.setContent(xml, true);
    QXmppIq iq;
    iq.parse(document.documentElement());
    return VisitorRecords::readDifference(iq.extensions().first()).visitors;
}
} // namespace

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, Bench::ScratchHome | Bench::ConsoleNames);
    const int polls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    qputenv("QT_LOGGING_RULES", "*.debug=false");
    VisitorHelper* store = Core::visitors();

    QStringList ids;
    QVector<Visitor*> all;
    for (int n = 0; n < online; ++n) {
        all.append(record(n, 0));
        ids.append(all.last()->id);
    }
    QElapsedTimer fill;
    fill.start();
    store->NewVisitorsFromUpdater(ids, all);
    const double fillMs = fill.nsecsElapsed() / 1e6;

    QVector<double> times;
    QVector<double> parses;
    for (int round = 1; round <= polls; ++round) {
        const QByteArray xml = reply(round);
        // Parsed on a thread of its own, as on the network thread, and handed over to this one.
        QVector<Visitor*> updates;
        double parseMs = 0;
        QThread* const here = QThread::currentThread();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            QElapsedTimer parsing;
            parsing.start();
            updates = parse(xml);
            parseMs = parsing.nsecsElapsed() / 1e6;
            for (Visitor* v : qAsConst(updates))
                v->moveToThread(here);
        }));
        worker->start();
        worker->wait();
        parses.append(parseMs);
        if (updates.size() != changed) {
            std::fprintf(stderr, "parsed %d records, expected %d\n", int(updates.size()), changed);
            return 1;
        }
        QElapsedTimer timer;
        timer.start();
        store->NewVisitorsFromUpdater(ids, updates);
        times.append(timer.nsecsElapsed() / 1e6);
    }
    if (store->onlineCount() != online) {
        std::fprintf(stderr, "store holds %d visitors, expected %d\n", store->onlineCount(), online);
        return 1;
    }

    const auto report = [](const char* what, QVector<double> values) {
        std::sort(values.begin(), values.end());
        double sum = 0;
        for (double t : values)
            sum += t;
        std::printf("%s: min %.2f ms, median %.2f ms, mean %.2f ms, max %.2f ms\n", what, values.first(),
                    values.at(values.size() / 2), sum / values.size(), values.last());
        return values.at(values.size() / 2);
    };
    std::printf("visitor store: %d online, %d changed records per poll, %d polls\n", online, changed, polls);
    std::printf("first poll (adopting %d records): %.2f ms\n", online, fillMs);
    const double merge = report("merge per poll (interface thread)", times);
    const double parsed = report("parse of the same reply (network thread's work)", parses);
    std::printf("merge / parse (medians): %.2f\n", merge / parsed);
    Core::stopWorkers();
    return 0;
}
