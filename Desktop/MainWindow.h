#pragma once

#include <QMainWindow>

class AutoUpdater;

// The console's top-level window, built anew for every pass of the restart loop. For now
// it follows the connection in its title and status bar and opens the diagnostics window.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    MainWindow(AutoUpdater* updater, bool restarted, QWidget* parent = nullptr);

    bool isRestarted() const { return restartedPass; }

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void networkStateChanged();
    void diagnostics();

private:
    bool restartedPass;
};
