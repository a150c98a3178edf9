#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

// What every chat message, live or from a history, has in common: its addresses, time and
// direction. The kinds add what the message carries; a receiver tells them apart by a
// downcast. Records are made without a parent and handed over by pointer.
class BaseNotification : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString from MEMBER from)
    Q_PROPERTY(QString to MEMBER to)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QDateTime time MEMBER time)
    Q_PROPERTY(QString operatorName MEMBER operatorName)
    Q_PROPERTY(QString vid MEMBER vid)
    Q_PROPERTY(QString operatorLogin MEMBER operatorLogin)
    Q_PROPERTY(bool incoming MEMBER incoming)
    Q_PROPERTY(bool operatorToOperator MEMBER operatorToOperator)
    Q_PROPERTY(QString fromOperator MEMBER fromOperator)
    Q_PROPERTY(QString toOperator MEMBER toOperator)

public:
    BaseNotification() : QObject(nullptr) {}

    QString from;
    QString to;
    QString id;
    QDateTime time;
    QString operatorName;
    QString vid;
    QString operatorLogin;
    bool incoming = false;
    bool operatorToOperator = false;
    QString fromOperator;
    QString toOperator;
};
