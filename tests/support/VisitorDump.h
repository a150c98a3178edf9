#pragma once

// Visitor records as comparable text, for the tests and the fuzz targets that compare the
// records two readers made of the same reply. Needs the network library only.

#include <QString>
#include <QStringList>
#include <QVector>

class Visitor;

namespace TestVisitors {

// Every field of a visitor in one text, its custom fields in name order.
QString dump(const Visitor* visitor);
// A difference's revision, ids, custom-field names (sorted) and records, one per line.
QString dump(qlonglong revision, const QStringList& ids, QStringList fields,
             const QVector<Visitor*>& visitors);

} // namespace TestVisitors
