#include "Desktop/Dialogs/LoginControl.h"

#include "Desktop/LogCategories.h"
#include "ui_LoginControl.h"

#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Network/Network.h"

#include <QDebug>
#include <QPointer>
#include <QShortcut>

#include <utility>

namespace {
constexpr int defaultPort = 443;
} // namespace

LoginControl::LoginControl(QWidget* parent) : QWidget(parent), ui(new Ui_LoginControl)
{
    ui->setupUi(this);
    Network* network = Core::network();

    connect(ui->cmdLogin, &QPushButton::pressed, this, &LoginControl::login);
    connect(ui->cmdCancel, &QPushButton::pressed, this, &LoginControl::cancel);
    connect(network, &Network::stateChanged, this, &LoginControl::networkStateChanged);
    connect(network, &Network::XmppError, this, &LoginControl::xmppError);
    connect(network, &Network::SocketError, this, &LoginControl::socketError);
    // Connected before the flag is read, so that the end of the service's start is never
    // missed between the two.
    connect(network, &Network::initialized, this, &LoginControl::networkInitialized);

    // Window-wide: F12 works wherever the focus is in the dialog.
    hostPortShortcut = new QShortcut(QKeySequence(Qt::Key_F12), this);
    hostPortShortcut->setContext(Qt::WindowShortcut);
    connect(hostPortShortcut, &QShortcut::activated, this, &LoginControl::toggleHostPort);

    waitingForService = !network->isInitialized();
    readLoginFields();
    ui->txtStatus->clear();

    ui->chkAutologin->setChecked(Settings::autologin.value());
    ui->chkTestServer->setChecked(Settings::useTestServer.value());
    ui->txtHostPort->setText(Settings::customServer.value());

    ui->frmHostPort->hide();
    if (waitingForService)
        setFieldsEnabled(false);
}

LoginControl::~LoginControl()
{
    delete hostPortShortcut;
    delete ui;
}

void LoginControl::readLoginFields()
{
    const Network::LoginFields fields = Core::network()->loginFields();
    ui->txtUser->setText(fields.user);
    ui->txtPassword->setText(fields.password);
}

void LoginControl::networkInitialized()
{
    if (!waitingForService)
        return;
    waitingForService = false;
    readLoginFields();
    setFieldsEnabled(true);
    if (std::exchange(autologinPending, false))
        signInAlone();
}

void LoginControl::autologin()
{
    if (!Settings::autologin.value())
        return;
    if (waitingForService)
        autologinPending = true;
    else
        signInAlone();
}

void LoginControl::signInAlone()
{
    // Without a saved password an automatic sign-in could only fail, and every failure
    // counts toward the server's lock-out: the operator types it.
    if (ui->txtPassword->text().isEmpty()) {
        qCDebug(lcUi) << "no saved password: waiting for the operator";
        ui->txtPassword->setFocus();
        return;
    }
    // Nobody has to answer the dialog: the console shows behind it while it signs in.
    emit Core::ui()->showMainWindow();
    login();
}

