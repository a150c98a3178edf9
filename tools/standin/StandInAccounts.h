#pragma once

#include <QXmppPasswordChecker.h>

class ServiceScenario;

// Checks a sign-in against the scenario's operators that have a password. It offers no way
// to read a password back, so the server offers PLAIN only (inside TLS when TLS is on).
class StandInAccounts : public QXmppPasswordChecker
{
public:
    explicit StandInAccounts(const ServiceScenario& scenario);

protected:
    QXmppPasswordReply::Error getPassword(const QXmppPasswordRequest& request, QString& password) override;

private:
    const ServiceScenario& scenario;
};
