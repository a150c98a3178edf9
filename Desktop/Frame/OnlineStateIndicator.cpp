/*
 * Shows the status-bar icon of the confirmed availability. It is refreshed on each network state
 * change, and once at construction so it is right from the start.
 */
#include "Desktop/Frame/OnlineStateIndicator.h"

#include "Business/Core.h"
#include "Network/Network.h"

#include <QPixmap>

OnlineStateIndicator::OnlineStateIndicator(QWidget* parent) : QLabel(parent)
{
    connect(Core::network(), &Network::stateChanged, this, &OnlineStateIndicator::stateChanged);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setScaledContents(false);
    setMinimumSize(16, 16);
    setMaximumSize(16, 16);
    stateChanged();
}

int OnlineStateIndicator::confirmedState()
{
    const Network* network = Core::network();
    // A state the server echoed for a session that is no longer connected counts as offline.
    return network->isConnected() ? int(network->state()) : int(Network::Offline);
}

void OnlineStateIndicator::stateChanged()
{
    const char* icon = nullptr;
    // An unrecognised value returns before setPixmap, so the first call from the constructor can
    // leave the label with no pixmap.
    switch (confirmedState()) {
    case 0:
        icon = ":/Images/Statuses/offline16.png";
        break;
    case 1:
        icon = ":/Images/Statuses/away16.png";
        break;
    case 2:
        icon = ":/Images/Statuses/2ndline16.png";
        break;
    case 3:
        icon = ":/Images/Statuses/online16.png";
        break;
    default:
        return; // an unknown state keeps the last icon
    }
    setPixmap(QPixmap(QLatin1String(icon)));
}
