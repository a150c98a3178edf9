/*
 * Encodes bytes as quoted-printable text and decodes it back. encode keeps printable ASCII other
 * than "=" and writes every other byte as "=" followed by two upper-case hex digits. decode turns
 * each such escape back into its byte and turns the plain characters between escapes into UTF-8
 * bytes.
 */
#include "Mail/QuotedPrintable.h"

namespace {
const char hexDigits[] = "0123456789ABCDEF";

int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}
} // namespace

QString QuotedPrintable::encode(const QByteArray& input)
{
    QString out;
    out.reserve(input.size() * 3);
    for (const char ch : input) {
        const auto byte = static_cast<unsigned char>(ch);
        // A space is kept, while tab, CR and LF are escaped. Example: "a=b\n" becomes "a=3Db=0A".
        if ((byte >= 0x20 && byte <= 0x3C) || (byte >= 0x3E && byte <= 0x7E)) {
            out.append(QLatin1Char(ch));
        } else {
            out.append(QLatin1Char('='));
            out.append(QLatin1Char(hexDigits[byte >> 4]));
            out.append(QLatin1Char(hexDigits[byte & 0x0F]));
        }
    }
    return out;
}

QByteArray QuotedPrintable::decode(const QString& input)
{
    QByteArray out;
    out.reserve(input.size());
    QString plain; // a run of ordinary characters, converted at once so surrogate pairs stay whole
    for (int i = 0; i < input.size(); ++i) {
        // The check i + 2 < size requires two characters after the "=". If either is not an
        // upper-case hex digit, the "=" is copied as plain text.
        if (input.at(i) == QLatin1Char('=') && i + 2 < input.size()) {
            const int high = hexValue(input.at(i + 1));
            const int low = hexValue(input.at(i + 2));
            if (high >= 0 && low >= 0) {
                // Pending plain text is flushed before the decoded byte, so the output keeps the
                // input's order.
                out.append(plain.toUtf8());
                plain.clear();
                out.append(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        plain.append(input.at(i));
    }
    out.append(plain.toUtf8());
    return out;
}
