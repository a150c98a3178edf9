/*
 * Escapes the characters that matter in XML text, and undoes that escaping in the reverse order.
 */
#include "Network/BodyEscaping.h"

namespace BodyEscaping {

QString escape(QString text)
{
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

QString unescape(QString body)
{
    body.replace(QLatin1String("&lt;"), QLatin1String("<"));
    body.replace(QLatin1String("&gt;"), QLatin1String(">"));
    // Last, so "&amp;lt;" becomes "&lt;" and not "<".
    body.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return body;
}

} // namespace BodyEscaping
