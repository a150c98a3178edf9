#pragma once

#include <QWidget>

class Ui_BugReportWindow;

// Mails a short problem report (header, description, the file log "./vantorell.log"
// attached) to the support mailbox over SMTP with TLS from the first byte. The operator
// is not told whether the mail went out; the window closes after the attempt.
//
// The account comes from the settings "bugReportServer", "bugReportUser" (also the
// sender's address) and "bugReportRecipient". Its password is never a setting: it is read
// from the platform's secret service through qtkeychain, from the entry with the service
// name keychainService and the account user name ("bugReportUser") as its key. Provision
// it with a QKeychain::WritePasswordJob on the same service and key.
//
// The SMTP port is 465; the environment variable VANTORELL_BUGREPORT_SMTP_PORT replaces it,
// so that tests and the local demo can use a stand-in server on loopback.
class BugReportWindow : public QWidget
{
    Q_OBJECT
public:
    explicit BugReportWindow(QWidget* parent = nullptr);
    ~BugReportWindow() override;

    static constexpr const char* keychainService = "Vantorell Desktop Application bug report";
    static constexpr int defaultSmtpPort = 465;

private slots:
    void sendReport();

private:
    Ui_BugReportWindow* ui;
};
