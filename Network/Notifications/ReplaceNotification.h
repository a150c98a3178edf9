#pragma once

#include "Network/Notifications/BaseNotification.h"

// A correction of the earlier message baseId: its new text.
class ReplaceNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString baseId MEMBER baseId)
    Q_PROPERTY(QString text MEMBER text)

public:
    ReplaceNotification() = default;

    QString baseId;
    QString text;
};
