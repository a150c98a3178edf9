#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One entry of the in-memory log, owned by the log. An entry goes when the log's bounds push
// it out, so receivers of Log::added copy what they keep rather than hold the pointer.
struct LogItem
{
    enum Type
    {
        Error = -1,
        Info = 0,
        Warning = 1,
        Xmpp = 2
    };

    int type = Info;
    QString text;
    QDateTime time;
    bool isIq = false;
    bool isIncoming = false;
    bool isMessage = false;
    bool isOperatorToOperator = false;
};

Q_DECLARE_METATYPE(LogItem*)
