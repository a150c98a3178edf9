#include "Network/Xmpp/VisitorListStripper.h"

#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QDomDocument>

#include <cstring>

const QString VisitorListStripper::markerNamespace = QStringLiteral("urn:x-vantorell:read-gate");
const QString VisitorListStripper::markerName = QStringLiteral("stripped");

namespace {

const QByteArray listNamespace = QByteArrayLiteral("consultant:visitorlistdiff");

// A batch of records parsed at once: big enough that the parser's own start costs nothing,
// small enough that its tree is a small part of the records.
constexpr qint64 batchBytes = 64 * 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

struct Markup
{
    enum Kind
    {
        Start,
        End,
        Other // comment, CDATA, processing instruction
    };
    Kind kind = Other;
    qint64 begin = 0;           // at "<"
    qint64 end = 0;             // after ">"
    const char* name = nullptr; // within the bytes scanned, not a copy: most tags are only passed
    int nameSize = 0;
    bool empty = false;

    bool named(const char* text) const
    {
        return int(std::strlen(text)) == nameSize && std::memcmp(name, text, size_t(nameSize)) == 0;
    }
};

// Walks the markup of bytes that hold whole elements; text is jumped over.
class Scanner
{
public:
    Scanner(const char* data, qint64 size) : data(data), size(size) {}

    // The next markup; false at the end and when the markup is broken (then failed is set).
    bool next(Markup* m)
    {
        const char* lt = static_cast<const char*>(std::memchr(data + pos, '<', size_t(size - pos)));
        if (!lt)
            return false;
        m->begin = lt - data;
        m->name = nullptr;
        m->nameSize = 0;
        m->empty = false;
        const qint64 at = m->begin + 1;
        if (startsWith(at, "!--"))
            return skipTo(m, at + 3, "-->");
        if (startsWith(at, "![CDATA["))
            return skipTo(m, at + 8, "]]>");
        if (at < size && data[at] == '?')
            return skipTo(m, at + 1, "?>");
        if (at >= size || data[at] == '!')
            return fail(); // a declaration has no place inside a stanza
        if (data[at] == '/') {
            m->kind = Markup::End;
            const char* gt = static_cast<const char*>(std::memchr(data + at, '>', size_t(size - at)));
            if (!gt)
                return fail();
            qint64 nameEnd = at + 1;
            while (nameEnd < gt - data && !isSpace(data[nameEnd]))
                ++nameEnd;
            m->name = data + at + 1;
            m->nameSize = int(nameEnd - at - 1);
            m->end = gt - data + 1;
            pos = m->end;
            return true;
        }
        m->kind = Markup::Start;
        qint64 i = at;
        while (i < size && !isSpace(data[i]) && data[i] != '/' && data[i] != '>')
            ++i;
        m->name = data + at;
        m->nameSize = int(i - at);
        char previous = 0;
        for (; i < size; ++i) {
            const char c = data[i];
            if (c == '"' || c == '\'') {
                const char* close =
                    static_cast<const char*>(std::memchr(data + i + 1, c, size_t(size - i - 1)));
                if (!close)
                    return fail();
                i = close - data;
                previous = c;
            } else if (c == '>') {
                m->empty = previous == '/';
                m->end = i + 1;
                pos = m->end;
                return m->nameSize > 0 || fail();
            } else if (!isSpace(c)) {
                previous = c;
            }
        }
        return fail();
    }

    // The value of an attribute of a start tag, as written (no entities in the values this
    // reader looks at); null when the tag has none of that name.
    QByteArray attribute(const Markup& tag, const QByteArray& name) const
    {
        qint64 i = tag.begin + 1 + tag.nameSize;
        while (i < tag.end) {
            while (i < tag.end && (isSpace(data[i]) || data[i] == '/' || data[i] == '>'))
                ++i;
            const qint64 nameStart = i;
            while (i < tag.end && data[i] != '=' && !isSpace(data[i]) && data[i] != '>')
                ++i;
            const QByteArray found(data + nameStart, int(i - nameStart));
            while (i < tag.end && (isSpace(data[i]) || data[i] == '='))
                ++i;
            if (i >= tag.end || (data[i] != '"' && data[i] != '\''))
                return QByteArray();
            const char quote = data[i];
            const qint64 valueStart = ++i;
            while (i < tag.end && data[i] != quote)
                ++i;
            if (found == name)
                return QByteArray(data + valueStart, int(i - valueStart));
            ++i;
        }
        return QByteArray();
    }

    bool failed = false;

private:
    bool startsWith(qint64 at, const char* text) const
    {
        const qint64 length = qint64(std::strlen(text));
        return at + length <= size && std::memcmp(data + at, text, size_t(length)) == 0;
    }

    bool skipTo(Markup* m, qint64 from, const char* closer)
    {
        m->kind = Markup::Other;
        const int found = QByteArray::fromRawData(data, int(size)).indexOf(closer, int(from));
        if (found < 0)
            return fail();
        m->end = found + qint64(std::strlen(closer));
        pos = m->end;
        return true;
    }

