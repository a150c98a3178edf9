/*
 * Looks up the signing-in login among the scenario's operators and hands the library that
 * operator's password to compare.
 */
#include "tools/standin/StandInAccounts.h"

#include "tools/standin/ServiceScenario.h"

StandInAccounts::StandInAccounts(const ServiceScenario& scenario) : scenario(scenario) {}

QXmppPasswordReply::Error StandInAccounts::getPassword(const QXmppPasswordRequest& request, QString& password)
{
    const ServiceScenario::Operator* account = scenario.findOperator(request.username());
    // A refused login, an unknown login and an empty password all give not-authorized.
    if (scenario.refuseLogin || !account || account->password.isEmpty())
        return QXmppPasswordReply::AuthorizationError;
    password = account->password;
    return QXmppPasswordReply::NoError;
}
