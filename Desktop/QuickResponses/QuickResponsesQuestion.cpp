/*
 * Counts open questions in a static counter, so a question asked inside another question's event
 * loop keeps isOpen() true. finished() is posted on the single notifier only when the outermost
 * question closes.
 */
#include "Desktop/QuickResponses/QuickResponsesQuestion.h"

#include <QMessageBox>

int QuickResponsesQuestion::open = 0;

QuickResponsesQuestion* QuickResponsesQuestion::notifier()
{
    static QuickResponsesQuestion instance;
    return &instance;
}

bool QuickResponsesQuestion::isOpen()
{
    return open > 0;
}

bool QuickResponsesQuestion::ask(QWidget* parent, const QString& title, const QString& text)
{
    ++open;
    const QMessageBox::StandardButton answer =
        QMessageBox::question(parent, title, text, QMessageBox::Yes | QMessageBox::No);
    --open;
    // Queued: the asker finishes its own step before anything is rebuilt.
    if (open == 0)
        QMetaObject::invokeMethod(notifier(), &QuickResponsesQuestion::finished, Qt::QueuedConnection);
    return answer == QMessageBox::Yes;
}