    bool fail()
    {
        failed = true;
        return false;
    }

    const char* data;
    qint64 size;
    qint64 pos = 0;
};

// The UTF-16 length of UTF-8 bytes, as the log counts characters.
qint64 utf16Length(const char* data, qint64 size)
{
    qint64 length = 0;
    for (qint64 i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if ((byte & 0xC0) != 0x80)
            ++length;
        if ((byte & 0xF8) == 0xF0)
            ++length; // outside the basic plane: a surrogate pair
    }
    return length;
}

struct Span
{
    qint64 begin, end;
};

// The records of the first `visitors` element of the reply, or false when the bytes are not
// such a reply or not read here.
bool findRecords(const char* data, qint64 size, QVector<Span>* records, qint64* recordsEnd)
{
    Scanner scanner(data, size);
    Markup m;
    const auto nextElementMarkup = [&] {
        while (scanner.next(&m)) {
            if (m.kind != Markup::Other)
                return true;
        }
        return false;
    };
    // The stanza: an IQ result whose first child is the list's query.
    if (!nextElementMarkup() || m.kind != Markup::Start || m.empty || !m.named("iq") ||
        scanner.attribute(m, "type") != "result")
        return false;
    if (!nextElementMarkup() || m.kind != Markup::Start || m.empty ||
        std::memchr(m.name, ':', size_t(m.nameSize)) || scanner.attribute(m, "xmlns") != listNamespace)
        return false;

    // Open elements: the stanza and the query so far.
    int open = 2;
    bool inRecords = false;
    qint64 recordBegin = -1;
    while (nextElementMarkup()) {
        if (m.kind == Markup::Start) {
            if (open > XmppStreamGuard::maxDepth - 1)
                return false; // the guard refuses it on the usual path
            if (!inRecords) {
                if (open == 2 && !m.empty && m.named("visitors"))
                    inRecords = true;
            } else if (open == 3 && m.named("visitor")) {
                if (m.empty)
                    records->append({m.begin, m.end});
                else
                    recordBegin = m.begin;
            }
            if (!m.empty)
                ++open;
        } else {
            --open;
            if (inRecords && open == 3 && recordBegin >= 0) {
                records->append({recordBegin, m.end});
                recordBegin = -1;
            } else if (inRecords && open == 2) {
                *recordsEnd = m.begin;
                return !records->isEmpty();
            } else if (open < 2) {
                return false; // the query ended without records
            }
        }
    }
    return false;
}

} // namespace

bool VisitorListStripper::mayHold(const char* data, qint64 size)
{
    return QByteArray::fromRawData(data, int(size)).contains(listNamespace);
}

bool VisitorListStripper::strip(const char* data, qint64 size, int keepChars, const QString& serial,
                                Result* result)
{
    QVector<Span> records;
    qint64 recordsEnd = -1;
    if (size > INT_MAX || !findRecords(data, size, &records, &recordsEnd))
        return false;

    // The records the log will show stay where they are.
    int first = 0;
    qint64 counted = 0, countedTo = 0;
    while (first < records.size()) {
        counted += utf16Length(data + countedTo, records.at(first).begin - countedTo);
        countedTo = records.at(first).begin;
        if (counted >= keepChars)
            break;
        ++first;
    }
    if (first == records.size())
        return false;

    Result out;
    const auto failed = [&out] {
        qDeleteAll(out.visitors);
        return false;
    };
    for (int i = first; i < records.size();) {
        int last = i;
        while (last + 1 < records.size() && records.at(last + 1).end - records.at(i).begin <= batchBytes)
            ++last;
        const qint64 begin = records.at(i).begin, end = records.at(last).end;
        QByteArray batch;
        batch.reserve(int(end - begin) + 7);
        batch.append("<b>", 3).append(data + begin, int(end - begin)).append("</b>", 4);
        QDomDocument document;
        if (!document.setContent(batch, true))
            return failed();
        int read = 0;
        for (QDomElement record = document.documentElement().firstChildElement(QStringLiteral("visitor"));
             !record.isNull(); record = record.nextSiblingElement(QStringLiteral("visitor"))) {
            out.visitors.append(VisitorRecords::readListRecord(record, &out.names));
            ++read;
        }
        if (read != last - i + 1)
            return failed();
        i = last + 1;
    }

    const QByteArray marker = "<" + markerName.toLatin1() + " xmlns='" + markerNamespace.toLatin1() +
                              "' serial='" + serial.toLatin1() + "' records='" +
                              QByteArray::number(out.visitors.size()) + "'/>";
    const qint64 head = records.at(first).begin;
    out.shell.reserve(int(head + marker.size() + (size - recordsEnd)));
    out.shell.append(data, int(head)).append(marker).append(data + recordsEnd, int(size - recordsEnd));
    *result = std::move(out);
    return true;
}
