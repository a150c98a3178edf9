#pragma once

#include <QString>

// What the exception being handled says, for a log entry: the text of a standard exception,
// a thrown string, or "unknown exception". Call it only inside a catch block.
QString caughtExceptionText();
