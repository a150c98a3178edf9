#pragma once

#include "Base/Diagnostics.h"
#include "Business/LogItem.h"

#include <QObject>
#include <QVector>

// The in-memory log of operator-visible events shown by the diagnostics window.
// Info, warning and error entries also go to the file log; XMPP entries do not.
// Lives on the interface thread. Bounded as the file log is: each entry's text is shortened
// as a file-log entry is (Diagnostics::shortened), and the oldest entries go once there are
// more than maxEntries or their texts hold more than maxCharacters in all. Every entry still
// reaches the file log and the open diagnostics windows through added().
class Log : public QObject
{
    Q_OBJECT
public:
    static Log* instance();

    static void info(QString text);
    // An info entry on what strangers send (kind: Diagnostics::Visitors or Previews): kept
    // here like any other, handed to the file log within that kind's budget.
    static void info(const QString& text, Diagnostics::Kind kind);
    static void warning(QString text);
    static void error(QString text);
    // An error entry for the exception being handled (call it inside a catch block): what
    // failed, what was thrown, and where (VANTORELL_LOG_LOCATION()).
    static void caught(const QString& what, const QString& where);
    static void xmpp(QString stanza, bool isIncoming, bool isIq, bool isMessage, bool isOperatorToOperator);

    // The log's own list, oldest first, for back-filling a new window.
    static QVector<LogItem*>* items();

    static constexpr int maxEntries = 20000;
    static constexpr qint64 maxCharacters = qint64(8) << 20;

signals:
    void added(LogItem* item);

private:
    explicit Log(QObject* parent = nullptr);
    void add(LogItem* item);
    // Appends item and lets the oldest entries go as the bounds ask.
    void store(LogItem* item);
    static void addGeneral(int type, const QString& text, const char* prefix,
                           Diagnostics::Kind kind = Diagnostics::Note);

    QVector<LogItem*> entries;
    qint64 characters = 0; // of the entries' texts
};
