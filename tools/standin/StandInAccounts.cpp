#include "tools/standin/StandInAccounts.h"

#include "tools/standin/StandInScenario.h"

StandInAccounts::StandInAccounts(const StandInScenario& scenario) : scenario(scenario) {}

QXmppPasswordReply::Error StandInAccounts::getPassword(const QXmppPasswordRequest& request, QString& password)
{
    const auto account = scenario.operators.constFind(request.username());
    if (scenario.refuseLogin || account == scenario.operators.constEnd())
        return QXmppPasswordReply::AuthorizationError;
    password = account->password;
    return QXmppPasswordReply::NoError;
}
