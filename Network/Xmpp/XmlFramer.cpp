/*
 * Splits an XMPP byte stream into top-level units as pieces arrive. feed runs a state machine over
 * markup only, jumping over text with memchr, and passes each tag's end to startTagEnded or
 * endTagEnded. These track nesting and call unitEnded when the level returns to zero. A unit's
 * bytes are counted from its first non-space byte, carried across pieces through counted and
 * countFrom. All parse state persists between calls, so a piece may end anywhere.
 */
#include "Network/Xmpp/XmlFramer.h"

#include <cstring>

namespace {
// The stream's opening tag, as every server writes it. It is the root of the stream, so it
// never closes before the stream ends, and it opens the stream again after the sign-in.
const QByteArray streamTag = QByteArrayLiteral("stream:stream");
} // namespace

void XmlFramer::setLimits(int depth, qint64 bytes)
{
    maxDepth = depth;
    maxBytes = bytes;
}

void XmlFramer::reset()
{
    // The bounds are saved and set again because the assignment from a default framer clears them
    // along with everything else.
    const int depth = maxDepth;
    const qint64 bytes = maxBytes;
    *this = XmlFramer();
    setLimits(depth, bytes);
}

void XmlFramer::mark(Mark::Kind kind, qint64 at)
{
    if (marks)
        marks->append({kind, at});
}

void XmlFramer::startCounting(qint64 at)
{
    // Only the first call after a unit ends takes effect, so the count starts at the unit's first
    // non-space byte.
    if (counting)
        return;
    counting = true;
    counted = 0;
    countFrom = at;
}

void XmlFramer::tagBegins()
{
    // A negative openAt means the "<" lay in the previous piece, so counting then begins at this
    // piece's first byte.
    startCounting(openAt < 0 ? 0 : openAt);
    if (!unitOpen) {
        unitOpen = true;
        deepMarked = false;
        mark(Mark::Begins, openAt);
    }
}

void XmlFramer::unitEnded(qint64 at)
{
    // With maxBytes 100, 50 bytes counted in earlier pieces and a unit whose ">" is at offset 55
    // give 50 + 56 = 106, so TooLong is marked at 56, just before Ends.
    const qint64 end = at + 1;
    if (counting && !longMarked && maxBytes > 0 && counted + (end - countFrom) > maxBytes) {
        longMarked = true;
        mark(Mark::TooLong, end);
    }
    counting = false;
    counted = 0;
    unitOpen = false;
    level = 0;
    onlySpace = true;
    last = end;
    mark(Mark::Ends, end);
}

void XmlFramer::startTagEnded(bool empty, qint64 at)
{
    // The stream's opening tag is made a unit of its own, so its children start again at level 0.
    // The closing </stream:stream> then arrives at level 0, and endTagEnded ends it as a unit too.
    if (name == streamTag) {
        // A stream (re)starts: its children are the units.
        unitEnded(at);
        return;
    }
    // With maxDepth 2, <a><b><c> gives depths 1, 2 and 3, so only c is marked, and deepMarked
    // keeps deeper tags in the same unit from marking again.
    const int depth = level + 1;
    if (maxDepth > 0 && depth > maxDepth && !deepMarked) {
        deepMarked = true;
        mark(Mark::TooDeep, at + 1);
    }
    // An empty element adds no level, and at level 0 it is a whole stanza by itself.
    if (empty) {
        if (level == 0)
            unitEnded(at);
        return;
    }
    level = depth;
}

void XmlFramer::endTagEnded(qint64 at)
{
    if (level > 0)
        --level;
    if (level == 0)
        unitEnded(at);
}

