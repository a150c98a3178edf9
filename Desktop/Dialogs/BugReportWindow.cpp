/*
 * Checks the bug-report settings, then asks the credential store for the mail password without
 * blocking, with a timer as the bound. Both the answer and the timer check the attempt number and
 * waitingForPassword, so only the first of them for the current attempt acts. With the password,
 * startSending builds the account and mail, hands a MailSender to a worker thread and queues its
 * run. Progress and the outcome come back as signals that update the status. stopSending is the
 * shared flag through which closing or quitting ends the attempt; while it is set, a send is under
 * way.
 */
#include "Desktop/Dialogs/BugReportWindow.h"

#include "Desktop/LogCategories.h"
#include "ui_BugReportWindow.h"

#include "Base/AppPaths.h"
#include "Base/CredentialStore.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMessageBox>
#include <QTimer>

namespace {
// The variable must hold an integer from 1 to 65535; anything else, an unset variable included,
// gives defaultSmtpPort. For example, "2525" gives 2525, while "70000" or "abc" gives 465.
int smtpPort()
{
    bool ok = false;
    const int port = qEnvironmentVariableIntValue("VANTORELL_BUGREPORT_SMTP_PORT", &ok);
    return ok && port > 0 && port <= 65535 ? port : BugReportWindow::defaultSmtpPort;
}

// The label wraps only between words, and a server's reply can hold one long run without
// blanks (a path, a token) that would widen the window past the screen: such a run gets a
// break opportunity, a zero-width space, after each of its characters.
QString wrappable(const QString& text)
{
    constexpr int longestRun = 40;
    constexpr QChar breakHere(0x200B);
    QString out;
    out.reserve(text.size());
    int start = 0;
    // i runs one past the end so that the last run, which has no blank after it, is flushed like
    // the others; "ab cd" gives the run "ab" at i=2 and "cd" at i=5.
    for (int i = 0; i <= text.size(); ++i) {
        if (i < text.size() && !text.at(i).isSpace())
            continue;
        const QStringRef run = text.midRef(start, i - start);
        // A run of 40 characters or fewer is kept whole; a 41-character path gets a break after
        // each character, except where the check below forbids one.
        if (run.size() <= longestRun) {
            out += run;
        } else {
            for (int k = 0; k < run.size(); ++k) {
                out += run.at(k);
                // Never inside a surrogate pair or before a combining mark.
                if (k + 1 < run.size() && !run.at(k).isHighSurrogate() && !run.at(k + 1).isMark())
                    out += breakHere;
            }
        }
        // The blank itself is copied unchanged, and start moves past it, so two blanks in a row
        // give an empty run that adds nothing.
        if (i < text.size())
            out += text.at(i);
        start = i + 1;
    }
    return out;
}
} // namespace

BugReportWindow::BugReportWindow(QWidget* parent) : QWidget(parent), ui(new Ui_BugReportWindow)
{
    ui->setupUi(this);
    setAttribute(Qt::WA_DeleteOnClose);
    ui->lblStatus->hide();
    ui->progressSend->hide();
    qCDebug(lcUi).noquote() << "Version:" << QCoreApplication::applicationVersion();
    connect(ui->cmdCancel, &QAbstractButton::clicked, this, &QWidget::close);
    connect(ui->cmdSend, &QAbstractButton::clicked, this, &BugReportWindow::sendReport);
    // Quitting with a report under way: the worker is joined at shut-down and must not keep
    // the program waiting for the network.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        if (stopSending)
            stopSending->store(true);
    });
}

BugReportWindow::~BugReportWindow()
{
    // stopSending is a shared pointer, so the flag it points to lives on after this window for as
    // long as any other holder keeps it.
    if (stopSending)
        stopSending->store(true);
    delete ui;
}

