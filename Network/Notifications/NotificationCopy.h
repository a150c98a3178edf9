#pragma once

#include "Network/Notifications/BaseNotification.h"

// A receiver's own copy of a notification record: the network service releases its records
// once their receivers have run (Network.h), so whatever a receiver keeps beyond its slot
// it keeps as a copy. The copy is of the same kind, with every member, without a parent, on
// the caller's thread, and the caller's to delete.
BaseNotification* copyNotification(const BaseNotification* source);

template <class Kind> Kind* copyNotification(const Kind* source)
{
    return static_cast<Kind*>(copyNotification(static_cast<const BaseNotification*>(source)));
}
