#pragma once

#include <QLabel>

// The 16 x 16 status-bar icon of the availability the server last confirmed.
class OnlineStateIndicator : public QLabel
{
    Q_OBJECT
public:
    explicit OnlineStateIndicator(QWidget* parent = nullptr);

    // The availability the server confirmed for the session that is up (Network::state()),
    // and 0 (offline) while none is: signed out, or connecting again after a lost
    // connection, when the last echo spoke for a session that is gone. The icon and the
    // availability selector follow it, and so tell what the status bar's text tells.
    static int confirmedState();

private slots:
    void stateChanged();
};
