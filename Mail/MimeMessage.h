#pragma once

#include "Mail/MimePart.h"

#include <QList>
#include <QObject>
#include <QString>

class EmailAddress;

// A mail message: sender, recipients, subject and one MIME entity as its content. The
// message does not own its addresses or the parts added to its content; it owns only
// the multipart content it creates itself.
class MimeMessage : public QObject
{
public:
    enum RecipientType
    {
        To,
        Cc,
        Bcc
    };

    explicit MimeMessage(bool createAutoMimeContent = true);
    ~MimeMessage() override;

    void setSender(EmailAddress* sender) { m_sender = sender; }
    EmailAddress* getSender() const { return m_sender; }
    void addRecipient(EmailAddress* recipient, RecipientType type = To);
    void addTo(EmailAddress* recipient) { addRecipient(recipient, To); }
    void addCc(EmailAddress* recipient) { addRecipient(recipient, Cc); }
    void addBcc(EmailAddress* recipient) { addRecipient(recipient, Bcc); }
    const QList<EmailAddress*>& getRecipients(RecipientType type = To) const;
    void setSubject(const QString& subject) { m_subject = subject; }
    QString getSubject() const { return m_subject; }
    void setContent(MimePart* content) { m_content = content; }
    MimePart* getContent() const { return m_content; }
    // Appends to the content only when it is a plain multipart.
    void addPart(MimePart* part);
    QList<MimePart*> getParts() const;
    void setHeaderEncoding(MimePart::Encoding encoding) { m_headerEncoding = encoding; }

    virtual QString toString();

private:
    QString encodedName(const EmailAddress* address) const;
    QString mailboxList(const QList<EmailAddress*>& list) const;
    static QString addressOf(const EmailAddress* address);

    EmailAddress* m_sender = nullptr;
    QList<EmailAddress*> m_recipientsTo;
    QList<EmailAddress*> m_recipientsCc;
    QList<EmailAddress*> m_recipientsBcc;
    QString m_subject;
    MimePart* m_content = nullptr;
    MimePart::Encoding m_headerEncoding = MimePart::Encoding8Bit;
    MimePart* m_ownContent = nullptr;
};
