#pragma once

#include <QAbstractItemDelegate>
#include <QFont>
#include <QHash>
#include <QPixmap>
#include <QRect>
#include <QString>

class QuickResponsesMenu;
class QuickResponsesMenuItem;

// Draws the rows of a quick-response menu as QuickResponsesMenuItem rows look: the frame of
// the row's kind and state (from the form and the application's style sheet), the colour
// label with the store's style, and the text, shortened in the middle when it does not fit
// (as ElideLabel does). The frames and colour labels are drawn once into pixmaps, from one
// hidden row of each kind laid out at the column's width, and then only copied: a row
// costs a few copies and one text.
class QuickResponsesMenuDelegate : public QAbstractItemDelegate
{
    Q_OBJECT
public:
    static constexpr int rowHeight = 32;

    explicit QuickResponsesMenuDelegate(QuickResponsesMenu* menu);
    ~QuickResponsesMenuDelegate() override;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The style, font or palette changed: draw the looks again.
    void forgetLooks();
    // The font a row's text is drawn in: the one the form and the style sheets give the
    // name label of a row of that kind.
    QFont textFont(bool category) const;
    // What a row of that kind, laid out width pixels wide, takes besides its text.
    int textRoom(bool category, int width) const;

private:
    struct Look
    {
        QPixmap background;
        QRect colour; // the colour label, in the row
        QRect name;   // the text, in the row
    };
    const Look& look(bool category, bool selected, int width, qreal ratio) const;
    QPixmap colourLabel(bool category, const QString& style, qreal ratio) const;
    QuickResponsesMenuItem* templateOf(bool category) const;

    QuickResponsesMenu* menu;
    QuickResponsesMenuItem* categoryRow;
    QuickResponsesMenuItem* responseRow;
    mutable QHash<QString, Look> looks;
    mutable QHash<QString, QPixmap> colours;
    mutable QHash<int, int> rooms; // by kind and width
};
