#pragma once

#include "Network/Network.h"

#include <QDateTime>
#include <QObject>
#include <QTimer>

#include <functional>

// Switches the operator's availability after a chosen number of idle minutes and back at
// the next input. Idleness is measured by the input this program receives: it watches
// mouse movement and key presses as an application-wide event filter. Interface thread.
class IdleDetector : public QObject
{
    Q_OBJECT
public:
    explicit IdleDetector(QObject* parent = nullptr);

    bool eventFilter(QObject* watched, QEvent* event) override;

    void changeState();
    void rollbackState();

    // How often the idle time is checked: often enough that the switch comes within
    // seconds of the chosen minutes, seldom enough to cost nothing.
    static constexpr int defaultCheckIntervalMs = 10000;

    // Seams for the tests: the clock and the confirmed availability are the system's and the
    // network service's, and the checks come at the default interval; tests replace them to
    // cover minutes of idleness and a signed-in operator, and to see a check without
    // waiting ten seconds for it.
    void setClock(std::function<QDateTime()> clock);
    void setStateSource(std::function<Network::OnlineState()> source);
    void setCheckInterval(int milliseconds);

public slots:
    void mark();

private slots:
    void timeout();

private:
    QDateTime now() const;
    Network::OnlineState confirmedState() const;

    QTimer timer;
    QDateTime last;
    bool autoAway = false;
    Network::OnlineState saved = Network::Offline;
    Network::OnlineState requested = Network::Offline; // what the last switch asked for

    std::function<QDateTime()> clock;
    std::function<Network::OnlineState()> stateSource;
};
