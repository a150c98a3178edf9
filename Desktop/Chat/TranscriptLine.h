#pragma once

#include <QDateTime>
#include <QString>
#include <QtGlobal>

// One line of a transcript as its pane hands it to the page. The pane keeps every line it
// shows, so that each new document of the page gets the whole conversation; a tab not yet
// looked at keeps the lines its visitor sent till then. Small: a tab may keep many.
struct TranscriptLine
{
    enum Kind : quint8
    {
        None,
        Mark, // where a history starts
        Text,
        File,
        Info,
        Redirected,
        StartRedirect,
        ConfirmRedirect,
        FailRedirect,
        Seize
    };
    Kind kind = None;
    bool incoming = false;
    // A text's or file's own time; an information line's is that of its first showing.
    QDateTime time;
    // A text's message id, a file's id.
    QString id;
    // What the line says: a text's message, a notice or information line, a file's name.
    QString text;
    // The operator of an outgoing text; a file's address.
    QString detail;
};
Q_DECLARE_TYPEINFO(TranscriptLine, Q_MOVABLE_TYPE);
