/*
 * Turns a desktop command into a list of invitation records allocated with new, choosing by the
 * command's type. A history command gives one record per array element, a shown invitation gives
 * one pending record, and an accept or decline gives one settled record. The helpers read text, id
 * and time from a JSON object, using empty strings and a zero time for members that are missing or
 * of the wrong type.
 */
#include "Network/InvitationRecords.h"

#include "Network/Notifications/DesktopCommand.h"
#include "Network/Notifications/InvitationNotification.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>

namespace {

// A member that is absent or not a string gives an empty QString.
QString stringMember(const QJsonObject& object, const char* name)
{
    const QJsonValue value = object.value(QLatin1String(name));
    return value.isString() ? value.toString() : QString();
}

// Milliseconds since the epoch as local time; anything but a finite number is 0.
QDateTime timeMember(const QJsonObject& object, int offset)
{
    const QJsonValue value = object.value(QLatin1String("time"));
    double ms = value.isDouble() ? value.toDouble() : 0.0;
    // Beyond what a date can hold the value means nothing either.
    constexpr double limit = 8.64e15;
    // For example, a time of NaN or 1e16 becomes 0, so the record gets the epoch shifted by offset
    // seconds.
    if (!std::isfinite(ms) || ms > limit || ms < -limit)
        ms = 0.0;
    // trunc drops the fraction toward zero: 1500.9 gives 1500, and -1500.9 gives -1500.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::trunc(ms))).addSecs(offset);
}

InvitationNotification* shown(const QJsonObject& object, int offset)
{
    auto* record = new InvitationNotification;
    record->text = stringMember(object, "text");
    record->id = stringMember(object, "id");
    record->time = timeMember(object, offset);
    return record;
}

} // namespace

namespace InvitationRecords {

QList<InvitationNotification*> fromCommand(const DesktopCommand& command, int offset, bool* known)
{
    QList<InvitationNotification*> records;
    *known = true;
    if (command.type == QLatin1String("GetInvitationHistory")) {
        const QJsonArray items = command.document.array();
        for (const QJsonValue& item : items) {
            // A history item that is not an object gives an empty object, so its record has empty
            // text and id.
            const QJsonObject object = item.toObject();
            InvitationNotification* record = shown(object, offset);
            // toBool on a value that is not a bool gives false, so "accepted": "yes" counts as
            // declined.
            if (object.contains(QLatin1String("accepted"))) {
                record->accepted = object.value(QLatin1String("accepted")).toBool();
                record->pending = false;
            } else {
                record->pending = true;
                record->accepted = false;
            }
            records.append(record);
        }
    } else if (command.type == QLatin1String("invitationShown")) {
        InvitationNotification* record = shown(command.document.object(), offset);
        record->pending = true;
        record->accepted = false;
        records.append(record);
    } else if (command.type == QLatin1String("invitationAccepted") ||
               command.type == QLatin1String("invitationDeclined")) {
        auto* record = new InvitationNotification;
        // The id comes from the raw value, not the document; text and time keep their defaults.
        record->id = command.rawValue;
        record->accepted = command.type == QLatin1String("invitationAccepted");
        record->pending = false;
        records.append(record);
    } else {
        *known = false;
    }
    return records;
}

} // namespace InvitationRecords
