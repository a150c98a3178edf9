#include "Desktop/QuickResponses/EditableLabel.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFrame>

namespace {
// Room around the text: QLineEdit keeps two pixels each side, and one more.
constexpr int textPadding = 5;
constexpr int textInset = 2;
} // namespace

EditableLabel::EditableLabel(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setReadOnly(true);
    setFocusPolicy(Qt::NoFocus);
    // Its own: a rule without a selector would reach the tooltip that shows its name whole.
    setStyleSheet(QStringLiteral("EditableLabel { background-color: transparent; }"));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setMaxLength(maximumNameLength);
    connect(this, &QLineEdit::textChanged, this, &EditableLabel::resizeToContent);
}

void EditableLabel::setName(const QString& name)
{
    // The line edit would cut a longer text at its maximum length.
    setMaxLength(qMax(int(maximumNameLength), int(name.size())));
    setText(name);
}

int EditableLabel::textWidth() const
{
    return width() - textPadding;
}

QString EditableLabel::shownText() const
{
    const QString name = text();
    if (fontMetrics().horizontalAdvance(name) <= textWidth())
        return name;
    return fontMetrics().elidedText(name, Qt::ElideMiddle, textWidth());
}

void EditableLabel::resizeToContent(QString inContent)
{
    // A name the operator can type is shown whole; a longer one from the server takes the
    // room of its first characters that such a name could have.
    const QFontMetrics metrics = fontMetrics();
    const int whole = metrics.horizontalAdvance(inContent);
    const int room = inContent.size() > maximumNameLength
                         ? qMin(whole, metrics.horizontalAdvance(inContent.left(maximumNameLength)))
                         : whole;
    setFixedSize(room + textPadding, metrics.height());
    adjustSize();
    // The whole name where it is shortened; as text, never as markup.
    setToolTip(room < whole
                   ? QStringLiteral("<p style='white-space:pre'>%1</p>").arg(inContent.toHtmlEscaped())
                   : QString());
}

void EditableLabel::paintEvent(QPaintEvent* event)
{
    if (!readOnlyState || shownText() == text()) {
        QLineEdit::paintEvent(event);
        return;
    }
    QPainter painter(this);
    QStyleOptionFrame option;
    initStyleOption(&option);
    QRect area = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    area.adjust(textInset, 0, -textInset, 0);
    painter.setPen(palette().color(QPalette::Text));
    painter.drawText(area, int(Qt::AlignLeft | Qt::AlignVCenter), shownText());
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
    // A name shortened while editing is the bound of the next editing.
    setMaxLength(qMax(int(maximumNameLength), int(text().size())));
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
        setName(startText);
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
