#include "support/TestFiles.h"

#include <QFile>

namespace TestFiles {

QByteArray fileLog()
{
    return read(QStringLiteral("vantorell.log"));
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

} // namespace TestFiles
