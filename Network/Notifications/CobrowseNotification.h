#pragma once

#include "Network/Notifications/BaseNotification.h"

// Co-browsing data, the raw message body.
class CobrowseNotification : public BaseNotification
{
    Q_OBJECT

public:
    // The parent is not taken: the network service owns its records (see Network.h).
    explicit CobrowseNotification(QObject* /*parent*/ = nullptr) {}

    QString data;
};
