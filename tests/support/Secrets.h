#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// What a password looks like on its way out, for the tests that prove it is never written
// or shown in the clear.
namespace Secrets {

// The SASL PLAIN payload in Base64: authzid, NUL, login, NUL, password.
QByteArray saslPlain(const QString& login, const QString& password, const QString& authzid = QString());
// Every form the password of login on domain may take: itself, in Base64, and the PLAIN
// payload with the bare login, the full address, and both.
QList<QByteArray> forms(const QString& login, const QString& password, const QString& domain);

} // namespace Secrets
