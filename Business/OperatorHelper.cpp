#include "Business/OperatorHelper.h"

#include "Business/Core.h"
#include "Business/LogCategories.h"
#include "Network/Network.h"
#include "Network/Operator.h"

#include <QDebug>

OperatorHelper::OperatorHelper(QObject* parent) : QObject(parent), current(new QVector<Operator*>)
{
    connect(Core::network(), &Network::operatorsLoaded, this, &OperatorHelper::operatorsLoaded);
}

OperatorHelper::~OperatorHelper()
{
    qDeleteAll(*current);
    delete current;
}

QVector<Operator*>* OperatorHelper::items()
{
    return current;
}

QString OperatorHelper::getNameByLogin(QString login)
{
    for (const Operator* op : qAsConst(*current)) {
        if (op && op->login == login)
            return op->name;
    }
    return QStringLiteral("yyy");
}

void OperatorHelper::update()
{
    qCDebug(lcCore) << "operators:update";
    emit Core::network()->loadOperators();
}

void OperatorHelper::operatorsLoaded(QVector<Operator*>* operators)
{
    if (!operators || operators == current)
        return;
    // Readers hold the list only until updated() fires, so the replaced one is released
    // once the events now queued (which may still read it) have run.
    QVector<Operator*>* previous = current;
    current = operators;
    qCDebug(lcCore) << "OperatorHelper::operatorsLoaded()" << current->size();
    emit updated();
    for (Operator* op : qAsConst(*previous))
        if (op && !current->contains(op))
            op->deleteLater();
    delete previous;
}
