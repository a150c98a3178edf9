#pragma once

#include <QMap>
#include <QMultiHash>
#include <QString>

class QXmppIq;

// The service queries whose replies the service takes: each query's id and the address it was
// sent to ("" for the account's server). A reply counts only from there, and only once: anyone
// may send the console an iq result. A request for quick responses also keeps whose list it
// asked for. Touched on the network thread only.
class QueryLedger
{
public:
    void noteSent(const QXmppIq& query);
    // Whether a reply with this id from this sender answers a query sent. ownAccount is the
    // account's bare address, from which its server may answer too.
    bool isAskedFor(const QString& id, const QString& from, const QString& ownAccount) const;
    // The reply has answered its query.
    void forget(const QString& id, const QString& from);
    // isAskedFor, and then forget: true once for each query sent.
    bool take(const QString& id, const QString& from, const QString& ownAccount);

    void noteQuickResponses(const QString& id, const QString& login);
    // Whose quick responses the request with this id asked for; the request is done with.
    QString takeQuickResponses(const QString& id);

    void clear();

private:
    QMultiHash<QString, QString> asked;
    QMap<QString, QString> quickResponseRequests;
};
