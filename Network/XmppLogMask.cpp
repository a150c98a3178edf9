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

    QString result = line;
    // A whole element: opening tag in the SASL namespace, payload, closing tag.
    static const QRegularExpression saslElement(QStringLiteral(
        "(<(auth|response)\\b[^>]*\\bxmlns\\s*=\\s*(['\"])urn:ietf:params:xml:ns:xmpp-sasl\\3[^>]*(?<!/)>)"
        "[^<]*(</\\2\\s*>)"));
    result.replace(saslElement, QStringLiteral("\\1") + maskText() + QStringLiteral("\\4"));
    // A line that ends inside the payload (data split across reads): hide the rest of it.
    static const QRegularExpression saslTail(QStringLiteral(
        "(<(auth|response)\\b[^>]*\\bxmlns\\s*=\\s*(['\"])urn:ietf:params:xml:ns:xmpp-sasl\\3[^>]*"
        "(?<!/)>)[^<]+$"));
    result.replace(saslTail, QStringLiteral("\\1") + maskText());

    if (result.contains(legacyAuthNamespace)) {
        static const QRegularExpression legacySecret(
            QStringLiteral("(<(password|digest)\\b[^>]*>)[^<]*(</\\2\\s*>)"));
        result.replace(legacySecret, QStringLiteral("\\1") + maskText() + QStringLiteral("\\3"));
    }
    return result;
}
