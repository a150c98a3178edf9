/*
 * Fills both name sets from the setting at construction and writes the shown set back on
 * destruction. add() grows only the known set.
 */
#include "Business/CustomFieldsHelper.h"

#include "Base/LogLocation.h"
#include "Base/Settings.h"
#include "Business/Log.h"
#include "Business/LogCategories.h"
#include "Network/Visitor.h"

#include <QDebug>
#include <QStringList>

CustomFieldsHelper::CustomFieldsHelper(QObject* parent)
    : QObject(parent), shownFields(new QSet<QString>), knownFields(new QSet<QString>)
{
    load();
}

CustomFieldsHelper::~CustomFieldsHelper()
{
    // Saved before the sets are freed, since save reads shownFields.
    save();
    delete knownFields;
    delete shownFields;
}

void CustomFieldsHelper::load()
{
    // Splitting an empty setting gives one empty piece, which the loop skips.
    const QStringList names = Settings::customFields.value().split(QLatin1Char(';'));
    for (const QString& name : names) {
        if (name.isEmpty())
            continue;
        try {
            knownFields->insert(name);
            shownFields->insert(name);
        } catch (...) {
            qCDebug(lcCore) << "CustomFieldsHelper::load failed for" << name;
            Log::caught(QStringLiteral("A custom field could not be loaded"), VANTORELL_LOG_LOCATION());
        }
    }
}

void CustomFieldsHelper::save()
{
    QStringList names;
    // A QSet has no set order, so the stored order can differ from one save to the next.
    for (const QString& name : qAsConst(*shownFields))
        names.append(name);
    Settings::customFields.setValue(names.join(QLatin1Char(';')));
}

void CustomFieldsHelper::add(const QString& name)
{
    if (!name.isEmpty())
        knownFields->insert(name);
}

// Gives defaultValue for a null visitor or for a name the visitor does not have.
QString CustomFieldsHelper::value(Visitor* visitor, QString& name, QString defaultValue)
{
    if (!visitor)
        return defaultValue;
    const auto it = visitor->customFields.constFind(name);
    return it == visitor->customFields.constEnd() ? defaultValue : it.value();
}
