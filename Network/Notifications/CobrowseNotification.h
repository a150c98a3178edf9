#pragma once

#include "Network/Notifications/BaseNotification.h"

// Co-browsing data, the raw message body.
class CobrowseNotification : public BaseNotification
{
    Q_OBJECT

public:
    // The parent is not taken: records are owned by whoever receives them.
    explicit CobrowseNotification(QObject* /*parent*/ = nullptr) {}

    QString data;
};
