#pragma once

#include "Network/Notifications/BaseNotification.h"

// A file that a visitor sent: its address on a file server, the last part of that address,
// and its size as text once the file transfers have learnt it.
class FileNotification : public BaseNotification
{
    Q_OBJECT
    Q_PROPERTY(QString url MEMBER url)
    Q_PROPERTY(QString fileName MEMBER fileName)
    Q_PROPERTY(QString fileSize MEMBER fileSize)

public:
    // The parent is not taken: the network service owns its records (see Network.h).
    explicit FileNotification(QObject* /*parent*/ = nullptr) {}

    QString url;
    QString fileName;
    QString fileSize;
};
