#pragma once

#include "Network/Notifications/BaseNotification.h"

// A visitor's typing preview: what the visitor has typed so far.
class TypingNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)

public:
    // The parent is not taken: the network service owns its records (see Network.h).
    explicit TypingNotification(QObject* /*parent*/ = nullptr) {}

    QString text;
};
