#pragma once

#include "Mail/MimeFile.h"

// A file part marked as an attachment.
class MimeAttachment : public MimeFile
{
    Q_OBJECT
public:
    explicit MimeAttachment(QFile* file);

    void prepare() override;
};
