/*
 * Builds the Base64 forms a password may take on the wire, so output can be searched for them.
 */
#include "support/Secrets.h"

namespace Secrets {

QByteArray saslPlain(const QString& login, const QString& password, const QString& authzid)
{
    // With no authzid, the payload begins with a NUL, so saslPlain("anna", "pw") encodes NUL,
    // anna, NUL, pw.
    return (authzid.toUtf8() + QByteArray(1, '\0') + login.toUtf8() + QByteArray(1, '\0') + password.toUtf8())
        .toBase64();
}

QList<QByteArray> forms(const QString& login, const QString& password, const QString& domain)
{
    const QString address = login + QLatin1Char('@') + domain;
    return {password.toUtf8(), saslPlain(login, password), saslPlain(address, password),
            saslPlain(login, password, address), password.toUtf8().toBase64()};
}

} // namespace Secrets
