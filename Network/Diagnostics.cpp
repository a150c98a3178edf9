#include "Network/Diagnostics.h"

#include "Network/AppPaths.h"
#include "Network/WorkerThread.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

namespace {
QString logFile()
{
    return AppPaths::logFile();
}

QString numberedFile(int n)
{
    return AppPaths::logFile(n);
}
} // namespace

Diagnostics::Diagnostics(QObject* parent) : QObject(parent)
{
    QFile file(logFile());
    if (file.open(QIODevice::ReadWrite | QIODevice::Text | QIODevice::Truncate)) {
        file.write(QStringLiteral("Starting logging %1\n\n")
                       .arg(QDateTime::currentDateTime().toString(Qt::TextDate))
                       .toUtf8());
        file.flush();
        file.close();
    }
}

Diagnostics* Diagnostics::instance()
{
    // A function-local static: two threads logging first at once still make one logger.
    static Diagnostics* const logger = [] {
        auto* d = new Diagnostics(nullptr);
        // Joined after every other worker, since they all write here.
        WorkerThread::start(QStringLiteral("Diagnostics"), d, WorkerThread::AfterAllOthers);
        return d;
    }();
    return logger;
}

QString Diagnostics::shortened(const QString& text)
{
    if (text.size() <= maxEntryLength)
        return text;
    int cut = maxEntryLength;
    // Never half a surrogate pair.
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QStringLiteral(" ... [%1 characters in all]").arg(text.size());
}

void Diagnostics::Log(QString text)
{
    QMetaObject::invokeMethod(instance(), "write", Qt::QueuedConnection, Q_ARG(QString, shortened(text)));
}

void Diagnostics::rotateLogs()
{
    QFile::remove(numberedFile(9));
    for (int n = 8; n >= 1; --n) {
        if (QFile::exists(numberedFile(n)))
            QFile::rename(numberedFile(n), numberedFile(n + 1));
    }
    QFile::rename(logFile(), numberedFile(1));
}

void Diagnostics::write(QString value)
{
    const QFileInfo info(logFile());
    if (info.exists() && info.size() > maxFileSize)
        rotateLogs();

    QFile file(logFile());
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return; // lost; the next entry tries again
    QByteArray line = QTime::currentTime().toString(QStringLiteral("hh:mm:ss.zzz")).toUtf8();
    line += '\t';
    line += value.toUtf8();
    line += '\n';
    file.write(line);
    file.close();
}
