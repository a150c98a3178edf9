/*
 * Defines the two declared categories; Qt logging rules select their output by these names.
 */
#include "Business/LogCategories.h"

Q_LOGGING_CATEGORY(lcCore, "vantorell.core")
Q_LOGGING_CATEGORY(lcPlatform, "vantorell.platform")
