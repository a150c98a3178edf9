#pragma once

#include <QXmppClientExtension.h>

#include "Network/QueryLedger.h"
#include "Network/VisitorRecords.h"

#include <QList>
#include <QSet>
#include <QVector>

// Takes the visitor-list difference replies off the client before the library parses them
// into an IQ: the library's IQ keeps a serialised copy of every element of the reply, which
// costs several times as much as reading the records themselves. The records are read from
// the stream's own element in one walk and handed on by differenceReceived(). Every other
// stanza, and a reply the service did not ask for, goes on its usual way. The records that
// the read gate took out of a reply before the stream (VisitorListStripper) are handed down
// to this extension ahead of it (holdRecords) and join the ones still in it, in their place.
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

    ~VisitorListExtension() override;

    // The records that the read gate took out of a reply on its way (the marker's serial
    // names them), handed down before the reply's stanza: they are now this extension's,
    // kept until that stanza arrives.
    void holdRecords(const QString& serial, QVector<Visitor*> visitors, QSet<QString> names);
    // Frees the records held whose stanza has not come: the gate calls it once the library
    // has read what it was handed (a stanza it dropped never comes), and when a stream ends.
    void dropHeldRecords();

    bool handleStanza(const QDomElement& stanza) override;

    // Whether the element is a visitor-list difference reply (a result whose first child is
    // the namespace's query).
    static bool isDifference(const QDomElement& stanza);

signals:
    // The records are new and without parent; the receiver owns them.
    void differenceReceived(const VisitorRecords::Difference& difference);

private:
    struct Held
    {
        QString serial;
        QVector<Visitor*> visitors;
        QSet<QString> names;
    };

    QueryLedger* ledger = nullptr;
    QList<Held> held; // records taken out of replies, until their stanzas come
};
