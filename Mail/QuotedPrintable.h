#pragma once

#include <QByteArray>
#include <QString>

// Quoted-printable transfer encoding of bytes (RFC 2045), without line folding: line
// breaks of the input are escaped like every other control byte.
class QuotedPrintable
{
public:
    static QString encode(const QByteArray& input);
    // "=" and two upper-case hexadecimal digits give one byte; an "=" not followed by two
    // such digits is kept as it is. Soft line breaks are not recognised.
    static QByteArray decode(const QString& input);
};
