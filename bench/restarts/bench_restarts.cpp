// Signs in to a real prosody with stream management on, then kills and restarts the server
// again and again. After each restart it waits until the session is back by itself with the
// operator's availability and prints the time it took and the resident memory, so that a
// leak from one session to the next shows as a rising column.
//
//   bench_restarts [restarts]      (default 10)
//
// Run it inside the test session (own bus and secret service):
//   bash tests/support/session.sh build/bin/bench_restarts

#include "Base/Endpoints.h"
#include "Base/WorkerThread.h"
#include "Network/Network.h"
#include "bench/support/BenchSupport.h"
#include "support/NetworkTest.h"
#include "support/ProcessMemory.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <cstdio>
#include <functional>

int main(int argc, char** argv)
{
    const Bench::Application bench(argc, argv, {});
    const int restarts = argc > 1 ? QByteArray(argv[1]).toInt() : 10;
    const QString login = QStringLiteral("bench-op");
    const QString password = QStringLiteral("bench-Pw-7t!");

    QTemporaryDir certificates;
    TestAuthority authority(certificates.path(), QStringLiteral("bench"));
    if (!authority.isValid() || !authority.issue(Endpoints::chatDomain(), QStringLiteral("chat"))) {
        std::fprintf(stderr, "no test authority: %s\n", qPrintable(authority.errorString()));
        return 1;
    }
    authority.trustInThisProcess();
    ProsodyServer prosody(Endpoints::chatDomain(), authority.certificateFile(QStringLiteral("chat")),
                          authority.keyFile(QStringLiteral("chat")), {{login, password}});
    prosody.addModules({QStringLiteral("smacks")});
    if (!prosody.start()) {
        std::fprintf(stderr, "prosody did not start: %s\n", qPrintable(prosody.errorString()));
        return 1;
    }

    auto* network = new Network;
    if (!QTest::qWaitFor([network] { return network->isInitialized(); }, 20000))
        return 1;
    NetworkTest::signIn(network, login, password, QStringLiteral("127.0.0.1"), prosody.port());
    if (!QTest::qWaitFor([network] { return network->state() == Network::Online; }, 30000)) {
        std::fprintf(stderr, "no sign-in\n");
        return 1;
    }
    emit network->setState(Network::Away);
    (void)QTest::qWaitFor([network] { return network->state() == Network::Away; }, 10000);

    const long first = residentKilobytes();
    std::printf("signed in: %ld kB resident\n", first);
    long last = first;
    for (int restart = 1; restart <= restarts; ++restart) {
        prosody.kill();
        (void)QTest::qWaitFor([network] { return !network->isConnected(); }, 10000);
        if (!prosody.start()) {
            std::fprintf(stderr, "prosody did not start again\n");
            return 1;
        }
        QElapsedTimer back;
        back.start();
        if (!QTest::qWaitFor([network] { return network->state() == Network::Away; }, 90000)) {
            std::printf("restart %d: the session did not come back\n", restart);
            return 1;
        }
        last = residentKilobytes();
        std::printf("restart %2d: back as away after %5.1f s, %ld kB resident\n", restart,
                    back.elapsed() / 1000.0, last);
        std::fflush(stdout);
    }
    std::printf("growth over %d restarts: %ld kB (%.1f kB per restart)\n", restarts, last - first,
                restarts ? double(last - first) / restarts : 0.0);
    if (auto* thread = qobject_cast<WorkerThread*>(network->thread()))
        thread->join(); // releases the session on its thread
    delete network;
    return 0;
}
