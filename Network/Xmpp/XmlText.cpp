/*
 * Removes the characters XML 1.0 cannot carry: a first scan stops at the first one to drop, and
 * only then is a copy built from the checked prefix plus each later allowed character or
 * well-formed surrogate pair.
 */
#include "Network/Xmpp/XmlText.h"

namespace {

bool allowed(char16_t c)
{
    // Surrogate halves pass this test, so callers check the pairing themselves.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c < 0xFFFE);
}

} // namespace

namespace XmlText {

QString withoutInvalidCharacters(const QString& text)
{
    const int size = text.size();
    int i = 0;
    // Most texts are clean: find the first character to drop before copying anything.
    for (; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            ++i;
            continue;
        }
        if (QChar::isSurrogate(c) || !allowed(c))
            break;
    }
    if (i == size)
        return text;

    QString result;
    result.reserve(size);
    result.append(text.constData(), i);
    for (; i < size; ++i) {
        const char16_t c = text.at(i).unicode();
        // An unpaired surrogate falls through to the next test and is dropped there.
        if (QChar::isHighSurrogate(c) && i + 1 < size && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            result.append(text.at(i));
            result.append(text.at(++i));
            continue;
        }
        if (!QChar::isSurrogate(c) && allowed(c))
            result.append(text.at(i));
    }
    return result;
}

} // namespace XmlText
