/*
 * Composes one MIME entity. prepare writes the Content-Type line with its optional name, charset
 * and boundary, then the transfer encoding, an optional Content-ID, the extra header lines, a
 * blank line and the encoded body, and caches the result. Subclasses fill m_content or m_header
 * first and call this prepare last.
 */
#include "Mail/MimePart.h"

#include "Mail/HeaderText.h"
#include "Mail/QuotedPrintable.h"

namespace {
const QLatin1String crlf("\r\n");

// 7bit and 8bit bodies are text: the content up to its first NUL byte.
QString textUpToNul(const QByteArray& content)
{
    // Example: the bytes "ab\0cd" give the text "ab".
    const int nul = content.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? content : content.left(nul));
}

// A file name between the quotes of the name parameter. One that would end the quotes or
// the line goes out as one encoded word, which mail programs decode there too.
QString quotedName(const QString& name)
{
    if (HeaderText::hasControls(name) || name.contains(QLatin1Char('"')) || name.contains(QLatin1Char('\\')))
        return HeaderText::encodedWords(name, QString());
    return name;
}
} // namespace

MimePart::MimePart() = default;
MimePart::~MimePart() = default;

void MimePart::addHeaderLine(const QString& line)
{
    m_header += line + crlf;
}

QString MimePart::toString()
{
    // After the first call, later changes show only if prepare is called directly.
    if (!m_prepared)
        prepare();
    return m_mimeString;
}

QString MimePart::encodingName(Encoding encoding)
{
    switch (encoding) {
    case Encoding7Bit:
        return QStringLiteral("7bit");
    case Encoding8Bit:
        return QStringLiteral("8bit");
    case EncodingBase64:
        return QStringLiteral("base64");
    case EncodingQuotedPrintable:
        return QStringLiteral("quoted-printable");
    }
    // Reached only for a value outside the enum, which leaves the encoding name empty.
    return QString();
}

void MimePart::prepare()
{
    using HeaderText::withoutControls;
    QString text = QLatin1String("Content-Type: ") + withoutControls(m_contentType);
    if (!m_contentName.isEmpty())
        text += QLatin1String("; name=\"") + quotedName(m_contentName) + QLatin1Char('"');
    if (!m_charset.isEmpty())
        text += QLatin1String("; charset=") + withoutControls(m_charset);
    if (!m_boundary.isEmpty())
        text += QLatin1String("; boundary=") + withoutControls(m_boundary);
    text += crlf;
    text += QLatin1String("Content-Transfer-Encoding: ") + encodingName(m_encoding) + crlf;
    if (!m_contentId.isEmpty())
        text += QLatin1String("Content-ID: <") + withoutControls(m_contentId) + QLatin1Char('>') + crlf;
    text += m_header;
    text += crlf;

    // Text bodies are not folded. Base64 is cut every 76 characters, and quoted-printable gets
    // soft breaks.
    switch (m_encoding) {
    case Encoding7Bit:
    case Encoding8Bit:
        text += textUpToNul(m_content);
        break;
    case EncodingBase64:
        text += m_formatter.format(QString::fromLatin1(m_content.toBase64()), false);
        break;
    case EncodingQuotedPrintable:
        text += m_formatter.format(QuotedPrintable::encode(m_content), true);
        break;
    }
    // The closing CR LF ends the body, so a delimiter written next starts on its own line.
    text += crlf;

    m_mimeString = text;
    m_prepared = true;
}
