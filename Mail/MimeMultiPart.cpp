/*
 * Builds a multipart body. Each non-null part is prepared again and written after a "--boundary"
 * line, and a closing "--boundary--" line follows. The whole is stored as UTF-8 content, which
 * MimePart::prepare then wraps in headers. The boundary is the hex MD5 of one random byte, chosen
 * once in the constructor.
 */
#include "Mail/MimeMultiPart.h"

#include <QCryptographicHash>
#include <QtGlobal>

namespace {
const char* const MULTI_PART_NAMES[] = {"multipart/mixed",    "multipart/digest", "multipart/alternative",
                                        "multipart/related",  "multipart/report", "multipart/signed",
                                        "multipart/encrypted"};

QString newBoundary()
{
    // Drawn from the calling thread's generator, which the core seeds at start.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    const char byte = static_cast<char>(qrand() & 0xFF);
    QT_WARNING_POP
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray(1, byte), QCryptographicHash::Md5).toHex());
}
} // namespace

MimeMultiPart::MimeMultiPart(MultiPartType type)
{
    setMimeType(type);
    m_encoding = Encoding8Bit;
    m_boundary = newBoundary();
}

void MimeMultiPart::setMimeType(MultiPartType type)
{
    m_type = type;
    // For a value outside the enum, m_type still changes but the content type keeps its earlier
    // text.
    if (type >= Mixed && type <= Encrypted)
        m_contentType = QString::fromLatin1(MULTI_PART_NAMES[type]);
}

void MimeMultiPart::prepare()
{
    const QString delimiter = QLatin1String("--") + m_boundary;
    QString body;
    for (MimePart* part : qAsConst(m_parts)) {
        if (!part)
            continue;
        body += delimiter + QLatin1String("\r\n");
        // The part is prepared here directly, bypassing toString's once-only check, so each
        // composition of the multipart rereads its parts.
        part->prepare();
        body += part->toString();
    }
    body += delimiter + QLatin1String("--\r\n");
    m_content = body.toUtf8();
    MimePart::prepare();
}
