#pragma once

#include <QMap>
#include <QString>

// What the stand-in of the chat service knows and answers: its operator accounts now;
// visitors, histories, other operators and quick responses join it as the console learns
// to ask for them. Plain data, read by the server's parts on every request, so a test can
// change it while a session runs.
struct StandInScenario
{
    struct Operator
    {
        QString password;
        QString displayName;
    };

    // Operator accounts by login.
    QMap<QString, Operator> operators;

    // Every sign-in fails with not-authorized while set.
    bool refuseLogin = false;

    // Whether an operator's presence is echoed to the resource that sent it.
    bool echoPresence = true;

    // Whether the sign-in query ("consultant:init") is answered.
    bool answerInit = true;

    // Seconds by which the service's clock in the sign-in reply lags behind the local one.
    int clockLagSeconds = 0;

    // The visitor-list interval that the sign-in reply names.
    int visitorListInterval = 30;

    void addOperator(const QString& login, const QString& password, const QString& displayName);
};
