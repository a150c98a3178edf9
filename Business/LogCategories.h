#pragma once

#include <QLoggingCategory>

// The debug-stream categories of the business services (see Network/LogCategories.h).
// The core and its helpers, the visitor updater.
Q_DECLARE_LOGGING_CATEGORY(lcCore)
// The platform glue: notifications, sounds, the update check.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
