#pragma once

#include "Network/Notifications/BaseNotification.h"

// Another operator took over the visitor's chat.
class SeizeNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString login MEMBER login)

public:
    SeizeNotification() = default;

    QString login;
};
