#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// Files the tests read and write, relative to the test's private working directory.
namespace TestFiles {

// The console's file log, "./vantorell.log"; empty while there is none.
QByteArray fileLog();
// The file log once it holds marker (the logger writes on its own thread), or as it is
// after timeoutMs.
QByteArray fileLogHolding(const QByteArray& marker, int timeoutMs = 20000);
// The whole file; empty when it cannot be read.
QByteArray read(const QString& path);
// Writes content as the whole file; false when it cannot.
bool write(const QString& path, const QByteArray& content);
// Every file below dir (hidden ones too, links not followed) that holds text: where a
// secret must never be found in the clear.
QStringList filesHolding(const QString& dir, const QByteArray& text);
// The same for several folders and texts: "file holds text" for each find, empty when none.
QStringList filesHoldingAny(const QStringList& dirs, const QList<QByteArray>& texts);

// Points HOME and XDG_CONFIG_HOME at folder, so that settings, the file log and everything
// else the services touch stay there (benchmarks, which run outside the test session).
void useHome(const QString& folder);

} // namespace TestFiles
