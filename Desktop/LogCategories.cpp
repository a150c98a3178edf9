#include "Desktop/LogCategories.h"

Q_LOGGING_CATEGORY(lcUi, "vantorell.ui")
Q_LOGGING_CATEGORY(lcChat, "vantorell.chat")
Q_LOGGING_CATEGORY(lcVisitors, "vantorell.visitors")

QString consoleLogRules()
{
    // Standard error of a console started from its menu entry ends in the desktop's journal or
    // session log, which other programs read, while the file log that holds the same lines is
    // its owner's only. The toolkit applies QT_LOGGING_RULES after these rules, so whoever
    // starts the console by hand can still turn the areas on.
    return QStringLiteral("vantorell.xmpp.debug=false\nvantorell.chat.debug=false");
}

void installConsoleLogRules()
{
    QLoggingCategory::setFilterRules(consoleLogRules());
}
