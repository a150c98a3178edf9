#include "Business/Log.h"

#include "Base/CaughtException.h"

#include <QThread>

#include "Base/Diagnostics.h"

Log::Log(QObject* parent) : QObject(parent) {}

Log* Log::instance()
{
    // Never deleted: entries and windows may refer to it up to the very end.
    static Log* const log = new Log;
    return log;
}

void Log::info(QString text)
{
    addGeneral(LogItem::Info, text, "Info: ");
}

void Log::info(const QString& text, Diagnostics::Kind kind)
{
    addGeneral(LogItem::Info, text, "Info: ", kind);
}

void Log::warning(QString text)
{
    addGeneral(LogItem::Warning, text, "Warning: ");
}

void Log::error(QString text)
{
    addGeneral(LogItem::Error, text, "Error: ");
}

void Log::caught(const QString& what, const QString& where)
{
    error(what + QStringLiteral(": ") + caughtExceptionText() + QLatin1Char(' ') + where);
}

void Log::xmpp(QString stanza, bool isIncoming, bool isIq, bool isMessage, bool isOperatorToOperator)
{
    auto* item = new LogItem;
    item->type = LogItem::Xmpp;
    item->text = Diagnostics::shortened(stanza);
    item->time = QDateTime::currentDateTime();
    item->isIncoming = isIncoming;
    item->isIq = isIq;
    item->isMessage = isMessage;
    item->isOperatorToOperator = isOperatorToOperator;
    instance()->add(item);
}

QVector<LogItem*>* Log::items()
{
    return &instance()->entries;
}

void Log::addGeneral(int type, const QString& text, const char* prefix, Diagnostics::Kind kind)
{
    // The list is the interface thread's; the workers' entries join it there.
    if (QThread::currentThread() != instance()->thread()) {
        QMetaObject::invokeMethod(
            instance(), [type, text, prefix, kind] { addGeneral(type, text, prefix, kind); }, Qt::QueuedConnection);
        return;
    }
    auto* item = new LogItem;
    item->type = type;
    item->text = Diagnostics::shortened(text);
    // The clock once an entry: the file log's budget goes by the same reading.
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    item->time = QDateTime::fromMSecsSinceEpoch(now);
    Log* log = instance();
    log->store(item);
    Diagnostics::Log(QLatin1String(prefix) + text, kind, now);
    emit log->added(item);
}

void Log::add(LogItem* item)
{
    store(item);
    emit added(item);
}

void Log::store(LogItem* item)
{
    entries.append(item);
    characters += item->text.size();
    if (entries.size() <= maxEntries && characters <= maxCharacters)
        return;
    // The oldest go first, a sixteenth of a bound beyond it, so that a full log trims now
    // and then rather than at every entry; the new entry always stays.
    const int count = maxEntries - maxEntries / 16;
    const qint64 total = maxCharacters - maxCharacters / 16;
    int gone = 0;
    while (entries.size() - gone > 1 && (entries.size() - gone > count || characters > total)) {
        characters -= entries.at(gone)->text.size();
        delete entries.at(gone);
        ++gone;
    }
    entries.remove(0, gone);
}
