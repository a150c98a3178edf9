#pragma once

#include <QByteArray>
#include <QtGlobal>

// The markup that the read path finds in raw bytes before any parser sees them: white space,
// names, what a "<" opens, the end of a start tag (its quoted values jumped over), the end of
// a comment, CDATA section or instruction, and a start tag's attributes. The bytes come from
// the network: every reader here stays within the span it is given, and those that look for
// an end go on in the next piece where the last one stopped, so that bytes cut anywhere read
// as the same markup. Text is never decoded and references are never resolved.
namespace XmlScan {

inline bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A byte that XML allows nowhere, not even as a reference's target: the control characters
// other than tab, line feed and carriage return. Readers differ on them (the library's tree
// refuses a NUL, Qt's stream reader takes one inside a tag for part of a name).
inline bool isForbidden(char c)
{
    const auto byte = static_cast<unsigned char>(c);
    return byte < 0x20 && byte != '\t' && byte != '\n' && byte != '\r';
}
// Whether the span holds such a byte.
bool holdsForbidden(const char* data, qint64 size);

// Where the name that begins at from ends: at white space, "/", ">", a quote, or size.
qint64 nameEnd(const char* data, qint64 from, qint64 size);

// What a "<" opens, told by the bytes after it, one at a time as they come.
class Opening
{
public:
    enum Kind
    {
        NeedMore,
        StartTag,
        EndTag,      // "</"
        Comment,     // "<!--"
        CData,       // "<![CDATA["
        Instruction, // "<?"
        Declaration  // "<!" and anything else
    };

    // The kind, once the byte c tells it. For a start tag and a declaration c is the first
    // byte of the markup's own content (read it again as such); for the others it is the last
    // byte of the opener.
    Kind next(char c);

    // The kind of the markup whose "<" stands just before from; body: where its content
    // begins (the tag's name, the end tag's name, what follows the opener).
    static Kind of(const char* data, qint64 from, qint64 size, qint64* body);

private:
    int read = 0;
    bool comment = true;
    bool cdata = true;
};

// The ">" that ends a start tag, read from anywhere after its "<".
class TagEnd
{
public:
    // The offset of the ">" at or after from, or -1 when the tag goes on past size.
    qint64 find(const char* data, qint64 from, qint64 size);
    // Once found: whether "/" stood just before the ">" (an empty element).
    bool empty() const { return previous == '/'; }

private:
    char quote = 0;    // inside a value quoted so
    char previous = 0; // the last byte outside a value
};

// The ">" that ends a comment ("-->"), CDATA section ("]]>") or instruction ("?>"), read
// from just after its opener (an opener's own bytes never close it: "<!-->" is still open).
class MarkupEnd
{
public:
    explicit MarkupEnd(Opening::Kind kind = Opening::Comment);
    qint64 find(const char* data, qint64 from, qint64 size);

private:
    char closer;
    bool doubled; // "--" and "]]", where "?" alone closes
    char previous = 0, beforePrevious = 0;
};

// The attributes of a start tag, from just after its name up to its ">" or end: each name
// and value as written (the value without its quotes, references not resolved). Reading stops
// at the first attribute without a quoted value; a value cut off by end runs to end.
class Attributes
{
public:
    Attributes(const char* data, qint64 from, qint64 end) : data(data), at(from), end(end) {}

    bool next();
    // The last attribute read, within the bytes scanned (no copy).
    QByteArray name() const { return QByteArray::fromRawData(data + nameBegin, int(nameSize)); }
    QByteArray value() const { return QByteArray::fromRawData(data + valueBegin, int(valueSize)); }

private:
    const char* data;
    qint64 at, end;
    qint64 nameBegin = 0, nameSize = 0, valueBegin = 0, valueSize = 0;
};

} // namespace XmlScan
