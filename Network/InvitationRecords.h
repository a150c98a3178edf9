#pragma once

#include <QList>

class DesktopCommand;
class InvitationNotification;

// The invitation records a desktop command of the service carries.
namespace InvitationRecords {

// The records of command, in order; times shifted by offset seconds. known is set to
// whether the command's type is one of the invitation commands.
QList<InvitationNotification*> fromCommand(const DesktopCommand& command, int offset, bool* known);

} // namespace InvitationRecords
