#pragma once

#include <QLineEdit>

// A tag chip's name: looks like a label and becomes editable after a double-click (unless
// locked). Return or losing the focus ends editing and reports a changed name once;
// Escape puts the old name back.
class EditableLabel : public QLineEdit
{
    Q_OBJECT
public:
    static constexpr int maximumNameLength = 25;

    explicit EditableLabel(QWidget* parent = nullptr);

    void lockEditor();
    void setEditable(bool editable);
    void makeReadOnly(bool readOnly);
    bool isEditing() const { return !readOnlyState; }

signals:
    void clicked();
    void editRequest(QString oldText, QString newText);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private slots:
    void resizeToContent(QString inContent);

private:
    QString startText;
    bool locked = false;
    bool readOnlyState = true;
    bool doubleClicked = false;
};
