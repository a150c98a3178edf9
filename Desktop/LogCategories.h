#pragma once

#include <QLoggingCategory>

// The debug-stream categories of the windows (see Network/LogCategories.h).
// The console's start, the main window, its frame and the dialogs.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
// The chat tabs: transcript, co-browsing view, visitor details.
Q_DECLARE_LOGGING_CATEGORY(lcChat)
// The visitor list.
Q_DECLARE_LOGGING_CATEGORY(lcVisitors)
