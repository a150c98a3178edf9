#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <QXmppIq.h>

// The service's own queries: IQ stanzas whose single child is a `query` element in one of
// the "consultant:" namespaces. Each builder gives the stanza as it goes on the wire; the
// library's generated id stays unless said otherwise, and with no "to" the query goes to
// the account's server.
namespace ServiceQueries {

// What a save request carries of a quick response: its own copy, so that the requester's
// objects are never read on the network thread.
struct SavedResponse
{
    QString id;
    QString text;
    QStringList tags;
};

// The service's address of a visitor: the visitor's address without "visitor.".
QString serviceAddress(const QString& visitorAddress);

QXmppIq init();
QXmppIq history(const QString& visitorId);
QXmppIq operatorList();
QXmppIq seizeVisitor(const QString& visitorAddress, const QString& login);
QXmppIq visitorInfo(const QString& visitorAddress);
QXmppIq quickResponses(const QString& login);
QXmppIq saveQuickResponses(const QList<SavedResponse>& responses, const QStringList& deleted);
QXmppIq visitorListDifference(const QString& revision);

} // namespace ServiceQueries
