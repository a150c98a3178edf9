#pragma once

#include <QString>

// The suffix of a file-log entry (Diagnostics::Log): the operation's name, " at ", the source
// path and the line, so that an entry leads back to the code that wrote it.
#define VANTORELL_LOG_LOCATION_OF(operation)                                                                 \
    (QStringLiteral(operation " at " __FILE__ ":") + QString::number(__LINE__))

// The same, named after the enclosing function (not for use inside lambdas).
#define VANTORELL_LOG_LOCATION()                                                                             \
    (QString::fromLatin1(__func__) + QStringLiteral(" at " __FILE__ ":") + QString::number(__LINE__))
