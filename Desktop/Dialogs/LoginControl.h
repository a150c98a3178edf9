#pragma once

#include <QWidget>

class QShortcut;
class Ui_LoginControl;

// The login form: login name, password, automatic sign-in and a hidden row (F12) for the
// test chat server or a server of one's own ("host" or "host:port"). Signing in writes the
// network service's login fields under its lock and then asks it to log in; the form
// follows the service's state and error signals until the operator is online.
//
// The password is taken from and handed to the network service only, which keeps it in the
// secret service; nothing here writes it anywhere else.
class LoginControl : public QWidget
{
    Q_OBJECT
public:
    explicit LoginControl(QWidget* parent = nullptr);
    ~LoginControl() override;

    // Signs in at once when the settings ask for automatic sign-in.
    void autologin();

signals:
    // The operator is online.
    void hideWindow();

private slots:
    void login();
    void cancel();
    void toggleHostPort();
    void enableEditing(bool ok);
    void networkStateChanged();
    void xmppError(int error);
    void socketError(int error);
    void networkInitialized();

private:
    enum class Phase
    {
        Editing,
        Waiting,
        Connecting,
        Done
    };

    void readLoginFields();
    // The automatic sign-in, with the saved password only.
    void signInAlone();
    void setFieldsEnabled(bool enabled);
    void showError(const QString& text);

    Ui_LoginControl* ui;
    QShortcut* hostPortShortcut;
    Phase phase = Phase::Editing;
    // The service reads the saved password at its start; until then the fields stay locked
    // and an automatic sign-in waits, so that neither starts with an empty password.
    bool waitingForService = false;
    bool autologinPending = false;
};
