/*
 * Turns a message into mail text. toString writes the From, To, Cc and Subject headers, then
 * MIME-Version, then whatever the content part composes. Display names and the subject go out as
 * UTF-8 encoded words in Base64 or Q form, or as plain text, depending on the header encoding.
 * Addresses lose their control characters first. Bcc recipients are kept in their list for the
 * SMTP client and never appear in the text.
 */
#include "Mail/MimeMessage.h"

#include "Mail/EmailAddress.h"
#include "Mail/HeaderText.h"
#include "Mail/MimeMultiPart.h"
#include "Mail/QuotedPrintable.h"

#include <typeinfo>

namespace {
const QLatin1String crlf("\r\n");

// The Q form of an encoded word: quoted-printable, with blanks as "_" and ":" escaped.
QString qEncoded(const QString& text)
{
    // Example: "a b:c" becomes "a_b=3Ac"; the escapes that encode writes pass through unchanged.
    QString encoded = QuotedPrintable::encode(text.toUtf8());
    encoded.replace(QLatin1Char(' '), QLatin1Char('_'));
    encoded.replace(QLatin1String(":"), QLatin1String("=3A"));
    return encoded;
}
} // namespace

MimeMessage::MimeMessage(bool createAutoMimeContent)
{
    if (createAutoMimeContent) {
        // This content is held in m_ownContent too, so the destructor frees only it, even after
        // setContent points m_content elsewhere.
        m_ownContent = new MimeMultiPart(MimeMultiPart::Related);
        m_content = m_ownContent;
    }
}

MimeMessage::~MimeMessage()
{
    delete m_ownContent;
}

void MimeMessage::addRecipient(EmailAddress* recipient, RecipientType type)
{
    switch (type) {
    case To:
        m_recipientsTo.append(recipient);
        break;
    case Cc:
        m_recipientsCc.append(recipient);
        break;
    case Bcc:
        m_recipientsBcc.append(recipient);
        break;
    }
}

const QList<EmailAddress*>& MimeMessage::getRecipients(RecipientType type) const
{
    switch (type) {
    case Cc:
        return m_recipientsCc;
    case Bcc:
        return m_recipientsBcc;
    default:
        return m_recipientsTo;
    }
}

void MimeMessage::addPart(MimePart* part)
{
    // typeid matches only an exact MimeMultiPart, not a subclass. For any other content, or none,
    // the part is silently dropped.
    if (m_content && typeid(*m_content) == typeid(MimeMultiPart))
        static_cast<MimeMultiPart*>(m_content)->addPart(part);
}

QList<MimePart*> MimeMessage::getParts() const
{
    // qobject_cast also accepts subclasses, unlike the check in addPart. A single non-multipart
    // content comes back as a one-element list.
    if (auto* multi = qobject_cast<MimeMultiPart*>(m_content))
        return multi->getParts();
    if (m_content)
        return {m_content};
    return {};
}

QString MimeMessage::encodedName(const EmailAddress* address) const
{
    const QString name = address ? address->getName() : QString();
    // Each result starts with a space, so it can follow "From:" or a comma directly. An empty name
    // adds nothing, which gives "From: <a@x>".
    if (name.isEmpty())
        return QString();
    switch (m_headerEncoding) {
    case MimePart::EncodingBase64:
        // Example: "Ann" gives " =?utf-8?B?QW5u?=".
        return QLatin1String(" =?utf-8?B?") + QString::fromLatin1(name.toUtf8().toBase64()) +
               QLatin1String("?=");
    case MimePart::EncodingQuotedPrintable:
        return QLatin1String(" =?utf-8?Q?") + qEncoded(name) + QLatin1String("?=");
    default:
        return QLatin1Char(' ') + HeaderText::safeText(name);
    }
}

QString MimeMessage::addressOf(const EmailAddress* address)
{
    // An address with a line break is refused by the client; it never gets to shape a header.
    return address ? HeaderText::withoutControls(address->getAddress()) : QString();
}

QString MimeMessage::mailboxList(const QList<EmailAddress*>& list) const
{
    QStringList entries;
    for (const EmailAddress* address : list) {
        // Entries are joined by a bare comma; each entry's leading space does the spacing.
        // Example: "Ann" at a@x and an unnamed b@y give " Ann <a@x>, <b@y>".
        entries << encodedName(address) + QLatin1String(" <") + addressOf(address) + QLatin1Char('>');
    }
    return entries.join(QLatin1Char(','));
}

QString MimeMessage::toString()
{
    QString text = QLatin1String("From:") + encodedName(m_sender) + QLatin1String(" <") +
                   addressOf(m_sender) + QLatin1Char('>') + crlf;
    // The To line is written even when the list is empty; Cc is written only when it has entries.
    text += QLatin1String("To:") + mailboxList(m_recipientsTo) + crlf;
    if (!m_recipientsCc.isEmpty())
        text += QLatin1String("Cc:") + mailboxList(m_recipientsCc) + crlf;

    text += QLatin1String("Subject: ");
    switch (m_headerEncoding) {
    case MimePart::EncodingBase64:
        text += QLatin1String("=?utf-8?B?") + QString::fromLatin1(m_subject.toUtf8().toBase64()) +
                QLatin1String("?=");
        break;
    case MimePart::EncodingQuotedPrintable:
        text += QLatin1String("=?utf-8?Q?") + qEncoded(m_subject) + QLatin1String("?=");
        break;
    default:
        text += HeaderText::safeText(m_subject);
        break;
    }
    text += crlf;
    text += QLatin1String("MIME-Version: 1.0") + crlf;
    // Without content the text stops after MIME-Version. The content supplies its own header
    // lines, the blank line and the body.
    if (m_content)
        text += m_content->toString();
    return text;
}
