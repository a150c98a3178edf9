#pragma once

#include <QFont>
#include <QFontMetrics>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include <optional>

class QuickResponse;
class QuickResponsesMenuDelegate;
class QuickResponsesMenuModel;
class Ui_QuickResponsesMenu;

// One column of the quick-response popup. The main menu lists a category row per tag that
// has responses, then the responses whose text begins with the filter; a submenu lists the
// responses of one tag. Both read the store's live containers and never change them.
//
// The rows are the items of a list view over a model of the column's rows, drawn by a
// delegate as QuickResponsesMenuItem rows look; a fill replaces the model's rows and the
// view paints those in sight, so that a keystroke costs one pass over the responses and no
// widget per row.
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

    void selectItemAt(int index);
    int calculateItemWidth(QString text);
    int maximumItemWidth() const { return menuWidth; }
    // The width of a row: the column's without its scroll bar.
    int rowWidth() const { return fixedWidth; }

    int count() const;
    bool isCategoryAt(int index) const;
    // A category's tag name, or a response's full text (empty once the response is gone).
    QString textAt(int index) const;
    int currentItemIndex() const { return currentIndex; }

signals:
    void activateMainMenu();
    void categorySelected(QString text);
    void responseSelected(QString text);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void selectByMouse(int inIndex);

private:
    struct Measured
    {
        QString text;
        int width = 0;
    };
    struct Metrics
    {
        explicit Metrics(const QFont& inFont) : font(inFont), metrics(inFont) {}
        QFont font;
        QFontMetrics metrics;
    };

    int updateMenu();
    void applyWidthRule(const QString& text);
    // A text this wide, in a row that gives padding pixels besides its text.
    void applyWidthRule(int textWidth, int padding);
    void useTextFonts();
    int widthOf(const QuickResponse* response);
    int widthOf(const QString& tag);
    void setWidth(int width);
    void applyWidth();
    void moveSelectionTo(int target, bool reveal = true);
    void updateRow(int index);
    void revealCurrent();

    int menuWidth = 0;  // the widest row of the last fill
    int fixedWidth = 0; // the column without a scroll bar
    bool scrolling = false;
    bool revealPending = false; // the selected row is to be scrolled into view
    bool revealQueued = false;
    QString filterText;
    int currentIndex = -1;
    int hoveredRow = -1; // the row the mouse last moved onto
    QMap<QString, QList<QuickResponse*>>* tagMap = nullptr;
    QList<QuickResponse*>* responses = nullptr;
    QuickResponsesMenuModel* model;
    QuickResponsesMenuDelegate* delegate;
    int tagPadding = 0;
    int responsePadding = 0;
    std::optional<Metrics> tagMetrics;
    std::optional<Metrics> responseMetrics;
    // Text widths by response and by tag: a keystroke measures only what it has not seen.
    QHash<const QuickResponse*, Measured> responseWidths;
    QHash<QString, int> tagWidths;
    Ui_QuickResponsesMenu* ui;
};
