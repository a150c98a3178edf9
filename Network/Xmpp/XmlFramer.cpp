#include "Network/Xmpp/XmlFramer.h"

#include <cstring>

namespace {
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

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
    if (counting)
        return;
    counting = true;
    counted = 0;
    countFrom = at;
}

void XmlFramer::tagBegins()
{
    startCounting(openAt < 0 ? 0 : openAt);
    if (!unitOpen) {
        unitOpen = true;
        deepMarked = false;
        mark(Mark::Begins, openAt);
    }
}

void XmlFramer::unitEnded(qint64 at)
{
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
    if (name == streamTag) {
        // A stream (re)starts: its children are the units.
        unitEnded(at);
        return;
    }
    const int depth = level + 1;
    if (maxDepth > 0 && depth > maxDepth && !deepMarked) {
        deepMarked = true;
        mark(Mark::TooDeep, at + 1);
    }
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
    for (qint64 i = 0; i < size; ++i) {
        if (stopAtEnd && last >= 0) {
            size = last; // the rest is the next call's
            break;
        }
        const char c = data[i];
        switch (state) {
        case State::Text: {
            // Most of a reply is text: jump to the next markup.
            const void* lt = std::memchr(data + i, '<', size_t(size - i));
            const qint64 stop = lt ? static_cast<const char*>(lt) - data : size;
            if (onlySpace) {
                for (qint64 j = i; j < stop; ++j) {
                    if (!isSpace(data[j])) {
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
            i = stop;
            onlySpace = false;
            startCounting(stop);
            openAt = stop;
            state = State::Open;
            break;
        }
        case State::Open:
            if (c == '/') {
                tagBegins();
                state = State::EndTag;
            } else if (c == '?') {
                state = State::Instruction;
                previous = 0;
            } else if (c == '!') {
                state = State::Bang;
                bangRead = 0;
            } else {
                tagBegins();
                state = State::StartTag;
                name = QByteArray(1, c);
                nameDone = false;
                previous = c;
            }
            break;
        case State::StartTag:
            if (c == '"' || c == '\'') {
                quote = c;
                state = State::Quoted;
                nameDone = true;
            } else if (c == '>') {
                state = State::Text;
                startTagEnded(previous == '/', i);
            } else {
                if (!nameDone) {
                    if (isSpace(c) || c == '/')
                        nameDone = true;
                    else if (name.size() <= streamTag.size())
                        name += c;
                }
                previous = c;
            }
            break;
        case State::Quoted: {
            const void* end = std::memchr(data + i, quote, size_t(size - i));
            if (!end) {
                i = size;
                break;
            }
            i = static_cast<const char*>(end) - data;
            state = State::StartTag;
            previous = quote;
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
            break;
        }
        case State::Instruction:
            if (c == '>' && previous == '?')
                state = State::Text;
            previous = c;
            break;
        case State::Bang:
            // "<!--", "<![CDATA[" or a declaration, told apart by what follows "<!".
            ++bangRead;
            if (bangRead == 1 && c == '-') {
                break;
            } else if (bangRead == 2 && c == '-') {
                state = State::Comment;
                previous = beforePrevious = 0;
            } else if (bangRead == 1 && c == '[') {
                state = State::CData;
                previous = beforePrevious = 0;
            } else {
                state = c == '>' ? State::Text : State::Declaration;
            }
            break;
        case State::Comment:
        case State::CData: {
            const char closer = state == State::Comment ? '-' : ']';
            if (c == '>' && previous == closer && beforePrevious == closer)
                state = State::Text;
            beforePrevious = previous;
            previous = c;
            break;
        }
        case State::Declaration:
            if (c == '>')
                state = State::Text;
            break;
        }
    }
    if (counting) {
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
