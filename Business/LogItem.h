#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

// One entry of the in-memory log. Entries are owned by the log and live until the
// process ends, so windows may keep pointers to them.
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
