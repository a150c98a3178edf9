#pragma once

#include <QString>
#include <QWidget>

class QButtonGroup;
class QLabel;
class Ui_QuickResponsesTag;

// A coloured tag chip: an optional selector (in the editor's tag bar), the name and a close
// button. Every signal names the tag exactly as it came: a long name from the server is only
// drawn shortened (EditableLabel).
//
// States (nextState): 0 name locked, no selector; 1 also no close button; 2 selector and
// close button; 3 selector, no close button.
class QuickResponsesTag : public QWidget
{
    Q_OBJECT
public:
    QuickResponsesTag(QString name, QButtonGroup* group = nullptr, QWidget* parent = nullptr);
    ~QuickResponsesTag() override;

    QString text() const { return name; }
    void setText(QString text);
    void setTagStyle(QString tagStyle);
    void openEditor();
    void nextState(int state);
    // Checks the selector (the others of its group go off), as a click on the name does,
    // without emitting clicked().
    void select();

    // What stands after the chips of a response whose tags are more than its row shows:
    // "+" and how many are left out.
    static QLabel* remainder(int leftOut);

signals:
    void clicked(QString text);
    void editRequest(QString oldText, QString newText);
    void deleteRequest(QString text);

private slots:
    void onClose();

private:
    Ui_QuickResponsesTag* ui;
    QString name;
};
