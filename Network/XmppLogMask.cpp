#include "Network/XmppLogMask.h"

#include <QRegularExpression>

namespace {
const QString saslNamespace = QStringLiteral("urn:ietf:params:xml:ns:xmpp-sasl");
const QString legacyAuthNamespace = QStringLiteral("jabber:iq:auth");
} // namespace

QString XmppLogMask::maskText()
{
    return QStringLiteral("********");
}

QString XmppLogMask::mask(const QString& line)
{
    if (!line.contains(saslNamespace) && !line.contains(legacyAuthNamespace))
        return line;

    // The expressions match nothing in text that is not valid UTF-16 (a line cut between the
    // halves of a surrogate pair): such a line is read with the broken half replaced, so that
    // no secret in it is left unhidden.
    QString result = line.isValidUtf16() ? line : QString::fromUtf8(line.toUtf8());
    // An opening tag in the SASL namespace and the payload after it, up to the next tag or the
    // end of the line (a line may end inside the payload, data split across reads; the closing
    // tag is not looked for, so a payload is hidden even where what follows is broken).
    static const QRegularExpression saslPayload(QStringLiteral(
        "(<(auth|response)\\b[^>]*\\bxmlns\\s*=\\s*(['\"])urn:ietf:params:xml:ns:xmpp-sasl\\3[^>]*(?<!/)>)"
        "[^<]*"));
    result.replace(saslPayload, QStringLiteral("\\1") + maskText());

    if (result.contains(legacyAuthNamespace)) {
        // The same for the password or digest of the legacy query: a password the writer could
        // not encode whole is followed by broken end tags, and its first part must not show.
        static const QRegularExpression legacySecret(
            QStringLiteral("(<(password|digest)\\b[^>]*(?<!/)>)[^<]*"));
        result.replace(legacySecret, QStringLiteral("\\1") + maskText());
    }
    return result;
}
