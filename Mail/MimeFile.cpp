#include "Mail/MimeFile.h"

#include <QFile>
#include <QFileInfo>

MimeFile::MimeFile(QFile* file) : m_file(file)
{
    m_contentType = QStringLiteral("application/octet-stream");
    if (m_file)
        m_contentName = QFileInfo(m_file->fileName()).fileName();
    m_encoding = EncodingBase64;
}

MimeFile::~MimeFile()
{
    delete m_file;
}

void MimeFile::prepare()
{
    // A file that cannot be read gives an empty body, not an error.
    m_content.clear();
    if (m_file && m_file->open(QIODevice::ReadOnly)) {
        m_content = m_file->readAll();
        m_file->close();
    }
    MimePart::prepare();
}
