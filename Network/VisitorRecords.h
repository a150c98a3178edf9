#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

class QDomElement;
class QXmppElement;
class Visitor;

// The service's visitor records (`visitor` elements) and the visitor-list difference that
// carries them. Everything made here is new, without parent, and belongs to the caller,
// who moves it to the interface thread before handing it on.
namespace VisitorRecords {

// One record into a new Visitor. Missing children read as "".
Visitor* parseVisitor(const QXmppElement& element);

// A visitor-list difference reply: the state's revision, every visitor online, the records
// changed since the revision asked for, and the custom-field names those records carry.
struct Difference
{
    qlonglong revision = 0;
    QVector<Visitor*> visitors;
    QStringList ids;
    QStringList customFields;
};

// Reads the reply's `query` element.
Difference readDifference(const QXmppElement& query);

// The same from the stream's own element, in one walk over it: no copy of the tree is made.
// Both forms of each are one reader and one mapping of the fields.
Visitor* parseVisitor(const QDomElement& element);
Difference readDifference(const QDomElement& query);

// One record of a difference, its custom-field names added to names.
Visitor* readListRecord(const QDomElement& record, QSet<QString>* names);

// For readers of records that do not walk the element tree: the record's fields by element
// name (-1 for a name that is none), and a visitor from the raw texts of its fields, each
// converted as the record says.
constexpr int fieldCount = 25;
int fieldIndex(QStringView name);
Visitor* makeVisitor(const QString (&values)[fieldCount]);

// The counts that go to the file log, once per reply: "N visitors updated. M visitors online",
// M counting the ids that name somebody (an empty `ids` names nobody).
QString countsLine(const Difference& difference);

} // namespace VisitorRecords
