/*
 * Helpers for reading markup in raw network bytes, each reading only within the span it is given
 * and never decoding text. Opening, TagEnd and MarkupEnd keep a few bytes of state, so a call on
 * the next piece resumes where the last one stopped. nameEnd, Opening::of and Attributes work on
 * one span alone.
 */
#include "Network/Xmpp/XmlScan.h"

#include <cstring>

namespace XmlScan {

bool holdsForbidden(const char* data, qint64 size)
{
    for (qint64 i = 0; i < size; ++i) {
        if (isForbidden(data[i]))
            return true;
    }
    return false;
}

qint64 nameEnd(const char* data, qint64 from, qint64 size)
{
    qint64 i = from;
    while (i < size) {
        const char c = data[i];
        if (isSpace(c) || c == '/' || c == '>' || c == '"' || c == '\'')
            break;
        ++i;
    }
    return i;
}

Opening::Kind Opening::next(char c)
{
    // Byte 0 follows the "<" directly: "/", "?" and "!" name their markup, and anything else is a
    // start tag's first name byte.
    const int at = read++;
    if (at == 0) {
        if (c == '/')
            return EndTag;
        if (c == '?')
            return Instruction;
        return c == '!' ? NeedMore : StartTag;
    }
    // After "<!": the openers that may still follow.
    static const char commentOpener[] = "--";
    static const char cdataOpener[] = "[CDATA[";
    const int k = at - 1;
    // Both openers are matched in step, and each drops out at its first mismatch. For "<!-" then
    // "-" the comment reaches k 1 and wins, while "<!D" fails both at k 0 and gives Declaration.
    comment = comment && k < 2 && c == commentOpener[k];
    cdata = cdata && k < 7 && c == cdataOpener[k];
    if (comment && k == 1)
        return Comment;
    if (cdata && k == 6)
        return CData;
    return comment || cdata ? NeedMore : Declaration;
}

Opening::Kind Opening::of(const char* data, qint64 from, qint64 size, qint64* body)
{
    Opening opening;
    for (qint64 i = from; i < size; ++i) {
        const Kind kind = opening.next(data[i]);
        if (kind == NeedMore)
            continue;
        *body = kind == StartTag || kind == Declaration ? i : i + 1;
        return kind;
    }
    return NeedMore;
}

qint64 TagEnd::find(const char* data, qint64 from, qint64 size)
{
    for (qint64 i = from; i < size; ++i) {
        // An unclosed quote returns -1 with quote kept, so the next piece resumes inside the
        // value.
        if (quote) {
            const void* close = std::memchr(data + i, quote, size_t(size - i));
            if (!close)
                return -1;
            i = static_cast<const char*>(close) - data;
            // previous becomes the quote, so a="/"> is not empty while a="x"/> is.
            previous = quote;
            quote = 0;
            continue;
        }
        const char c = data[i];
        if (c == '>')
            return i;
        if (c == '"' || c == '\'')
            quote = c;
        else
            previous = c;
    }
    return -1;
}

MarkupEnd::MarkupEnd(Opening::Kind kind)
    : closer(kind == Opening::Instruction ? '?'
             : kind == Opening::CData     ? ']'
                                          : '-'),
      doubled(kind != Opening::Instruction)
{
}

qint64 MarkupEnd::find(const char* data, qint64 from, qint64 size)
{
    for (qint64 i = from; i < size;) {
        const void* found = std::memchr(data + i, '>', size_t(size - i));
        if (!found)
            break;
        const qint64 gt = static_cast<const char*>(found) - data;
        // The two bytes before the ">", from this piece or the one before.
        const char one = gt - 1 >= from ? data[gt - 1] : previous;
        const char two = gt - 2 >= from ? data[gt - 2] : gt - 1 >= from ? previous : beforePrevious;
        if (one == closer && (!doubled || two == closer))
            return gt;
        i = gt + 1;
    }
    // The last two bytes are carried, and a one-byte span shifts the pair by one.
    if (size - from >= 2) {
        beforePrevious = data[size - 2];
        previous = data[size - 1];
    } else if (size - from == 1) {
        beforePrevious = previous;
        previous = data[size - 1];
    }
    return -1;
}

bool Attributes::next()
{
    while (at < end && (isSpace(data[at]) || data[at] == '/'))
        ++at;
    if (at >= end || data[at] == '>')
        return false;
    nameBegin = at;
    while (at < end && data[at] != '=' && !isSpace(data[at]) && data[at] != '>')
        ++at;
    nameSize = at - nameBegin;
    while (at < end && (isSpace(data[at]) || data[at] == '='))
        ++at;
    // An attribute without a quoted value ends the reading: at jumps to end, so every later call
    // returns false.
    if (at >= end || (data[at] != '"' && data[at] != '\'')) {
        at = end;
        return false;
    }
    const char quote = data[at++];
    valueBegin = at;
    const void* close = std::memchr(data + at, quote, size_t(end - at));
    at = close ? static_cast<const char*>(close) - data : end;
    valueSize = at - valueBegin;
    if (at < end)
        ++at;
    return true;
}

} // namespace XmlScan
