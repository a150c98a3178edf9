#pragma once

#include "Network/Notifications/BaseNotification.h"

// A chat message's text.
class TextNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)

public:
    // The parent is not taken: the network service owns its records (see Network.h).
    explicit TextNotification(QObject* /*parent*/ = nullptr) {}

    QString text;
};
