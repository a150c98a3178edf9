#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

class QKeyEvent;
class QuickResponse;
class QuickResponsesMenu;
class Ui_QuickResponsesMenuPopup;

// The quick-response chooser over a chat's message editor: the main menu (categories, then
// the responses that begin with the typed text) and the submenu of the category under the
// mouse. It is its own frameless popup window that takes no focus: see-through beside the
// columns where the screen composes windows, cut to the columns (and opaque) where not.
//
// The host creates one, then:
//  - calls updateInfo() before showing it when the store holds a list, and filter() with
//    the whole message text after every change of that text;
//  - moves it above its button on heightChanged();
//  - hands every key of keyPressed() to the message editor;
//  - replaces the message text with the text of responseSelected() (empty: a category was
//    chosen with Return, which clears the message).
class QuickResponsesMenuPopup : public QWidget
{
    Q_OBJECT
public:
    explicit QuickResponsesMenuPopup(QWidget* parent = nullptr);
    ~QuickResponsesMenuPopup() override;

    void filter(QString text);

public slots:
    void updateInfo();

signals:
    void responseSelected(QString text);
    void heightChanged();
    void keyPressed(QKeyEvent* e);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private slots:
    void onCategorySelected(QString inName);
    void onResponseSelected(QString inText);
    void hideSubmenu();

private:
    void computeHeight(int rows);
    int heightLimit() const;
    void fitColumns();
    void settleLayouts();
    void resizeLater();
    void backToMainMenu();

    QuickResponsesMenu* current;
    Ui_QuickResponsesMenuPopup* ui;
    QMap<QString, QList<QuickResponse*>>* tagMap = nullptr;
};
