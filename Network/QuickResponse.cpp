#include "Network/QuickResponse.h"

QString QuickResponse::shortTextOf(const QString& text)
{
    QString result = text.size() > 69 ? text.left(40) + QStringLiteral("...") + text.right(26) : text;
    result.remove(QLatin1Char('\n'));
    return result;
}
