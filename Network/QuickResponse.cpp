#include "Network/QuickResponse.h"

QString QuickResponse::shortTextOf(const QString& text)
{
    if (text.size() <= 69)
        return QString(text).remove(QLatin1Char('\n'));
    // Both cuts fall between characters: a surrogate pair split there is left out whole.
    int head = 40;
    if (text.at(head - 1).isHighSurrogate() && text.at(head).isLowSurrogate())
        --head;
    int tail = 26;
    const int tailStart = text.size() - tail;
    if (text.at(tailStart).isLowSurrogate() && text.at(tailStart - 1).isHighSurrogate())
        --tail;
    QString result = text.left(head) + QStringLiteral("...") + text.right(tail);
    result.remove(QLatin1Char('\n'));
    return result;
}
