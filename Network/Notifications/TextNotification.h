#pragma once

#include "Network/Notifications/BaseNotification.h"

// A chat message's text.
class TextNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)

public:
    // The parent is not taken: records are owned by whoever receives them.
    explicit TextNotification(QObject* /*parent*/ = nullptr) {}

    QString text;
};