qint64 XmlFramer::feed(const char* data, qint64 size, QVector<Mark>* found, bool untilUnitEnds)
{
    marks = found;
    last = -1;
    stopAtEnd = untilUnitEnds;
    if (counting)
        countFrom = 0;
    // An open markup's "<" is before this piece.
    openAt = -1;
    qint64 i = 0;
    while (i < size) {
        // With untilUnitEnds, nothing after the first completed unit is read, and the bytes past
        // it are left for the next call.
        if (stopAtEnd && last >= 0) {
            size = last; // the rest is the next call's
            break;
        }
        switch (state) {
        case State::Text: {
            // Most of a reply is text: jump to the next markup.
            const void* lt = std::memchr(data + i, '<', size_t(size - i));
            const qint64 stop = lt ? static_cast<const char*>(lt) - data : size;
            // Only the first non-space byte after a unit starts the count, so white space between
            // units is never counted.
            if (onlySpace) {
                for (qint64 j = i; j < stop; ++j) {
                    if (!XmlScan::isSpace(data[j])) {
                        onlySpace = false;
                        startCounting(j);
                        break;
                    }
                }
            }
            if (!lt) {
                i = size;
                break;
            }
            onlySpace = false;
            startCounting(stop);
            openAt = stop;
            opening = XmlScan::Opening();
            state = State::Open;
            i = stop + 1;
            break;
        }
        case State::Open: {
            const XmlScan::Opening::Kind kind = opening.next(data[i]);
            switch (kind) {
            case XmlScan::Opening::NeedMore:
                ++i;
                break;
            case XmlScan::Opening::StartTag:
                tagBegins();
                state = State::StartTag;
                tagEnd = XmlScan::TagEnd();
                name.clear();
                nameDone = false;
                break; // the byte is the name's first
            case XmlScan::Opening::EndTag:
                tagBegins();
                state = State::EndTag;
                ++i;
                break;
            case XmlScan::Opening::Comment:
            case XmlScan::Opening::CData:
            case XmlScan::Opening::Instruction:
                closing = XmlScan::MarkupEnd(kind);
                state = State::Closing;
                ++i;
                break;
            case XmlScan::Opening::Declaration:
                state = State::Declaration;
                break; // the byte is the declaration's first
            }
            break;
        }
        case State::StartTag: {
            if (!nameDone) {
                const qint64 end = XmlScan::nameEnd(data, i, size);
                // Keeps at most one byte more than "stream:stream", enough to tell it from a
                // longer name. room goes negative once the name is full and is clamped to 0.
                const qint64 room = streamTag.size() + 1 - name.size();
                name.append(data + i, int(qMin(end - i, qMax<qint64>(room, 0))));
                // A name that runs to the piece's end goes on in the next call from offset 0.
                nameDone = end < size;
            }
            // TagEnd carries its quote state across pieces, so a ">" inside a quoted value never
            // ends the tag.
            const qint64 gt = tagEnd.find(data, i, size);
            if (gt < 0) {
                i = size;
                break;
            }
            state = State::Text;
            startTagEnded(tagEnd.empty(), gt);
            i = gt + 1;
            break;
        }
        case State::EndTag: {
            const void* end = std::memchr(data + i, '>', size_t(size - i));
            if (!end) {
                i = size;
                break;
            }
            i = static_cast<const char*>(end) - data;
            state = State::Text;
            endTagEnded(i);
            ++i;
            break;
        }
        case State::Closing: {
            const qint64 gt = closing.find(data, i, size);
            if (gt < 0) {
                i = size;
                break;
            }
            state = State::Text;
            i = gt + 1;
            break;
        }
        case State::Declaration: {
            const void* end = std::memchr(data + i, '>', size_t(size - i));
            if (!end) {
                i = size;
                break;
            }
            state = State::Text;
            i = static_cast<const char*>(end) - data + 1;
            break;
        }
        }
    }
    if (counting) {
        // The unfinished unit's bytes in this piece are added, and TooLong is marked at the
        // piece's end once the total passes the bound.
        counted += size - countFrom;
        countFrom = 0;
        if (!longMarked && maxBytes > 0 && counted > maxBytes) {
            longMarked = true;
            mark(Mark::TooLong, size);
        }
    }
    marks = nullptr;
    return last;
}
