/*
 * Adds the operator under login, replacing any account stored there.
 */
#include "tools/standin/StandInScenario.h"

void StandInScenario::addOperator(const QString& login, const QString& password, const QString& displayName)
{
    operators.insert(login, Operator{password, displayName});
}
