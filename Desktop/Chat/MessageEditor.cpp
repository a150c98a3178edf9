/*
 * Up, Return and Enter become signals and are not passed on, so they never move the cursor or
 * insert a line. Modifiers aren't checked, so Shift+Return sends too.
 */
#include "Desktop/Chat/MessageEditor.h"

#include <QKeyEvent>

void MessageEditor::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Up:
        emit sendUp();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        emit sendMessage();
        return;
    default:
        QPlainTextEdit::keyPressEvent(e);
    }
}
