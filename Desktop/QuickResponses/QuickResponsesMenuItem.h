#pragma once

#include <QWidget>

class QLabel;
class Ui_QuickResponsesMenuItem;

// The look of one row of the quick-response popup, from its form and the application's
// style sheet: a category (colour strip, tag name, arrow) or a response (colour square,
// short text), plain or selected. The popup's columns do not make one of these per row: the
// menu's delegate keeps one of each kind, laid out at the column's width and drawn as the
// rows' background, and paints each row's colour label and text where this one has them.
class QuickResponsesMenuItem : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesMenuItem(bool category, QWidget* parent = nullptr);
    ~QuickResponsesMenuItem() override;

    void select();
    void unselect();
    bool isCategory() const { return category; }
    QLabel* colourLabel() const;
    QLabel* nameLabel() const;

private:
    void setFrameName(const QString& name);

    bool category;
    Ui_QuickResponsesMenuItem* ui;
};
