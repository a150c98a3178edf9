#pragma once

#include "Network/Notifications/BaseNotification.h"

// The state of a chat invitation shown to a visitor.
class InvitationNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString text MEMBER text)
    Q_PROPERTY(bool pending MEMBER pending NOTIFY pendingChanged)
    Q_PROPERTY(bool accepted MEMBER accepted NOTIFY acceptedChanged)

public:
    InvitationNotification() = default;

    QString text;
    bool pending = false;
    bool accepted = false;

signals:
    void acceptedChanged();
    void pendingChanged();
};