void BugReportWindow::sendReport()
{
    if (ui->txtDescription->toPlainText().isEmpty()) {
        QMessageBox::warning(this, tr("Warning"), tr("Description could not be empty"), QMessageBox::Ok);
        return;
    }
    if (stopSending || waitingForPassword)
        return; // one attempt at a time

    server = Settings::bugReportServer.value();
    const QString user = Settings::bugReportUser.value();
    // Checked before the password is asked for, so a report with missing settings never waits on
    // the secret service.
    if (server.isEmpty())
        return showFailure(tr("No mail server is set for bug reports."));
    if (user.isEmpty())
        return showFailure(tr("No mail account is set for bug reports."));
    if (Settings::bugReportRecipient.value().isEmpty())
        return showFailure(tr("No recipient is set for bug reports."));

    setSending(true);
    ui->lblStatus->setText(tr("Connecting to the mail server..."));
    waitingForPassword = true;
    // Both callbacks below capture this number. A late answer for an attempt that already timed
    // out then meets a newer number and starts no send for the later attempt.
    const int current = ++attempt;
    CredentialStore::read(CredentialStore::bugReportServiceName(), user, this,
                          [this, current, user](const CredentialStore::Answer& answer) {
                              // Whichever of the answer and the timer comes first clears
                              // waitingForPassword, so the other one returns here.
                              if (current != attempt || !waitingForPassword)
                                  return;
                              waitingForPassword = false;
                              if (answer.result == CredentialStore::Answer::Found)
                                  return startSending(answer.secret);
                              qCDebug(lcUi).noquote()
                                  << "bug report: no mail password from the secret service:" << answer.error;
                              showFailure(answer.result == CredentialStore::Answer::Missing
                                              ? tr("The secret service holds no password for the mail "
                                                   "account %1.")
                                                    .arg(user)
                                              : tr("The secret service could not be asked for the mail "
                                                   "password: %1")
                                                    .arg(answer.error));
                          });
    // Without an answer within keychainTimeoutMs (5000 ms), the attempt fails; an answer arriving
    // later finds the flag cleared and is dropped.
    QTimer::singleShot(keychainTimeoutMs, this, [this, current] {
        if (current != attempt || !waitingForPassword)
            return;
        waitingForPassword = false;
        showFailure(tr("The secret service did not answer."));
    });
}

void BugReportWindow::startSending(const QString& password)
{
    MailSender::Account account;
    account.host = server;
    account.port = smtpPort();
    // TLS from the first byte rather than an upgrade after plain text, which matches the 465
    // default.
    account.connectionType = SmtpClient::ImplicitTls;
    account.user = Settings::bugReportUser.value();
    account.password = password;

    // Read anew at each attempt.
    MailSender::Mail mail;
    mail.senderAddress = account.user;
    mail.senderName = QStringLiteral("Qt Desktop Bug report");
    mail.recipientAddress = Settings::bugReportRecipient.value();
    mail.recipientName = QStringLiteral("Vantorell");
    // The subject is the tag, the application version, a blank and the header text the operator
    // typed.
    mail.subject = QLatin1String("[QT BUGREPORT] ") + QCoreApplication::applicationVersion() +
                   QLatin1Char(' ') + ui->txtHeader->text();
    mail.text = ui->txtDescription->toPlainText();
    mail.attachmentPath = AppPaths::logFile();
    mail.attachmentContentType = QStringLiteral("text/plain");

    auto* sender = new MailSender(account, mail);
    // Set before the worker starts, so sendReport refuses further clicks and closing or quitting
    // can stop this send from here on.
    stopSending = sender->stopFlag();
    connect(sender, &MailSender::progress, this, &BugReportWindow::sendProgress);
    connect(sender, &MailSender::finished, this, &BugReportWindow::sendFinished);
    WorkerThread::start(QStringLiteral("Mail"), sender);
    // Queued: run is not called from inside this method but is delivered later as an event to the
    // sender.
    QMetaObject::invokeMethod(sender, &MailSender::run, Qt::QueuedConnection);
}

