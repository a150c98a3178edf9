#pragma once

#include "Network/Visitor.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QStringList>
#include <QVector>

// The visitor store: the one Visitor object per website visitor that the whole interface
// shares. It merges the polls of the visitor updater and the records that chat messages
// bring, marks visitors who left as offline and keeps those whose chat tab is open.
// Interface thread only. It owns every visitor it adopts; one that has left is released
// once no chat tab keeps it open and nothing holds it.
class VisitorHelper : public QObject
{
    Q_OBJECT
public:
    explicit VisitorHelper(QObject* parent = nullptr);
    ~VisitorHelper() override;

    // A new vector of the online visitors in id order; the caller owns the vector only.
    QVector<Visitor*>* items();
    // address: the visitor's own address as a message from it names it (a full address is
    // taken as its bare part), for a record made here or one that has no address yet; any
    // other address (another visitor's, an operator's, the server's) is not taken.
    Visitor* visitorById(QString id, bool create, const QString& address = QString());
    int onlineCount();
    // Keeps visitor alive while holder lives, also once the visitor has left the store: a
    // chat page shows its visitor until the page is gone.
    void holdVisitor(Visitor* visitor, QObject* holder);

signals:
    // The vector lives until the notice has been delivered; receivers copy what they keep.
    void VisitorChanged(const QVector<Visitor*>* added, QStringList modified, QStringList deleted);
    void pushInformation(QString visitorId, QString message);

public slots:
    void markVisitorAsUsed(QString visitorId);
    void markVisitorAsUnused(QString visitorId);
    void NewVisitorsFromUpdater(QStringList ids, QVector<Visitor*> visitors);
    void openChat(QString id, bool activate);
    void closeChat(QString id);
    void udpateVisitorInfo(Visitor* visitor);

private:
    void merge(Visitor* record, QVector<Visitor*>& added, QStringList& modified);
    // A visitor that has left both maps and that nothing holds is deleted once control is
    // back in the event loop (whoever looked it up in this turn may still read it).
    void retire(Visitor* visitor);
    bool needed(Visitor* visitor) const;
    void purge();

    QMap<QString, Visitor*> live;
    QMap<QString, Visitor*> openChats;
    QHash<Visitor*, int> holds;
    QSet<Visitor*> retired;
    bool purgeDue = false;
};
