#include "Desktop/Frame/MainWindow.h"

#include "ui_MainWindow.h"

#include "Business/Core.h"
#include "Business/DiagnosticsWindow.h"
#include "Business/OnlineStateIndicator.h"
#include "Business/Platform/AutoUpdater.h"
#include "Business/UIHelper.h"
#include "Business/VisitorUpdater.h"
#include "Desktop/Dialogs/LoginWindow.h"
#include "Network/Network.h"
#include "Network/Settings.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStatusBar>

MainWindow::MainWindow(AutoUpdater* updater, bool restarted, QWidget* parent)
    : QMainWindow(parent), ui(new Ui_MainWindow), restartedPass(restarted)
{
    ui->setupUi(this);

    UIHelper* hub = Core::ui();
    connect(hub, SIGNAL(showMainWindow()), this, SLOT(show()));
    connect(hub, SIGNAL(loginWindowClosed()), this, SLOT(loginWindowClosed()));
    connect(hub, SIGNAL(showLoginWindow(bool)), this, SLOT(showLoginWindow(bool)));
    connect(Core::network(), SIGNAL(stateChanged()), this, SLOT(networkStateChanged()));

    auto* diagnosticsButton = new QPushButton(tr("Diagnostics"));
    diagnosticsButton->setObjectName(QStringLiteral("diagnosticsButton"));
    diagnosticsButton->setFlat(true);
    connect(diagnosticsButton, SIGNAL(clicked()), this, SLOT(diagnostics()));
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
    if (network->isConnected()) {
        Core::visitorUpdater()->enabled = true;
        ui->statusBar->showMessage(tr("Connected"));
        setWindowTitle(QStringLiteral("Vantorell - ") + network->loginFields().user);
    } else {
        const bool connecting = network->isConnecting();
        Core::visitorUpdater()->enabled = false;
        ui->statusBar->showMessage(connecting ? tr("Connecting") : tr("Disconnected"));
    }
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
