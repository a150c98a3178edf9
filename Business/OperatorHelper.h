#pragma once

#include <QObject>
#include <QString>
#include <QVector>

class Operator;

// The other operators of the same account, as the network service last delivered them.
// Interface thread only.
class OperatorHelper : public QObject
{
    Q_OBJECT
public:
    explicit OperatorHelper(QObject* parent = nullptr);
    ~OperatorHelper() override;

    // The current list itself, not a copy; readers take it again when updated() fires.
    QVector<Operator*>* items();
    // The name of the first operator with exactly that login, or "yyy".
    QString getNameByLogin(QString login);

public slots:
    void update();

signals:
    void updated();

private slots:
    void operatorsLoaded(QVector<Operator*>* operators);

private:
    QVector<Operator*>* current;
};
