#pragma once

// Every kind of notification record.
#include "Network/Notifications/BaseNotification.h"
#include "Network/Notifications/CobrowseNotification.h"
#include "Network/Notifications/ConfirmNotification.h"
#include "Network/Notifications/DesktopCommand.h"
#include "Network/Notifications/FileNotification.h"
#include "Network/Notifications/InvitationNotification.h"
#include "Network/Notifications/MouseNotification.h"
#include "Network/Notifications/RedirectNotification.h"
#include "Network/Notifications/ReplaceNotification.h"
#include "Network/Notifications/SeizeNotification.h"
#include "Network/Notifications/TextNotification.h"
#include "Network/Notifications/TypingNotification.h"
