#include "NetworkFixture.h"

class TestNetworkStandIn : public QObject
{
    Q_OBJECT
private slots:
    void placeholder() {}
};

QTEST_GUILESS_MAIN(TestNetworkStandIn)
#include "tst_networkstandin.moc"
