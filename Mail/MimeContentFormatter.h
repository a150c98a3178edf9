#pragma once

#include <QObject>
#include <QString>

// Folds encoded body text into lines of at most the maximum length.
class MimeContentFormatter : public QObject
{
    Q_OBJECT
public:
    explicit MimeContentFormatter(int maxLength = 76);

    // Quoted-printable text gets soft line breaks ("=" CR LF) that never split an escape;
    // any other text (Base64) is cut into lines of exactly the maximum length.
    QString format(const QString& text, bool quotedPrintable = false) const;

    void setMaxLength(int length) { m_maxLength = length; }
    int getMaxLength() const { return m_maxLength; }

private:
    int m_maxLength;
};
