#pragma once

#include "Network/Xmpp/XmlScan.h"

#include <QByteArray>
#include <QVector>

// Finds where the top-level elements of an XMPP stream begin and end, reading its bytes as
// they arrive in any pieces: the stream's own opening tag, each stanza (a child of the
// stream) and the stream's closing tag each count as one unit. It reads markup only (tags,
// quoted attribute values, comments, processing instructions, CDATA) and never decodes text,
// so a piece may end anywhere, inside a tag, a value or a multi-byte character.
//
// It also tells, before anything parses a unit, when the unit is nested deeper than a bound
// (a parser that recurses once per level runs out of stack on a deep enough one) and when
// the bytes of one unit pass a bound (a unit that never closes would be held whole).
class XmlFramer
{
public:
    struct Mark
    {
        enum Kind
        {
            Begins,  // at the "<" of a unit's first tag
            TooDeep, // just after the start tag that went deeper than the bound (once a unit)
            TooLong, // where the bytes since the last unit passed the bound (once)
            Ends     // just after the unit's last ">"
        };
        Kind kind;
        // Offset within the piece in which the mark was found: -1 for a unit whose "<" was
        // the last byte of the piece before.
        qint64 at;

        bool operator==(const Mark& other) const { return kind == other.kind && at == other.at; }
    };

    // Elements deeper than maxDepth levels (the unit's own element counting 1), and more than
    // maxBytes since the last unit ended (white space between units not counted), are marked.
    // 0: no bound.
    void setLimits(int maxDepth, qint64 maxBytes);

    // Reads the next piece. Returns the offset within it just after the last unit that it
    // completed, or -1 when it completed none; with marks, every mark found in it is appended
    // (in order of offset). With untilUnitEnds it stops reading after the first unit that
    // ends in the piece, and the rest of the piece is for the next call.
    qint64 feed(const char* data, qint64 size, QVector<Mark>* marks = nullptr, bool untilUnitEnds = false);

    // Whether only white space follows the last unit read so far.
    bool restIsSpace() const { return onlySpace; }
    // Whether a unit has begun and not ended.
    bool inUnit() const { return unitOpen; }

    // A new stream: nothing read yet (the bounds stay).
    void reset();

private:
    enum class State
    {
        Text,
        Open,       // after "<"
        StartTag,   // inside a start tag
        EndTag,     // inside an end tag
        Closing,    // inside a comment, CDATA section or instruction
        Declaration // inside "<!DOCTYPE" .. ">"
    };

    void mark(Mark::Kind kind, qint64 at);
    // The markup at the "<" read last turned out to be a tag: a unit begins with it when none
    // is open.
    void tagBegins();
    // A start tag has ended at offset at (empty: "/>"); an end tag has ended at at.
    void startTagEnded(bool empty, qint64 at);
    void endTagEnded(qint64 at);
    void unitEnded(qint64 at);
    // Bytes are counted from the first one that is not white space after a unit.
    void startCounting(qint64 at);

    // Bounds.
    int maxDepth = 0;
    qint64 maxBytes = 0;

    // Where the markup is.
    State state = State::Text;
    XmlScan::Opening opening;
    XmlScan::TagEnd tagEnd;
    XmlScan::MarkupEnd closing;
    // The start tag's name, enough of it to tell the stream's own tag.
    QByteArray name;
    bool nameDone = false;
    qint64 openAt = 0; // the "<" of the markup being read, within the piece

    // Where the unit is.
    int level = 0; // elements open in the unit
    bool unitOpen = false;
    bool deepMarked = false;
    bool onlySpace = true;

    // Its size.
    bool counting = false;
    bool longMarked = false;
    qint64 counted = 0;   // bytes counted before this piece
    qint64 countFrom = 0; // where counting began in this piece (0 when before it)

    // The piece being read.
    QVector<Mark>* marks = nullptr;
    qint64 last = -1;
    bool stopAtEnd = false;
};
