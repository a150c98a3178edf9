#pragma once

#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class TabButton;
class Ui_TabBar;

// The row of tab buttons above the pages, with "<" and ">" at its ends that show only
// when the buttons do not fit. It knows no pages: it keeps one button per tab identifier
// and follows the tab signals of the interface hub, as the tab host does.
class TabBar : public QWidget
{
    Q_OBJECT
public:
    explicit TabBar(QWidget* parent = nullptr);
    ~TabBar() override;

    QSize sizeHint() const override;

    // The button of an identifier (null when none).
    TabButton* button(const QString& tabId) const { return buttons.value(tabId); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private slots:
    void createTab(QString tabId, bool closable);
    void activateTab(QString tabId);
    void closeTab(QString tabId);
    void closeVisitorTabIfNotUsed(QString tabId);
    void setTabName(QString tabId, QString name);
    void setTabIcon(QString tabId, QString imagePath);
    void scrollLeft();
    void scrollRight();
    void highlight(QString tabId);
    void highlightCall(QString tabId);

private:
    void updateScrollButtons();

    Ui_TabBar* ui;
    QMap<QString, TabButton*> buttons;
    QString current;
    // The first tab's button, alone at the row's start, and the group new chat tabs join.
    QPointer<TabButton> first;
    QPointer<QWidget> newestGroup;
    bool updating = false;
};
