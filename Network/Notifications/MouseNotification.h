#pragma once

#include "Network/Notifications/BaseNotification.h"

// The visitor's mouse data, the raw message body.
class MouseNotification : public BaseNotification
{
    Q_OBJECT

public:
    // The parent is not taken: the network service owns its records (see Network.h).
    explicit MouseNotification(QObject* /*parent*/ = nullptr) {}

    QString data;
};
