#pragma once

#include <QMainWindow>

class AutoUpdater;
class Ui_MainWindow;

// The console's top-level window, built anew for every pass of the restart loop: the menu
// strip over the tab host, and a status bar with the connection text, the "Diagnostics"
// button and the online-state indicator. It follows the network service's state in its
// title and status bar, with the reason when the server ended the session, and switches the
// visitor list's polling with the connection.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(AutoUpdater* updater, bool restarted, QWidget* parent = nullptr);
    ~MainWindow() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void networkStateChanged();
    void loginWindowClosed();
    void showLoginWindow(bool enableAutologin);
    void diagnostics();
    void xmppError(int error);

private:
    Ui_MainWindow* ui;
    // Why the last session ended, where the server said so; shown while disconnected, until
    // the next sign-in starts.
    QString endReason;
};
