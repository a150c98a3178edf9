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
    Q_PROPERTY(int sliceRecords READ slicedAt WRITE setSliceRecords)
    Q_PROPERTY(bool merging READ merging)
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

    // A poll of more records than this is merged in slices of this many, one per turn of the
    // event loop, each announced by its own notice (the departures with the first), so that
    // no turn stalls the interface however many visitors changed. Between slices the store
    // and every view of it are consistent: the records not merged yet are not in any visitor.
    // Whatever comes next (another poll, a chat message's record, a visitor asked to be made)
    // finds the poll merged whole. A seam for the tests and the benchmarks; 0: never sliced.
    static constexpr int defaultSliceRecords = 2000;
    void setSliceRecords(int records) { sliceRecords = records; }
    int slicedAt() const { return sliceRecords; }
    // Whether a poll is still being merged.
    bool merging() const { return pendingNext < pendingRecords.size(); }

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
    // Merges the next slice of the poll being merged and announces it.
    void mergeSlice();
    // Merges the rest of the poll being merged, unless that is what runs now.
    void settle();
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

    // The poll being merged: its online ids, its records (owned from pendingNext on) and the
    // departures not announced yet.
    int sliceRecords = defaultSliceRecords;
    QSet<QString> pendingOnline;
    QVector<Visitor*> pendingRecords;
    int pendingNext = 0;
    QStringList pendingDeleted;
    bool sliceDue = false;
    bool inSlice = false;
};
