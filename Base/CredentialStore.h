#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The platform's secret service (through qtkeychain), where every secret of the console
// lives, filed under a service name with a key. There is no fallback: without a secret
// service nothing is saved or found, and nothing is ever written anywhere in the clear.
class CredentialStore
{
public:
    // The operator's password, keyed by the login.
    static QString serviceName();
    // The bug-report mail account's password, keyed by the account name.
    static QString bugReportServiceName();

    struct Answer
    {
        enum Result
        {
            Found,
            Missing, // no entry (or no key to look for)
            Failed   // the secret service could not be asked or did not answer
        };
        Result result = Missing;
        QString secret;
        QString error; // the secret service's own text, unless found
    };

    // Hands the answer to done on context's thread; returns at once.
    static void read(const QString& service, const QString& key, QObject* context,
                     std::function<void(const Answer&)> done);
    // Saves secret under key; done, when given, gets "" or the error text on the
    // application's thread (where every job of the secret service runs). Returns at once.
    static void write(const QString& service, const QString& key, const QString& secret,
                      std::function<void(const QString& error)> done = {});
};
