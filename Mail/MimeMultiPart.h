#pragma once

#include "Mail/MimePart.h"

#include <QList>

// A multipart container; its body is its parts between boundary delimiters. The parts
// are not owned.
class MimeMultiPart : public MimePart
{
    Q_OBJECT
public:
    enum MultiPartType
    {
        Mixed,
        Digest,
        Alternative,
        Related,
        Report,
        Signed,
        Encrypted
    };

    explicit MimeMultiPart(MultiPartType type = Related);

    void addPart(MimePart* part) { m_parts.append(part); }
    const QList<MimePart*>& getParts() const { return m_parts; }
    void setMimeType(MultiPartType type);
    MultiPartType getMimeType() const { return m_type; }

    void prepare() override;

protected:
    QList<MimePart*> m_parts;
    MultiPartType m_type;
};
