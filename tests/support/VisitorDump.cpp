/*
 * Turns Visitor records into text so that two records compare by string equality: the class's own
 * properties, then a fixed set of plain members, then custom fields in name order.
 */
#include "VisitorDump.h"

#include "Network/Visitor.h"

#include <QMetaProperty>

namespace TestVisitors {

QString dump(const Visitor* v)
{
    QStringList parts;
    const QMetaObject* meta = v->metaObject();
    // propertyOffset skips the base classes' properties (objectName among them), leaving the
    // class's own in declaration order.
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        parts << QString::fromLatin1(meta->property(i).name()) + QLatin1Char('=') +
                     meta->property(i).read(v).toString();
    parts << v->browserVersion << v->cityEn << v->companyId << v->countryEn << v->inviteState << v->trigger;
    QStringList keys = v->customFields.keys();
    // Sorting keeps the text independent of the container's order.
    keys.sort();
    for (const QString& key : keys)
        parts << key + QLatin1Char(':') + v->customFields.value(key);
    return parts.join(QLatin1Char('|'));
}

QString dump(qlonglong revision, const QStringList& ids, QStringList fields,
             const QVector<Visitor*>& visitors)
{
    QStringList parts{QString::number(revision), ids.join(QLatin1Char(','))};
    // fields arrives by value so it can be sorted here.
    fields.sort();
    parts << fields.join(QLatin1Char(','));
    for (const Visitor* v : visitors)
        parts << dump(v);
    return parts.join(QLatin1Char('\n'));
}

} // namespace TestVisitors