void BugReportWindow::sendProgress(MailSender::Stage stage, qint64 done, qint64 total)
{
    switch (stage) {
    case MailSender::Connecting:
        ui->lblStatus->setText(tr("Connecting to the mail server..."));
        // A range of 0 to 0 shows a busy indicator, since these stages have no measurable
        // progress.
        ui->progressSend->setRange(0, 0);
        break;
    case MailSender::SigningIn:
        ui->lblStatus->setText(tr("Signing in to the mail server..."));
        ui->progressSend->setRange(0, 0);
        break;
    case MailSender::Sending:
        ui->lblStatus->setText(tr("Sending the report..."));
        // Percent from bytes: 30,000 of 120,000 gives 25. With an unknown total the bar keeps its
        // current state.
        if (total > 0) {
            ui->progressSend->setRange(0, 100);
            ui->progressSend->setValue(int(done * 100 / total));
        }
        break;
    }
}

void BugReportWindow::sendFinished(MailSender::Failure failure, QString detail)
{
    // Cleared first: every outcome ends the attempt, so a new click may start another.
    stopSending.reset();
    switch (failure) {
    case MailSender::NoFailure:
        ui->progressSend->hide();
        ui->lblStatus->setStyleSheet(QString());
        ui->lblStatus->setText(tr("The report has been sent."));
        // Waiting closeAfterSentMs (1500 ms) leaves "sent" readable; WA_DeleteOnClose then deletes
        // the window on close.
        QTimer::singleShot(closeAfterSentMs, this, &QWidget::close);
        return;
    case MailSender::ConnectionFailed:
        return showFailure(tr("Could not connect to the mail server %1: %2").arg(server, detail));
    case MailSender::CertificateRefused:
        return showFailure(
            tr("The certificate of the mail server %1 could not be verified: %2").arg(server, detail));
    case MailSender::TlsNotSpoken:
        return showFailure(tr("The mail server %1 did not answer with TLS: %2").arg(server, detail));
    case MailSender::NoAnswer:
        return showFailure(tr("The mail server %1 did not answer in time.").arg(server));
    case MailSender::ConnectionLost:
        return showFailure(tr("The connection to the mail server %1 was lost: %2").arg(server, detail));
    case MailSender::ConnectionRefused:
        return showFailure(tr("The mail server %1 refused the connection: %2").arg(server, detail));
    case MailSender::SignInRefused:
        return showFailure(tr("The mail server refused the sign-in: %1").arg(detail));
    case MailSender::MailRefused:
        return showFailure(tr("The mail server refused the report: %1").arg(detail));
    case MailSender::AddressRefused:
        return showFailure(tr("The account or the recipient of bug reports is not a valid address."));
    case MailSender::Stopped:
        // A stopped send shows no failure text; only the controls come back.
        return setSending(false);
    }
}

void BugReportWindow::setSending(bool sending)
{
    ui->cmdSend->setEnabled(!sending);
    ui->txtHeader->setReadOnly(sending);
    ui->txtDescription->setReadOnly(sending);
    ui->progressSend->setVisible(sending);
    // Reset to busy each time, so a new attempt does not show the last attempt's percentage.
    ui->progressSend->setRange(0, 0);
    // When sending ends the status label stays visible, so the last message, success or failure,
    // remains on screen.
    if (sending) {
        ui->lblStatus->setStyleSheet(QString());
        ui->lblStatus->show();
    }
}

void BugReportWindow::showFailure(const QString& reason)
{
    setSending(false);
    ui->lblStatus->setStyleSheet(QStringLiteral("color: #b00020;"));
    // The reason goes through wrappable so that a long token from the server cannot widen the
    // label. The typed header and description stay in place, since setSending(false) only makes
    // them editable again.
    ui->lblStatus->setText(wrappable(tr("The report was not sent. %1").arg(reason)));
    ui->lblStatus->show();
}
