/*
 * Reads, writes and searches files relative to the working directory, waits for text to reach the
 * file log, and points the home folders elsewhere. fileLog and fileLogHolding both go through
 * read, so a missing log reads as empty.
 */
#include "support/TestFiles.h"

#include <QDirIterator>
#include <QFile>
#include <QTest>

namespace TestFiles {

QByteArray fileLog()
{
    return read(QStringLiteral("vantorell.log"));
}

QByteArray fileLogHolding(const QByteArray& marker, int timeoutMs)
{
    QByteArray content;
    (void)QTest::qWaitFor(
        [&] {
            // Each poll rereads the whole log; if marker never shows up, the last read is returned
            // once timeoutMs has passed.
            content = fileLog();
            return content.contains(marker);
        },
        timeoutMs);
    return content;
}

QByteArray read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList filesHolding(const QString& dir, const QByteArray& text)
{
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        // Files of 50,000,000 bytes or more are skipped without being read, as are files that
        // cannot be opened.
        if (file.size() < 50000000 && file.open(QIODevice::ReadOnly) && file.readAll().contains(text))
            found << file.fileName();
    }
    return found;
}

QStringList filesHoldingAny(const QStringList& dirs, const QList<QByteArray>& texts)
{
    QStringList found;
    for (const QString& dir : dirs) {
        for (const QByteArray& text : texts) {
            // The search runs once per folder and text pair, so a file holding two of the texts is
            // listed twice.
            for (const QString& file : filesHolding(dir, text))
                found << file + QStringLiteral(" holds ") + QString::fromLatin1(text);
        }
    }
    return found;
}

void useHome(const QString& folder)
{
    // Only code that reads the environment after this call sees the new folders.
    qputenv("HOME", folder.toUtf8());
    qputenv("XDG_CONFIG_HOME", (folder + QStringLiteral("/.config")).toUtf8());
}

} // namespace TestFiles
