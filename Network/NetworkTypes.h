#pragma once

#include <QList>
#include <QMetaType>
#include <QVector>

#include "Network/Notifications/BaseNotification.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"

// The lists that the network service's result signals carry by pointer, made known to the
// meta-type system so that the signals can be queued to other threads.
Q_DECLARE_METATYPE(QVector<BaseNotification*>*)
Q_DECLARE_METATYPE(QVector<Operator*>*)
Q_DECLARE_METATYPE(QList<QuickResponse*>*)
