#pragma once

#include "Network/QuickResponse.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class Ui_QuickResponsesMenuItem;

// One row of the quick-response popup: a category (a tag with its number of responses and
// an arrow) or a response (its short text). The response stays the store's; the row only
// watches it, so a row outliving the store's list reads as empty instead of dangling.
class QuickResponsesMenuItem : public QWidget
{
    Q_OBJECT
public:
    QuickResponsesMenuItem(QString tagName, int count, QWidget* parent = nullptr);
    QuickResponsesMenuItem(QuickResponse* response, QWidget* parent = nullptr);
    ~QuickResponsesMenuItem() override;

    void select();
    void unselect();
    bool isCategory() const { return category; }
    bool isSelected() const { return selected; }
    // A category's tag name, or a response's full text.
    QString getText() const;
    // What the row shows (tag name or short text).
    QString shownText() const;
    int getIndex() const { return index; }
    void setIndex(int inIndex) { index = inIndex; }

signals:
    void clicked(QString text);
    void selectedByMouse(int index);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;

private:
    void setFrameName(const QString& name);

    int index = 0;
    bool category;
    QPointer<QuickResponse> response;
    Ui_QuickResponsesMenuItem* ui;
    bool selected = false;
};
