#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <atomic>

class HandOver;
class QXmppClient;
class QXmppElement;
class QueryLedger;
class Visitor;
namespace VisitorRecords {
struct Difference;
}

// The visitor lists on their way to the service's signal: the path that takes the difference
// replies off the client's stream before the library reads them (with the read gate that
// strips their records while the stream reads), the reading of a reply that came the library's
// way, and the visitor records of the service's replies. Every visitor is moved to the
// interface thread before it is emitted; the receiver adopts it. Lives on the network thread
// with the service.
class VisitorLists : public QObject
{
    Q_OBJECT
public:
    // queries: the ledger of every other reply, which says which difference replies were asked.
    VisitorLists(QueryLedger& queries, HandOver& handOver, QObject* parent = nullptr);

    // The visitor lists bypass the library's IQ, and the stream reads only whole stanzas.
    void install(QXmppClient* client);
    // The client's stream reads through the read gate. Callable from any thread.
    bool isReadGated() const { return readGated.load(); }

    // A difference reply's query element, as the reply dispatch hands it on.
    void _parseVisitorList(const QXmppElement& query);
    // One visitor record, new and on the interface thread.
    Visitor* parseVisitor(QXmppElement& element);

signals:
    void visitorListReceived(qlonglong revision, QVector<Visitor*> updatedVisitors, QStringList ids,
                             QStringList customFields);

private:
    void handOverDifference(const VisitorRecords::Difference& difference);

    QueryLedger& queries;
    HandOver& handOver;
    std::atomic<bool> readGated{false};
};
