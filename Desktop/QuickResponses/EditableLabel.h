#pragma once

#include <QLineEdit>

// A tag chip's name: looks like a label and becomes editable after a double-click (unless
// locked). Return or losing the focus ends editing and reports a changed name once;
// Escape puts the old name back.
//
// The label holds the whole name, also one from the server longer than a name the operator
// may type: such a name is shown shortened in the middle, in the width its first
// maximumNameLength characters take, with the whole name as tooltip; what is shown never
// changes the name.
class EditableLabel : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int maximumNameLength = 25;

    explicit EditableLabel(QWidget* parent = nullptr);

    // Shows name whole, whatever its length; typing never makes a name longer than
    // maximumNameLength, nor a longer one longer still.
    void setName(const QString& name);
    void lockEditor();
    void setEditable(bool editable);
    void makeReadOnly(bool readOnly);

signals:
    void clicked();
    void editRequest(QString oldText, QString newText);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private slots:
    void resizeToContent(QString inContent);

private:
    // The text as drawn while not editing: whole, or shortened in the middle to the width.
    QString shownText() const;
    int textWidth() const;

    QString startText;
    bool locked = false;
    bool readOnlyState = true;
    bool doubleClicked = false;
};
