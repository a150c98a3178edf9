#pragma once

#include <QLabel>

// A one-line label that, when its text does not fit, paints it shortened in the middle
// with an ellipsis, so that both the start and the end of a long text stay readable.
// Plain text only: what it shows comes from outside.
class ElideLabel : public QLabel
{
    Q_OBJECT
public:
    explicit ElideLabel(QWidget* parent = nullptr);

    // The text as painted at the current width.
    QString shownText() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool needsElide() const;
};
