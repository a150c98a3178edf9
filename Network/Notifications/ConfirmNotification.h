#pragma once

#include "Network/Notifications/BaseNotification.h"

// A delivery receipt for the message baseId.
class ConfirmNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString baseId MEMBER baseId)

public:
    ConfirmNotification() = default;

    QString baseId;
};
