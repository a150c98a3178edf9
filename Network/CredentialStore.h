#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The operator's saved password in the platform's secret service (through qtkeychain),
// filed under the service "Vantorell Desktop Application" with the login as key. There is
// no fallback: without a secret service the password is not saved, a warning goes to the
// debug stream and the file log, and it is never written anywhere in the clear.
class CredentialStore
{
public:
    static QString serviceName();

    // Reads the password saved for login and hands it to done on context's thread ("" when
    // there is none or the store cannot be reached). Returns at once.
    static void read(const QString& login, QObject* context, std::function<void(const QString&)> done);

    // Saves password for login; failures are reported as warnings only. Returns at once.
    static void write(const QString& login, const QString& password);
};
