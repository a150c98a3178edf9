#pragma once

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QVector>

#include <memory>

class QTextDecoder;
class Visitor;

// Takes the records out of the bytes of a visitor-list difference reply before the library's
// stream sees them. The stream builds a tree of the whole stanza, and keeps several copies of
// its text, before any extension can look at it: for a reply of thousands of records that
// costs several times what the records themselves take. Here the records are read as the
// bytes arrive, by one pass of a stream reader over all of them straight into visitors, given
// a few whole records at a time, and the stream gets the reply without them: a marker element in
// the records' place lets the visitor-list extension join them again. The bytes of the
// records are not kept once read.
//
// The records come out as the stream's own tree would give them: the tree's rules for text
// are followed (runs of white space between markup dropped, CDATA kept, the text of elements
// inside a field left out), and a batch of records whose bytes the stream reader would read
// otherwise than the tree (a carriage return, a character reference) or cannot read at all
// are read by the tree itself. Records holding a control character, which XML does not allow,
// are refused. Whatever this reader does not follow before it has taken a record (a
// prefix on the query, broken markup, nesting beyond the stream guard's bound) leaves the
// bytes as they are, for the stream's usual path to deal with.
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

    // What the first bytes of a top-level element say: an IQ result whose first child is the
    // list's query (its namespace declared as the default), not that, or not yet known.
    enum class Start
    {
        NeedMore,
        NotAList,
        List
    };
    static Start startOf(const char* data, qint64 size);

    // Takes out the records of one whole top-level element that begin after its first
    // keepChars characters, which stay in the shell for the log to show. It is fed every byte
    // of the element in order, from its "<", in pieces cut anywhere.
    explicit VisitorListStripper(int keepChars);
    ~VisitorListStripper();
    VisitorListStripper(const VisitorListStripper&) = delete;
    VisitorListStripper& operator=(const VisitorListStripper&) = delete;

    void feed(const char* data, qint64 size);

    enum class Outcome
    {
        Taken,     // the shell and the records
        Untouched, // nothing taken: the shell holds every byte fed, as it came
        Broken     // records were taken and the rest cannot be read: nothing to hand on
    };
    // The element has ended.
    Outcome finish(const QString& serial, Result* result);

    // A tag, comment or the like in the bytes read (the reader's own).
    struct Markup;
    class Texts;
    class Records;

private:
    enum class Phase
    {
        Head,      // before the first record taken: every byte kept
        Records,   // taking records: the buffer holds the record under way
        Tail,      // after the records: the rest of the reply
        Untouched, // not read this way: every byte kept
        Broken
    };

    void scan();
    void startTag(const Markup& m);
    void endTag(const Markup& m);
    void recordEnded(qint64 end);
    // Reads the whole records the buffer holds (up to the end of the last).
    bool readBatch();
    void giveUp();

    const int keepChars;
    Phase phase = Phase::Head;
    QByteArray head;    // the shell's part before the records taken
    QByteArray buffer;  // Head/Untouched: every byte; Records: the records not yet read; Tail: the rest
    qint64 scanned = 0; // where the scan goes on in the buffer
    int open = 0;       // elements open
    int elements = 0;   // start tags read
    bool inRecords = false;
    bool inRecord = false;
    qint64 batchEnd = 0; // in the buffer, after the last whole record
    int batchRecords = 0;
    qint64 counted = 0, countedTo = 0; // characters of the head up to countedTo
    QVector<Visitor*> visitors;
    QSet<QString> names;
    std::unique_ptr<Texts> texts;
    std::unique_ptr<Records> records;
    std::unique_ptr<QTextDecoder> headDecoder;
};
