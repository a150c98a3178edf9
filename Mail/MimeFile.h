#pragma once

#include "Mail/MimePart.h"

class QFile;

// A part whose body is a file's bytes, read when the part is composed. The part owns the
// file object.
class MimeFile : public MimePart
{
    Q_OBJECT
public:
    explicit MimeFile(QFile* file);
    ~MimeFile() override;

    void prepare() override;

protected:
    QFile* m_file;
};
