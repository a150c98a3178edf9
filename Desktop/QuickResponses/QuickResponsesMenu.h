#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QuickResponse;
class QuickResponsesMenuItem;
class Ui_QuickResponsesMenu;

// One column of the quick-response popup. The main menu lists a category row per tag that
// has responses, then the responses whose text begins with the filter; a submenu lists the
// responses of one tag. Both read the store's live containers and never change them.
class QuickResponsesMenu : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesMenu(QWidget* parent = nullptr);
    ~QuickResponsesMenu() override;

    // Main menu: the own list and the tag map; returns the number of rows.
    int fill(QList<QuickResponse*>* list, QMap<QString, QList<QuickResponse*>>* map);
    // Submenu: the responses of one tag.
    void fill(QList<QuickResponse*>* list);
    // Main menu: keep only responses whose text begins with text (any case); returns the
    // number of rows.
    int filter(QString text);
    void up();
    void down();
    void right();
    void enterKey();
    void clear();

    // The popup's height allows this column height rows of 32 pixels, and room pixels
    // inside the popup's border: a column with more rows scrolls, with its scroll bar beside
    // the rows (the column grows by its width).
    void fitTo(int height, int room);
    // Where the row at index lies in the menu (outside the menu when scrolled away), once
    // the rows of the last fill are laid out.
    QRect rowRect(int index) const;

    void selectItemAt(int index);
    int calculateItemWidth(QString text);
    int maximumItemWidth() const { return menuWidth; }

    int count() const;
    QuickResponsesMenuItem* itemAt(int index) const;
    QuickResponsesMenuItem* currentItem() const { return currentRow; }
    int currentItemIndex() const { return currentIndex; }

signals:
    void activateMainMenu();
    void categorySelected(QString text);
    void responseSelected(QString text);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void selectByMouse(int inIndex);

private:
    int updateMenu();
    void removeRows();
    void addRow(QuickResponsesMenuItem* row);
    void addResponseRow(QuickResponse* response);
    void moveSelectionTo(int target, bool reveal = true);
    void applyWidthRule(const QString& text);
    void applyWidth();
    void revealCurrent();

    int menuWidth = 0;  // the widest row of the last fill
    int fixedWidth = 0; // the column without a scroll bar
    bool scrolling = false;
    bool revealPending = false; // the selected row is to be scrolled into view
    QString filterText;
    int currentIndex = -1;
    QMap<QString, QList<QuickResponse*>>* tagMap = nullptr;
    QuickResponsesMenuItem* currentRow = nullptr;
    QList<QuickResponse*>* responses = nullptr;
    Ui_QuickResponsesMenu* ui;
};
