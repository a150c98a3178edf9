#pragma once

#include "Network/Notifications/BaseNotification.h"

// A redirect notice between operators: an operator hands the visitor to us (Notify), or
// the answer to our own redirect (Ok, Fail).
class RedirectNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString message MEMBER message)
    Q_PROPERTY(Types type MEMBER type)

public:
    enum Types
    {
        Redirect = 0,
        Notify = 1,
        Ok = 2,
        Fail = 3
    };
    Q_ENUM(Types)

    // The parent is not taken: the network service owns its records (see Network.h).
    explicit RedirectNotification(QObject* /*parent*/ = nullptr) {}

    QString login;
    QString message;
    Types type = Redirect;
};
