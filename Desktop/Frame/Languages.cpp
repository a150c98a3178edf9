/*
 * Defines the language codes that the selector passes to the UI hub.
 */
#include "Desktop/Frame/Languages.h"

QString Languages::English = QStringLiteral("en");
QString Languages::Russian = QStringLiteral("ru");
