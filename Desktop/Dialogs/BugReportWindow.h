#pragma once

#include "Mail/MailSender.h"

#include <QWidget>

#include <atomic>
#include <memory>

class Ui_BugReportWindow;

// Mails a short problem report (header, description, the file log "vantorell.log"
// where AppPaths::logFile keeps it, attached) to the support mailbox over SMTP with TLS from the first byte, from the account
// of the bug-report settings; its password comes from the secret service only. The mail goes
// out on a worker thread, so the interface never waits for the network: the window shows how
// far it got, closes shortly after the report has gone, and when it could not go says what
// failed (in the interface language) and keeps its texts, so that the report can be sent
// again or copied. Closing it while sending stops the attempt. The SMTP port is 465 unless
// VANTORELL_BUGREPORT_SMTP_PORT replaces it (see the README).
class BugReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BugReportWindow(QWidget* parent = nullptr);
    ~BugReportWindow() override;

    static constexpr int defaultSmtpPort = 465;
    // How long "sent" stays in view before the window closes.
    static constexpr int closeAfterSentMs = 1500;
    // Bound on the secret service's answer.
    static constexpr int keychainTimeoutMs = 5000;

private slots:
    void sendReport();
    void sendProgress(MailSender::Stage stage, qint64 done, qint64 total);
    void sendFinished(MailSender::Failure failure, QString detail);

private:
    // The account's password is in (or not): the mail goes to the worker.
    void startSending(const QString& password);
    void setSending(bool sending);
    void showFailure(const QString& reason);

    Ui_BugReportWindow* ui;
    // Set to stop the attempt under way (the window closes, the program quits).
    std::shared_ptr<std::atomic_bool> stopSending;
    // Counts the attempts, so that a late answer of the secret service for an earlier one
    // starts nothing.
    int attempt = 0;
    bool waitingForPassword = false;
    QString server;
};
