#pragma once

#include "Mail/MimePart.h"

// A plain text part, sent as UTF-8 in 8bit.
class MimeText : public MimePart
{
public:
    explicit MimeText(const QString& text = QString());

    void setText(const QString& text) { m_text = text; }
    QString getText() const { return m_text; }

    void prepare() override;

protected:
    QString m_text;
};
