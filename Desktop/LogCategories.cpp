#include "Desktop/LogCategories.h"

Q_LOGGING_CATEGORY(lcUi, "vantorell.ui")
Q_LOGGING_CATEGORY(lcChat, "vantorell.chat")
Q_LOGGING_CATEGORY(lcVisitors, "vantorell.visitors")
