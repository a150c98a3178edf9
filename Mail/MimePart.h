#pragma once

#include "Mail/MimeContentFormatter.h"

#include <QByteArray>
#include <QObject>
#include <QString>

// One MIME entity: its header lines and its body in a transfer encoding. The text is
// composed once by prepare() and then returned unchanged by toString().
class MimePart : public QObject
{
    Q_OBJECT
public:
    enum Encoding
    {
        Encoding7Bit,
        Encoding8Bit,
        EncodingBase64,
        EncodingQuotedPrintable
    };

    MimePart();
    ~MimePart() override;

    void setContent(const QByteArray& content) { m_content = content; }
    QByteArray getContent() const { return m_content; }
    // Extra header lines, each ending in CR LF, written after the standard ones.
    void setHeader(const QString& header) { m_header = header; }
    QString getHeader() const { return m_header; }
    void addHeaderLine(const QString& line);
    void setContentId(const QString& id) { m_contentId = id; }
    QString getContentId() const { return m_contentId; }
    void setContentName(const QString& name) { m_contentName = name; }
    QString getContentName() const { return m_contentName; }
    void setContentType(const QString& type) { m_contentType = type; }
    QString getContentType() const { return m_contentType; }
    void setCharset(const QString& charset) { m_charset = charset; }
    QString getCharset() const { return m_charset; }
    void setEncoding(Encoding encoding) { m_encoding = encoding; }
    Encoding getEncoding() const { return m_encoding; }
    MimeContentFormatter& getContentFormatter() { return m_formatter; }

    virtual QString toString();
    virtual void prepare();

    static QString encodingName(Encoding encoding);

protected:
    QString m_header;
    QByteArray m_content;
    QString m_contentId;
    QString m_contentName;
    QString m_contentType;
    QString m_charset;
    QString m_boundary;
    Encoding m_encoding = Encoding7Bit;
    QString m_mimeString;
    bool m_prepared = false;
    MimeContentFormatter m_formatter{76};
};
