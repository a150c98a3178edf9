#include "Desktop/QuickResponses/EditableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>

EditableLabel::EditableLabel(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    setStyleSheet(QStringLiteral("background-color: transparent;"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMaxLength(maximumNameLength);
    connect(this, &QLineEdit::textChanged, this, &EditableLabel::resizeToContent);
}

void EditableLabel::resizeToContent(QString inContent)
{
    setFixedSize(fontMetrics().horizontalAdvance(inContent) + 5, fontMetrics().height());
    adjustSize();
}

void EditableLabel::lockEditor()
{
    locked = true;
}

void EditableLabel::makeReadOnly(bool readOnly)
{
    if (readOnly == readOnlyState)
        return;
    if (!readOnly) {
        startText = text();
        readOnlyState = false;
        setReadOnly(false);
        setFocusPolicy(Qt::ClickFocus);
        setFocus();
        selectAll();
        return;
    }
    readOnlyState = true;
    deselect();
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    if (text() != startText)
        emit editRequest(startText, text());
}

void EditableLabel::setEditable(bool editable)
{
    if (editable) {
        makeReadOnly(false);
        return;
    }
    clearFocus();
    // Without focus (the window is not active) there is no focus-out to end editing.
    makeReadOnly(true);
}

void EditableLabel::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && !locked && readOnlyState) {
        doubleClicked = true;
        makeReadOnly(false);
        return;
    }
    QLineEdit::mouseDoubleClickEvent(event);
}

void EditableLabel::mouseReleaseEvent(QMouseEvent* event)
{
    QLineEdit::mouseReleaseEvent(event);
    if (!doubleClicked && readOnlyState)
        emit clicked();
    else
        doubleClicked = false;
}

void EditableLabel::keyPressEvent(QKeyEvent* event)
{
    if (readOnlyState) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        makeReadOnly(true);
        break;
    case Qt::Key_Escape:
        setText(startText);
        makeReadOnly(true);
        break;
    default:
        QLineEdit::keyPressEvent(event);
        break;
    }
}

void EditableLabel::focusOutEvent(QFocusEvent* event)
{
    makeReadOnly(true);
    QLineEdit::focusOutEvent(event);
}
