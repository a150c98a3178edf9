// A signed-in network service against the stand-in, which sends delivery receipts for
// messages the console never sent (each with an id of its own, of the given size). Prints the
// resident memory before and after them, so that whatever the receipts leave behind shows as
// growth: it should stay near the noise of one parse, not grow with their number.
//
//   bench_receipts [receipts] [id kB]      (default 1000 receipts with 100 kB ids)
//
// Run it inside the test session (own bus and secret service):
//   bash tests/support/session.sh build/bin/bench_receipts

#include "bench/support/BenchSupport.h"
#include "support/ProcessMemory.h"
#include "support/ProtocolSession.h"

#include <QCoreApplication>
#include <QTest>

#include <cstdio>

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, {});
    // A debug line per stanza would cost more time than the receipts themselves.
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    const int receipts = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;
    const int idKilobytes = argc > 2 ? QByteArray(argv[2]).toInt() : 100;

    ProtocolSession session;
    if (!session.startServer() || !session.signIn()) {
        std::fprintf(stderr, "no sign-in\n");
        return 1;
    }
    const QString from = ProtocolSession::visitor(QStringLiteral("receipts")) + QStringLiteral("/web");
    int sentinels = 0;
    // Everything sent before a chat text is dispatched once the text has arrived.
    const auto flush = [&] {
        ++sentinels;
        session.scenario->sendMessage(from, QStringLiteral("sentinel"));
        return QTest::qWaitFor([&] { return session.recorder->count("messageReceived") == sentinels; },
                               60000);
    };
    if (!flush())
        return 1;
    const long before = residentKilobytes();
    std::printf("signed in: %ld kB resident\n", before);

    const QString filler(idKilobytes * 1024, QLatin1Char('x'));
    for (int i = 0; i < receipts; ++i) {
        const QString id = filler + QString::number(i);
        session.scenario->sendMessage(
            from, QString(), {}, QStringLiteral("<received xmlns='urn:xmpp:receipts' id='%1'/>").arg(id));
        if (i % 50 == 49 && !flush())
            return 1;
    }
    if (!flush())
        return 1;
    session.recorder->clear();
    QTest::qWait(1000);
    const long after = residentKilobytes();
    std::printf("after %d receipts with %d kB ids: %ld kB resident, growth %ld kB (%.1f kB per receipt)\n",
                receipts, idKilobytes, after, after - before,
                receipts ? double(after - before) / receipts : 0.0);
    return 0;
}
