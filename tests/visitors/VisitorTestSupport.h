#pragma once

// Shared set-up of the visitor-view tests: records as the network service hands them to the
// store, and the store's polls, so that rows come from the real visitor store.

#include "Business/Core.h"
#include "Business/VisitorHelper.h"
#include "Network/Visitor.h"

#include <QAbstractItemModel>
#include <QStringList>
#include <QVector>

#include <functional>

namespace VisitorTest {

inline Visitor* record(const QString& id, const QString& state, const std::function<void(Visitor*)>& set = {})
{
    auto* v = new Visitor;
    v->id = id;
    v->jid = id + QStringLiteral("@visitor.example");
    v->state = state;
    if (set)
        set(v);
    return v;
}

// One poll: the visitors online and the changed records.
inline void poll(const QStringList& online, const QVector<Visitor*>& records = {})
{
    Core::visitors()->NewVisitorsFromUpdater(online, records);
}

// The identifiers under a group row of a view's model, in the order shown.
inline QStringList idsUnder(const QAbstractItemModel* model, int group)
{
    QStringList ids;
    const QModelIndex parent = model->index(group, 0);
    for (int r = 0; r < model->rowCount(parent); ++r)
        ids << model->index(r, 0, parent).data(Qt::UserRole).toString();
    return ids;
}

// The cell of a visitor's row in a view's model, found by the identifier of its row.
inline QModelIndex cellOf(const QAbstractItemModel* model, const QString& id, int column)
{
    for (int g = 0; g < model->rowCount(); ++g) {
        const QModelIndex parent = model->index(g, 0);
        for (int r = 0; r < model->rowCount(parent); ++r) {
            if (model->index(r, 0, parent).data(Qt::UserRole).toString() == id)
                return model->index(r, column, parent);
        }
    }
    return QModelIndex();
}

} // namespace VisitorTest
