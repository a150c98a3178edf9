#pragma once

#include "Business/LogItem.h"

#include <QObject>
#include <QVector>

// The in-memory log of operator-visible events shown by the diagnostics window.
// Info, warning and error entries also go to the file log; XMPP entries do not.
// Lives on the interface thread; it only grows.
class Log : public QObject
{
    Q_OBJECT
public:
    static Log* instance();

    static void info(QString text);
    static void warning(QString text);
    static void error(QString text);
    static void xmpp(QString stanza, bool isIncoming, bool isIq, bool isMessage, bool isOperatorToOperator);

    // The log's own list, for back-filling a new window.
    static QVector<LogItem*>* items();

signals:
    void added(LogItem* item);

private:
    explicit Log(QObject* parent = nullptr);
    void add(LogItem* item);
    static void addGeneral(int type, const QString& text, const char* prefix);

    QVector<LogItem*> entries;
};
