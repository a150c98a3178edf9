/*
 * Counts the characters on the current line and puts a break in front of any character that would
 * pass the limit. MimePart passes its Base64 or quoted-printable body through it.
 */
#include "Mail/MimeContentFormatter.h"

MimeContentFormatter::MimeContentFormatter(int maxLength) : m_maxLength(maxLength) {}

QString MimeContentFormatter::format(const QString& text, bool quotedPrintable) const
{
    QString out;
    out.reserve(text.size() + text.size() / qMax(1, m_maxLength) * 3 + 3);
    int column = 0;
    for (const QChar c : text) {
        if (quotedPrintable) {
            if (c == QLatin1Char('\n')) {
                out.append(c);
                column = 0;
                continue;
            }
            // Leave room for the trailing "=", and keep an escape and its two digits together.
            if (column >= m_maxLength - 1 || (c == QLatin1Char('=') && column >= m_maxLength - 3)) {
                out.append(QLatin1String("=\r\n"));
                column = 0;
            }
        } else if (column >= m_maxLength) {
            out.append(QLatin1String("\r\n"));
            column = 0;
        }
        out.append(c);
        ++column;
    }
    return out;
}
