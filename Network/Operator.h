#pragma once

#include <QObject>
#include <QString>
#include <QVector>

// Another operator of the same customer account, as the operator-list reply gives it.
class Operator : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString login MEMBER login)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString state MEMBER state)
    Q_PROPERTY(QString avatar MEMBER avatar)
    Q_PROPERTY(QString description MEMBER description)
    Q_PROPERTY(bool isOnDesktop MEMBER isOnDesktop)

public:
    explicit Operator(QObject* parent = nullptr) : QObject(parent) {}

    QString login;
    QString name;
    QString state;
    QString avatar;
    QString description;
    bool isOnDesktop = false;
    QVector<int> departments;
};
