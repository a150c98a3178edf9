#pragma once

#include <QByteArray>
#include <QVector>

// Finds where the top-level elements of an XMPP stream end, reading its bytes as they
// arrive in any pieces: the stream's own opening tag, each stanza (a child of the stream)
// and the stream's closing tag each count as one unit. It reads markup only (tags, quoted
// attribute values, comments, processing instructions, CDATA) and never decodes text, so a
// piece may end anywhere, inside a tag, a value or a multi-byte character.
class XmlFramer
{
public:
    // Reads the next piece. Returns the offset within it just after the last unit that it
    // completed, or -1 when it completed none. With ends, the end of every unit completed is
    // appended to it, offset by base.
    qint64 feed(const char* data, qint64 size, QVector<qint64>* ends = nullptr, qint64 base = 0);

    // Whether only white space follows the last unit read so far.
    bool restIsSpace() const { return onlySpace; }

    // A new stream: nothing read yet.
    void reset() { *this = XmlFramer(); }

private:
    enum class State
    {
        Text,
        Open,        // after "<"
        StartTag,    // inside a start tag
        Quoted,      // inside an attribute value of a start tag
        EndTag,      // inside an end tag
        Bang,        // after "<!"
        Comment,     // inside "<!--" .. "-->"
        CData,       // inside "<![CDATA[" .. "]]>"
        Declaration, // inside "<!DOCTYPE" .. ">"
        Instruction  // inside "<?" .. "?>"
    };

    // A start tag has ended (empty: "/>").
    bool startTagEnded(bool empty);
    // An end tag has ended.
    bool endTagEnded();

    State state = State::Text;
    int depth = 0;
    char quote = 0;
    char previous = 0; // the last character of the markup read, for "/>", "?>", "-->", "]]>"
    char beforePrevious = 0;
    int bangRead = 0; // characters after "<!" so far
    // The start tag's name, enough of it to tell the stream's own tag.
    QByteArray name;
    bool nameDone = false;
    bool onlySpace = true;
};
