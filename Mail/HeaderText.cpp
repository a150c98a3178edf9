/*
 * Finds and strips control characters that would break a header line. Text that holds them becomes
 * UTF-8 Base64 encoded words, split only at character boundaries so that each word stays within
 * the size limit.
 */
#include "Mail/HeaderText.h"

#include <QStringList>

namespace {
bool isControl(QChar c)
{
    const ushort u = c.unicode();
    // Tab is the one C0 character allowed raw; DEL counts as a control.
    return (u < 0x20 && u != '\t') || u == 0x7f;
}

// The UTF-8 bytes of one encoded word: 45 give 60 Base64 characters, 72 with the frame.
constexpr int wordBytes = 45;
} // namespace

namespace HeaderText {

bool hasControls(const QString& text)
{
    for (const QChar c : text) {
        if (isControl(c))
            return true;
    }
    return false;
}

QString encodedWords(const QString& text, const QString& separator)
{
    QStringList words;
    QByteArray chunk;
    const auto flush = [&] {
        words << QLatin1String("=?utf-8?B?") + QString::fromLatin1(chunk.toBase64()) + QLatin1String("?=");
        chunk.clear();
    };
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is one character: both halves go into the same word.
        const int length =
            text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate() ? 2 : 1;
        const QByteArray bytes = text.mid(i, length).toUtf8();
        // Example: thirty two-byte characters make 60 bytes; the 23rd would bring the chunk to 46,
        // so the words hold 22 and 8 characters.
        if (chunk.size() + bytes.size() > wordBytes)
            flush();
        chunk += bytes;
        i += length - 1;
    }
    // Empty text still gives one encoded word with no payload.
    if (!chunk.isEmpty() || words.isEmpty())
        flush();
    return words.join(separator);
}

QString safeText(const QString& text)
{
    return hasControls(text) ? encodedWords(text) : text;
}

QString withoutControls(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (const QChar c : text) {
        if (!isControl(c))
            result.append(c);
    }
    return result;
}

} // namespace HeaderText
