/*
 * Copies a notification record into a new one of the same concrete kind. sameKind picks that kind
 * by trying each known class in turn, and copies by hand the members that are not Qt properties.
 * copyNotification then copies every declared property through the meta-object. A kind that
 * sameKind does not match gets a plain BaseNotification.
 */
#include "Network/Notifications/NotificationCopy.h"

#include "Network/Notifications/Notifications.h"

#include <QMetaProperty>

namespace {

BaseNotification* sameKind(const BaseNotification* source)
{
    if (qobject_cast<const TextNotification*>(source))
        return new TextNotification;
    if (qobject_cast<const TypingNotification*>(source))
        return new TypingNotification;
    if (qobject_cast<const RedirectNotification*>(source))
        return new RedirectNotification;
    if (qobject_cast<const SeizeNotification*>(source))
        return new SeizeNotification;
    if (qobject_cast<const InvitationNotification*>(source))
        return new InvitationNotification;
    if (qobject_cast<const ReplaceNotification*>(source))
        return new ReplaceNotification;
    if (qobject_cast<const ConfirmNotification*>(source))
        return new ConfirmNotification;
    if (qobject_cast<const FileNotification*>(source))
        return new FileNotification;
    // Mouse, co-browsing and desktop-command members are plain fields, not properties, so the
    // property loop in copyNotification would not reach them.
    if (auto* mouse = qobject_cast<const MouseNotification*>(source)) {
        auto* copy = new MouseNotification;
        copy->data = mouse->data;
        return copy;
    }
    if (auto* cobrowse = qobject_cast<const CobrowseNotification*>(source)) {
        auto* copy = new CobrowseNotification;
        copy->data = cobrowse->data;
        return copy;
    }
    if (auto* command = qobject_cast<const DesktopCommand*>(source)) {
        auto* copy = new DesktopCommand;
        copy->type = command->type;
        copy->document = command->document;
        copy->rawValue = command->rawValue;
        return copy;
    }
    return new BaseNotification;
}

} // namespace

BaseNotification* copyNotification(const BaseNotification* source)
{
    if (!source)
        return nullptr;
    BaseNotification* copy = sameKind(source);
    // Every stored property, the base's and the kind's (objectName is not the record's).
    const QMetaObject* meta = source->metaObject();
    // Starting at QObject's property count skips objectName: for a TextNotification the loop runs
    // over indices 1 to 12, the 11 base properties and text.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // read gives the source's value as a QVariant, and write sets the property of the same
        // index on the copy, which shares the source's meta-object for every kind that sameKind
        // matches.
        property.write(copy, property.read(source));
    }
    return copy;
}
