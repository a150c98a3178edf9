#pragma once

#include <QString>
#include <QWidget>

class Ui_TabButton;

// One tab of the strip: icon, name and close button on a panel whose look follows the
// marks selected, called by phone and highlighted. A click on it or on its close button
// goes out through the interface hub, so that the strip and the pages stay in step.
class TabButton : public QWidget
{
    Q_OBJECT
    Q_PROPERTY(bool selected READ isSelected WRITE setSelected)
public:
    TabButton(QString tabId, bool closable, QWidget* parent);
    ~TabButton() override;

    QString id() const { return tabId; }
    void setText(QString text);
    void setIcon(QString imagePath);
    void setSelected(bool value);
    bool isSelected() const { return selected; }
    // Marked (highlighted or called) and neither selected nor unselected since.
    bool isViewed() const { return !unseen; }
    void highlight();
    void setHighlighted(bool value);

    // The longest name shown in full; longer ones are cut with an ellipsis.
    static constexpr int maximumTextWidth = 220;

public slots:
    void select();
    void unselect();
    void highlightCall();
    void closeClicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    void repolish();

    Ui_TabButton* ui;
    QString tabId;
    bool selected;
    bool unseen;
};
