#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Files the tests read and write, relative to the test's private working directory.
namespace TestFiles {

// The console's file log, "./vantorell.log"; empty while there is none.
QByteArray fileLog();
// The whole file; empty when it cannot be read.
QByteArray read(const QString& path);
// Writes content as the whole file; false when it cannot.
bool write(const QString& path, const QByteArray& content);
// Every file below dir (hidden ones too, links not followed) that holds text: where a
// secret must never be found in the clear.
QStringList filesHolding(const QString& dir, const QByteArray& text);

} // namespace TestFiles
