#pragma once

#include "Network/Notifications/BaseNotification.h"

#include <QJsonDocument>

// A command of the service in JSON: its type, its value parsed as a JSON document, and the
// value's text when that text is not a JSON array or object.
class DesktopCommand : public BaseNotification
{
    Q_OBJECT

public:
    DesktopCommand() = default;

    QString type;
    QJsonDocument document;
    QString rawValue;
};
