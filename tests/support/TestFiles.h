#pragma once

#include <QByteArray>
#include <QString>

// Files the tests read and write, relative to the test's private working directory.
namespace TestFiles {

// The console's file log, "./vantorell.log"; empty while there is none.
QByteArray fileLog();
// The whole file; empty when it cannot be read.
QByteArray read(const QString& path);
// Writes content as the whole file; false when it cannot.
bool write(const QString& path, const QByteArray& content);

} // namespace TestFiles
