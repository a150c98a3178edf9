#include "Desktop/Frame/MainWindow.h"

#include "ui_MainWindow.h"

#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/Platform/AutoUpdater.h"
#include "Business/UIHelper.h"
#include "Business/VisitorUpdater.h"
#include "Desktop/Diagnostics/DiagnosticsWindow.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Desktop/Frame/MainTab.h"
#include "Desktop/Frame/OnlineStateIndicator.h"
#include "Desktop/Visitors/VisitorListView.h"
#include "Network/Network.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStatusBar>

MainWindow::MainWindow(AutoUpdater* updater, bool restarted, QWidget* parent)
    : QMainWindow(parent), ui(new Ui_MainWindow)
{
    ui->setupUi(this);

    UIHelper* hub = Core::ui();
    connect(hub, &UIHelper::showMainWindow, this, &QWidget::show);
    connect(hub, &UIHelper::loginWindowClosed, this, &MainWindow::loginWindowClosed);
    connect(hub, &UIHelper::showLoginWindow, this, &MainWindow::showLoginWindow);
    connect(Core::network(), &Network::stateChanged, this, &MainWindow::networkStateChanged);
    // Going offline while the connection is down changes no client state: only the session's
    // end of connecting tells of it.
    connect(Core::network(), &Network::connectingStatusChanged, this, &MainWindow::networkStateChanged);
    connect(Core::network(), &Network::XmppError, this, &MainWindow::xmppError);

    auto* diagnosticsButton = new QPushButton(tr("Diagnostics"));
    diagnosticsButton->setObjectName(QStringLiteral("diagnosticsButton"));
    diagnosticsButton->setFlat(true);
    connect(diagnosticsButton, &QAbstractButton::clicked, this, &MainWindow::diagnostics);
    ui->statusBar->addPermanentWidget(diagnosticsButton);

    auto* indicator = new OnlineStateIndicator(nullptr);
    indicator->setObjectName(QStringLiteral("onlineStateIndicator"));
    indicator->setFixedWidth(24);
    ui->statusBar->addPermanentWidget(indicator);

    // A window made while signed in (after a language change) hears of the connection only
    // at its next change: it reads the state, and with it the login for the title, now.
    networkStateChanged();

    if (!restarted)
        emit hub->showLoginWindow(true); // the dialog exists before start-up shows the window
    if (updater)
        updater->checkForUpdates();
}

MainWindow::~MainWindow()
{
    delete ui;
}

void MainWindow::showEvent(QShowEvent*)
{
    Core::ui()->setWindowId(effectiveWinId());
    Core::ui()->stopFlash();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (Settings::minimizeButClose.value()) {
        event->ignore();
        setWindowState(windowState() | Qt::WindowMinimized);
    }
}

void MainWindow::networkStateChanged()
{
    Network* network = Core::network();
    // Read once, so that the list and the status bar tell the same.
    const bool connected = network->isConnected();
    const bool connecting = network->isConnecting();
    ui->tab->visitorList()->showConnection(connected, connecting);
    if (connected) {
        Core::visitorUpdater()->enabled = true;
        ui->statusBar->showMessage(tr("Connected"));
        setWindowTitle(QStringLiteral("Vantorell - ") + network->loginFields().user);
    } else {
        Core::visitorUpdater()->enabled = false;
        if (connecting) {
            endReason.clear();
            ui->statusBar->showMessage(tr("Connecting"));
        } else {
            ui->statusBar->showMessage(endReason.isEmpty() ? tr("Disconnected") : endReason);
        }
    }
}

void MainWindow::xmppError(int error)
{
    // The session ended by the server for good: the status bar says why, until the next
    // sign-in. Where the server put it in words, those are the reason (a conflict may be an
    // administrator's kick as well); a bare conflict means the same account signed in with
    // the console's resource somewhere else, which took this session over.
    const QString said = error == 0 ? QString() : Core::network()->lastStreamErrorText();
    if (!said.isEmpty())
        endReason = tr("Disconnected: the server said \"%1\"").arg(said);
    else if (error == int(QXmppStanza::Error::Conflict))
        endReason = tr("Signed in elsewhere: this session was closed by a sign-in from another place");
    else
        return;
    networkStateChanged();
}

void MainWindow::loginWindowClosed()
{
    // Closing the dialog over a shown window does not end the program.
    if (!isVisible())
        close();
}

void MainWindow::showLoginWindow(bool enableAutologin)
{
    auto* login = new LoginWindow(enableAutologin, this);
    login->setWindowModality(Qt::WindowModal);
    login->show();
}

void MainWindow::diagnostics()
{
    (new DiagnosticsWindow(nullptr))->show();
}
