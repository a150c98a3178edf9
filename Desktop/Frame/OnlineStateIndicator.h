#pragma once

#include <QLabel>

// The 16 x 16 status-bar icon of the availability the server last confirmed.
class OnlineStateIndicator : public QLabel
{
    Q_OBJECT
public:
    explicit OnlineStateIndicator(QWidget* parent = nullptr);

private slots:
    void stateChanged();
};
