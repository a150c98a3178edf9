#pragma once

#include <QLoggingCategory>

// The debug-stream categories of the windows (see Network/LogCategories.h).
// The console's start, the main window, its frame and the dialogs.
Q_DECLARE_LOGGING_CATEGORY(lcUi)
// The chat tabs: transcript, co-browsing view, visitor details.
Q_DECLARE_LOGGING_CATEGORY(lcChat)
// The visitor list.
Q_DECLARE_LOGGING_CATEGORY(lcVisitors)

// The console's own rules for the debug stream, set at its start. The areas that carry what
// visitors write and send (the XMPP traffic, the chat tabs and their co-browsing data) are
// quiet on standard error unless QT_LOGGING_RULES turns them on, for example
// QT_LOGGING_RULES="vantorell.xmpp.debug=true;vantorell.chat.debug=true"; the file log and
// the diagnostics window get them whatever the rules say.
void installConsoleLogRules();
// Those rules, in the toolkit's form.
QString consoleLogRules();
