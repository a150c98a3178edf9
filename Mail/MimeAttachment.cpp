#include "Mail/MimeAttachment.h"

namespace {
const QLatin1String dispositionLine("Content-disposition: attachment\r\n");
}

MimeAttachment::MimeAttachment(QFile* file) : MimeFile(file) {}

void MimeAttachment::prepare()
{
    // A multipart prepares its parts each time it is composed: add the line only once.
    if (!m_header.contains(dispositionLine))
        m_header += dispositionLine;
    MimeFile::prepare();
}