void LoginControl::login()
{
    // One sign-in at a time: presses that reach the form while one is under way (a fast
    // double press, an automatic sign-in) start nothing more.
    if (waitingForService || phase != Phase::Editing)
        return;
    qCDebug(lcUi) << "login...";
    phase = Phase::Waiting;
    setFieldsEnabled(false);

    QPointer<LoginControl> self(this);
    emit Core::ui()->update();
    if (!self || phase == Phase::Done)
        return;
    // Signals of an earlier attempt may have been handled meanwhile; this one is waiting.
    phase = Phase::Waiting;
    setFieldsEnabled(false);
    ui->txtError->clear();

    Network* network = Core::network();
    // After a network error the library goes on retrying with the fields it was given then
    // and the service ignores a new sign-in meanwhile; end that attempt first, so that this
    // one goes out with the fields as they are now.
    const bool endEarlierAttempt = network->isConnecting();
    // Everything read from the widgets first: the lock is held only while assigning.
    const QString user = ui->txtUser->text().toLower();
    const QString password = ui->txtPassword->text();
    QString host = Endpoints::testChatHost();
    int port = defaultPort;
    if (!ui->chkTestServer->isChecked()) {
        const QStringList parts = ui->txtHostPort->text().split(QLatin1Char(':'), Qt::KeepEmptyParts);
        host = parts.first().isEmpty() ? Endpoints::chatDomain() : parts.first();
        if (parts.size() == 2 && !parts.at(1).isEmpty()) {
            // What is not a port number (not a number, or beyond 65535) becomes 0 and fails
            // on connecting: wrapped round, it would reach some other port.
            bool ok = false;
            const quint16 number = parts.at(1).toUShort(&ok, 10);
            port = ok ? number : 0;
        }
    }
    const QString jid = user + QLatin1Char('@') + Endpoints::chatDomain();
    network->editLoginFields([&](Network::LoginFields& fields) {
        fields.user = user;
        fields.password = password;
        fields.host = host;
        fields.port = port;
        fields.jid = jid;
    });
    if (endEarlierAttempt)
        emit network->goOffline();
    emit network->login();

    // Each written through to the store at once.
    Settings::autologin.setValue(ui->chkAutologin->isChecked());
    Settings::useTestServer.setValue(ui->chkTestServer->isChecked());
    Settings::customServer.setValue(ui->txtHostPort->text());
}

void LoginControl::cancel()
{
    Core::ui()->exit();
}

void LoginControl::toggleHostPort()
{
    ui->frmHostPort->setHidden(!ui->frmHostPort->isHidden());
}

void LoginControl::enableEditing(bool ok)
{
    setFieldsEnabled(ok);
}

void LoginControl::setFieldsEnabled(bool enabled)
{
    ui->txtUser->setEnabled(enabled);
    ui->txtPassword->setEnabled(enabled);
    ui->cmdLogin->setEnabled(enabled);
    ui->chkAutologin->setEnabled(enabled);
}

void LoginControl::networkStateChanged()
{
    if (phase == Phase::Done)
        return;
    Network* network = Core::network();
    if (network->isConnected()) {
        phase = Phase::Done;
        ui->txtStatus->setText(tr("Logged in."));
        emit Core::ui()->showMainWindow();
        emit hideWindow();
    } else if (network->isConnecting()) {
        // A failed attempt that the library retries in the background keeps the fields
        // editable, so that the operator can correct them and sign in again.
        if (phase == Phase::Editing)
            return;
        phase = Phase::Connecting;
        ui->txtStatus->setText(tr("Connecting..."));
        setFieldsEnabled(false);
    }
}

void LoginControl::xmppError(int error)
{
    QString text;
    switch (error) {
    case 1:
        text = tr("Conflict");
        break;
    case 7:
        text = tr("Invalid charachters in jid");
        break;
    case 10:
        text = tr("Invalid login or password");
        break;
    case 15:
        text = tr("Remote server not found");
        break;
    case 16:
        text = tr("Remote server timeout");
        break;
    case 18:
        text = tr("Service unavailable");
        break;
    default:
        text = tr("Unknown error: ") + QString::number(error);
        break;
    }
    showError(text);
}

void LoginControl::socketError(int error)
{
    QString text;
    switch (error) {
    case 1:
        text = tr("The remote host closed the connection");
        break;
    case 2:
        text = tr("Host not found");
        break;
    default:
        text = tr("Network error: ") + QString::number(error);
        break;
    }
    showError(text);
}

void LoginControl::showError(const QString& text)
{
    if (phase == Phase::Done)
        return;
    phase = Phase::Editing;
    ui->txtError->setText(text);
    // "Connecting..." stays only while the library goes on trying (after a network error); an
    // attempt that is over (refused, timed out) says so by its error alone.
    if (!Core::network()->isConnecting())
        ui->txtStatus->clear();
    if (!waitingForService)
        setFieldsEnabled(true);
}
