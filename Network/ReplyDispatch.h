#pragma once

#include <QObject>
#include <QString>

#include <functional>

class QXmppElement;
class QXmppIq;
class QueryLedger;

// Takes the server's replies to the service's queries: only what the ledger says was asked,
// from where it was asked, and once; each reply then goes to the signal of its kind, emitted
// at once with the reply's query element (or the whole reply, for the parsers that read it).
// Lives on the network thread with the service, whose ledger it reads.
class ReplyDispatch : public QObject
{
    Q_OBJECT
public:
    // ownAccount gives the account's bare address, from which its server may answer too.
    ReplyDispatch(QueryLedger& ledger, std::function<QString()> ownAccount, QObject* parent = nullptr);

    void dispatch(const QXmppIq& iq);

signals:
    void differenceReplied(const QXmppElement& query);
    void initReplied(const QXmppElement& query);
    void historyReplied(const QXmppIq& reply);
    void operatorsReplied(const QXmppIq& reply);
    // given: the server gave this operator the chat of the visitor vid; else vid is the
    // visitor whose seize was refused.
    void seizeAnswered(const QString& vid, bool given);
    void visitorInfoReplied(const QXmppElement& record);
    // A reply with its `responses`, and whose list the request asked for.
    void quickResponsesReplied(const QString& login, const QXmppElement& query);

private:
    QueryLedger& ledger;
    std::function<QString()> ownAccount;
};
