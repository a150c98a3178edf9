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

bool XmlFramer::startTagEnded(bool empty)
{
    if (name == streamTag) {
        // A stream (re)starts: its children are the units.
        depth = 1;
        return true;
    }
    if (empty)
        return depth <= 1;
    ++depth;
    return false;
}

bool XmlFramer::endTagEnded()
{
    if (depth > 0)
        --depth;
    return depth <= 1;
}

qint64 XmlFramer::feed(const char* data, qint64 size, QVector<qint64>* ends, qint64 base)
{
    qint64 last = -1;
    const auto unitEnds = [&](qint64 at) {
        last = at + 1;
        onlySpace = true;
        if (ends)
            ends->append(base + last);
    };
    for (qint64 i = 0; i < size; ++i) {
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
                        break;
                    }
                }
            }
            if (!lt)
                return last;
            i = stop;
            onlySpace = false;
            state = State::Open;
            break;
        }
        case State::Open:
            if (c == '/') {
                state = State::EndTag;
            } else if (c == '?') {
                state = State::Instruction;
                previous = 0;
            } else if (c == '!') {
                state = State::Bang;
                bangRead = 0;
            } else {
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
                if (startTagEnded(previous == '/'))
                    unitEnds(i);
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
            if (!end)
                return last;
            i = static_cast<const char*>(end) - data;
            state = State::StartTag;
            previous = quote;
            break;
        }
        case State::EndTag: {
            const void* end = std::memchr(data + i, '>', size_t(size - i));
            if (!end)
                return last;
            i = static_cast<const char*>(end) - data;
            state = State::Text;
            if (endTagEnded())
                unitEnds(i);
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
    return last;
}
