/*
 * Builds the console's top-level window: a status bar with a diagnostics button and an
 * online-state indicator, a title and status message that follow the network's connection state,
 * and an update check started at construction. Showing the window hands its native window id to
 * the interface hub and stops any flashing. A close can turn into a minimize, depending on a
 * setting.
 */
#include "Desktop/MainWindow.h"

#include "Business/Core.h"
#include "Business/DiagnosticsWindow.h"
#include "Business/OnlineStateIndicator.h"
#include "Business/Platform/AutoUpdater.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"
#include "Network/Settings.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QStatusBar>

MainWindow::MainWindow(AutoUpdater* updater, bool restarted, QWidget* parent)
    : QMainWindow(parent), restartedPass(restarted)
{
    setObjectName(QStringLiteral("MainWindow"));
    resize(980, 640);
    setWindowTitle(tr("Vantorell"));
    setCentralWidget(new QWidget(this));
    statusBar()->setSizeGripEnabled(false);

    // The window starts hidden and is shown whenever the interface hub asks for it.
    connect(Core::ui(), &UIHelper::showMainWindow, this, &MainWindow::show);
    connect(Core::network(), &Network::stateChanged, this, &MainWindow::networkStateChanged);

    auto* diagnosticsButton = new QPushButton(tr("Diagnostics"));
    diagnosticsButton->setObjectName(QStringLiteral("diagnosticsButton"));
    diagnosticsButton->setFlat(true);
    connect(diagnosticsButton, &QPushButton::clicked, this, &MainWindow::diagnostics);
    statusBar()->addPermanentWidget(diagnosticsButton);

    auto* indicator = new OnlineStateIndicator;
    indicator->setObjectName(QStringLiteral("onlineStateIndicator"));
    indicator->setFixedWidth(24);
    statusBar()->addPermanentWidget(indicator);

    // A null updater means no update check is made.
    if (updater)
        updater->checkForUpdates();
}

void MainWindow::showEvent(QShowEvent*)
{
    // Registered on each show, because the native window id can change once the window is shown
    // again.
    Core::ui()->setWindowId(effectiveWinId());
    Core::ui()->stopFlash();
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    if (Settings::minimizeButClose.value()) {
        // Ignoring the close event keeps the window, and with it the console, running; it is only
        // minimized.
        event->ignore();
        setWindowState(windowState() | Qt::WindowMinimized);
    }
}

void MainWindow::networkStateChanged()
{
    Network* network = Core::network();
    if (network->isConnected()) {
        statusBar()->showMessage(tr("Connected"));
        // The user name goes into the title only while connected; other states change just the
        // status message.
        setWindowTitle(QStringLiteral("Vantorell - ") + network->loginFields().user);
    } else {
        statusBar()->showMessage(network->isConnecting() ? tr("Connecting") : tr("Disconnected"));
    }
}

void MainWindow::diagnostics()
{
    (new DiagnosticsWindow(nullptr))->show();
}
