#include "Desktop/Dialogs/BugReportWindow.h"

#include "ui_BugReportWindow.h"

#include "Mail/EmailAddress.h"
#include "Mail/MimeAttachment.h"
#include "Mail/MimeMessage.h"
#include "Mail/MimeText.h"
#include "Mail/SmtpClient.h"
#include "Network/AppPaths.h"
#include "Network/CredentialStore.h"
#include "Network/Settings.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QPointer>

namespace {
// Bound on the secret service, like every other wait of the send step.
constexpr int keychainTimeout = 5000;

int smtpPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VANTORELL_BUGREPORT_SMTP_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? port : BugReportWindow::defaultSmtpPort;
}

// The account password from the secret service; empty when there is none.
QString readPassword(const QString& user)
{
    const CredentialStore::Answer answer =
        CredentialStore::readAndWait(CredentialStore::bugReportServiceName(), user, keychainTimeout);
    if (answer.result != CredentialStore::Answer::Found)
        qDebug().noquote() << "bug report: no mail password from the secret service:" << answer.error;
    return answer.secret;
}
} // namespace

BugReportWindow::BugReportWindow(QWidget* parent) : QWidget(parent), ui(new Ui_BugReportWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    qDebug().noquote() << "Version:" << QCoreApplication::applicationVersion();
    connect(ui->cmdCancel, SIGNAL(clicked()), this, SLOT(close()));
    connect(ui->cmdSend, SIGNAL(clicked()), this, SLOT(sendReport()));
}

BugReportWindow::~BugReportWindow()
{
    delete ui;
}

void BugReportWindow::sendReport()
{
    if (ui->txtDescription->toPlainText().isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("Description could not be empty"), QMessageBox::Ok);
        return;
    }

    const QString server = Settings::bugReportServer.value();
    const QString user = Settings::bugReportUser.value();
    const QString recipient = Settings::bugReportRecipient.value();

    QPointer<BugReportWindow> self(this);
    const QString password = readPassword(user);
    if (!self)
        return;

    SmtpClient client(server, smtpPort(), SmtpClient::ImplicitTls);
    client.setUser(user);
    client.setPassword(password);

    MimeMessage message(true);
    EmailAddress sender(user, QStringLiteral("Qt Desktop Bug report"));
    message.setSender(&sender);
    EmailAddress to(recipient, QStringLiteral("Vantorell"));
    message.addRecipient(&to, MimeMessage::To);
    message.setSubject(QLatin1String("[QT BUGREPORT] ") + QCoreApplication::applicationVersion() +
                       QLatin1Char(' ') + ui->txtHeader->text());

    MimeText text(ui->txtDescription->toPlainText());
    message.addPart(&text);
    MimeAttachment attachment(new QFile(AppPaths::logFile()));
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    // Each step runs whatever the one before gave; a failed mail is not reported.
    client.connectToHost();
    client.login();
    client.sendMail(message);
    client.quit();

    close();
}
