#include "Business/Log.h"

#include "Network/Diagnostics.h"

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

void Log::warning(QString text)
{
    addGeneral(LogItem::Warning, text, "Warning: ");
}

void Log::error(QString text)
{
    addGeneral(LogItem::Error, text, "Error: ");
}

void Log::xmpp(QString stanza, bool isIncoming, bool isIq, bool isMessage, bool isOperatorToOperator)
{
    auto* item = new LogItem;
    item->type = LogItem::Xmpp;
    item->text = stanza;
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

void Log::addGeneral(int type, const QString& text, const char* prefix)
{
    auto* item = new LogItem;
    item->type = type;
    item->text = text;
    item->time = QDateTime::currentDateTime();
    Log* log = instance();
    log->entries.append(item);
    Diagnostics::Log(QLatin1String(prefix) + text);
    emit log->added(item);
}

void Log::add(LogItem* item)
{
    entries.append(item);
    emit added(item);
}
