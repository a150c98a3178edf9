#pragma once

#include <QXmppClientExtension.h>

#include "Network/QueryLedger.h"
#include "Network/VisitorRecords.h"

#include <functional>

// Takes the visitor-list difference replies off the client before the library parses them
// into an IQ: the library's IQ keeps a serialised copy of every element of the reply, which
// costs several times as much as reading the records themselves. The records are read from
// the stream's own element in one walk and handed on by differenceReceived(). Every other
// stanza, and a reply the service did not ask for, goes on its usual way. The records that
// the read gate took out of a reply before the stream (VisitorListStripper) join the ones
// still in it, in their place.
//
// Goes before the message extension and every library manager (after a guard that must see
// every stanza first):
//     client->insertExtension(0, new VisitorListExtension);
class VisitorListExtension : public QXmppClientExtension
{
    Q_OBJECT
public:
    // The service's ledger of queries sent: a reply is taken only when it answers one, which
    // is then done with. Without a ledger every reply is taken.
    void setLedger(QueryLedger* queries) { ledger = queries; }

    // Hands over the records that the read gate took out of a reply on its way (the marker's
    // serial names them); false when it holds none of that serial.
    using RecordSource =
        std::function<bool(const QString& serial, QVector<Visitor*>* visitors, QSet<QString>* names)>;
    void setRecordSource(RecordSource source) { records = std::move(source); }

    bool handleStanza(const QDomElement& stanza) override;

    // Whether the element is a visitor-list difference reply (a result whose first child is
    // the namespace's query).
    static bool isDifference(const QDomElement& stanza);

signals:
    // The records are new and without parent; the receiver owns them.
    void differenceReceived(const VisitorRecords::Difference& difference);

private:
    QueryLedger* ledger = nullptr;
    RecordSource records;
};
