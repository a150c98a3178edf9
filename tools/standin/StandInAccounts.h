#pragma once

#include <QXmppPasswordChecker.h>

struct StandInScenario;

// Checks a sign-in against the scenario's operator accounts. It offers no way to read a
// password back, so the server offers PLAIN only (inside TLS when TLS is on).
class StandInAccounts : public QXmppPasswordChecker
{
public:
    explicit StandInAccounts(const StandInScenario& scenario);

protected:
    QXmppPasswordReply::Error getPassword(const QXmppPasswordRequest& request, QString& password) override;

private:
    const StandInScenario& scenario;
};
