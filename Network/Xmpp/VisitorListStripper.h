#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

class Visitor;

// Takes the records out of the bytes of a visitor-list difference reply before the library's
// stream sees them. The stream builds a tree of the whole stanza, and keeps several copies of
// its text, before any extension can look at it: for a reply of thousands of records that
// cost several times the records themselves. Here the records are read in small batches, each
// batch's tree gone before the next, and the stream gets the reply without them: a marker
// element in the records' place lets the visitor-list extension join them again.
//
// The records come out as the stream's own tree would give them: the same parser reads each
// batch, so their text is read the same way. Whatever this reader does not follow (a prefix
// declared outside a record, nesting beyond the stream guard's bound, broken markup) leaves
// the bytes as they are, for the stream's usual path to deal with.
class VisitorListStripper
{
public:
    // The marker that stands where the records were: <stripped xmlns="..." serial="..."/>.
    static const QString markerNamespace;
    static const QString markerName;

    struct Result
    {
        QByteArray shell;           // the reply without the records taken
        QVector<Visitor*> visitors; // new, without parent, in document order
        QSet<QString> names;        // their custom-field names
    };

    // Whether the bytes of a top-level element may hold a visitor-list reply.
    static bool mayHold(const char* data, qint64 size);

    // Takes out the records of the reply in data (one whole top-level element, with white
    // space around it) that begin after its first keepChars characters, which stay in the
    // shell for the log to show. Returns false, with nothing made, when there is nothing to
    // take or the bytes are not read this way.
    static bool strip(const char* data, qint64 size, int keepChars, const QString& serial, Result* result);
};
