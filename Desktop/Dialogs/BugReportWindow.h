#pragma once

#include <QWidget>

class Ui_BugReportWindow;

// Mails a short problem report (header, description, the file log "vantorell.log" where
// AppPaths::logFile keeps it, attached) to the support mailbox over SMTP with TLS from the first byte, from the account
// of the bug-report settings; its password comes from the secret service only. The operator
// is not told whether the mail went out; the window closes after the attempt. The SMTP port
// is 465 unless VANTORELL_BUGREPORT_SMTP_PORT replaces it (see the README).
class BugReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BugReportWindow(QWidget* parent = nullptr);
    ~BugReportWindow() override;

    static constexpr int defaultSmtpPort = 465;

private slots:
    void sendReport();

private:
    Ui_BugReportWindow* ui;
};
