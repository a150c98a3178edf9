/*
 * Drives the menu strip's availability item: a 32-pixel image and a text for the confirmed state,
 * with offline shown as "Connecting" while the session connects. Its PressedLookMenu has entries
 * that ask the network service for a state, change the account or exit. The display is refreshed
 * from the network's signals rather than from the menu choice, so it shows only what the server
 * confirmed. Mouse press, release and leave are forwarded to the menu, which keeps the pressed
 * look.
 */
#include "Desktop/Frame/OnlineStateSelector.h"

#include "ui_OnlineStateSelector.h"

#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Frame/OnlineStateIndicator.h"
#include "Desktop/Frame/PressedLook.h"
#include "Network/Network.h"

#include <QIcon>
#include <QMouseEvent>

OnlineStateSelector::OnlineStateSelector(QWidget* parent)
    : QWidget(parent), menu(nullptr), ui(new Ui_OnlineStateSelector)
{
    ui->setupUi(this);

    Network* network = Core::network();
    connect(network, &Network::stateChanged, this, &OnlineStateSelector::stateChanged);
    // Also when the session stops connecting without any change of the client's (offline
    // chosen while the connection is down).
    connect(network, &Network::connectingStatusChanged, this, &OnlineStateSelector::stateChanged);
    connect(network, &Network::initialized, this, &OnlineStateSelector::stateChanged);
    // A network that is already initialized sends no initialized() again, so the display is filled
    // here; otherwise that signal fills it.
    if (network->isInitialized())
        stateChanged();

    // The menu is parented to this selector and drops below it, with ui->widget as the face that
    // looks pressed.
    menu = new PressedLookMenu(this, ui->widget);
    // The state slots run on the network thread: the connections are queued.
    menu->addAction(QIcon(QStringLiteral(":/Images/Statuses/online16.png")), tr("Online"), network,
                    &Network::goOnline);
    menu->addAction(QIcon(QStringLiteral(":/Images/Statuses/2ndline16.png")), tr("2nd line"), network,
                    &Network::goDnd);
    menu->addAction(QIcon(QStringLiteral(":/Images/Statuses/away16.png")), tr("Away"), network,
                    &Network::goAway);
    menu->addAction(QIcon(QStringLiteral(":/Images/Statuses/offline16.png")), tr("Offline"), network,
                    &Network::goOffline);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/Images/MainMenu/relogin.png")), tr("Change account"), this,
                    &OnlineStateSelector::changeAccount);
    menu->addSeparator();
    menu->addAction(QIcon(QStringLiteral(":/Images/MainMenu/exit.png")), tr("Exit"), this,
                    &OnlineStateSelector::exit);
}

OnlineStateSelector::~OnlineStateSelector()
{
    delete ui;
}

void OnlineStateSelector::stateChanged()
{
    Network* network = Core::network();
    QString image;
    QString text;
    // There is no default case: a state outside the four leaves the text empty, and the check
    // below keeps the last image and text.
    switch (OnlineStateIndicator::confirmedState()) {
    case Network::Offline:
        // Offline while a connection attempt is under way reads as "Connecting".
        if (network->isConnecting()) {
            image = QStringLiteral(":/Images/Statuses/connecting32.png");
            text = tr("Connecting");
        } else {
            image = QStringLiteral(":/Images/Statuses/offline32.png");
            text = tr("Offline");
        }
        break;
    case Network::Away:
        image = QStringLiteral(":/Images/Statuses/away32.png");
        text = tr("Away");
        break;
    case Network::Dnd:
        image = QStringLiteral(":/Images/Statuses/2ndline32.png");
        text = tr("2nd line");
        break;
    case Network::Online:
        image = QStringLiteral(":/Images/Statuses/online32.png");
        text = tr("Online");
        break;
    }
    if (text.isEmpty())
        return;
    ui->image->setPixmap(QPixmap(image));
    ui->text->setText(text);
}

void OnlineStateSelector::changeAccount()
{
    // The network is asked to go offline before the login dialog opens, and the dialog is opened
    // with autologin disabled.
    emit Core::network()->goOffline();
    emit Core::ui()->showLoginWindow(false);
}

void OnlineStateSelector::exit()
{
    Core::ui()->exit();
}

void OnlineStateSelector::mousePressEvent(QMouseEvent*)
{
    menu->pressed();
}

void OnlineStateSelector::mouseReleaseEvent(QMouseEvent*)
{
    menu->released();
}

void OnlineStateSelector::leaveEvent(QEvent*)
{
    menu->left();
}
