#pragma once

#include "Mail/SmtpClient.h"

#include <QAbstractSocket>
#include <QObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>

// One mail sent through SmtpClient on whatever thread the object lives on (a worker, so that
// no window waits for the network): connect, sign in, send, quit, stopping at the first
// failure. The message is composed there too, from plain values, so that reading the
// attachment does not hold up the caller either. progress() and finished() reach the
// caller queued; the object deletes itself after finished().
class MailSender : public QObject
{
    Q_OBJECT
public:
    struct Account
    {
        QString host;
        int port = 465;
        SmtpClient::ConnectionType connectionType = SmtpClient::ImplicitTls;
        QString user;
        QString password;
    };
    // One text part and one attached file, as the bug report sends them.
    struct Mail
    {
        QString senderAddress;
        QString senderName;
        QString recipientAddress;
        QString recipientName;
        QString subject;
        QString text;
        QString attachmentPath;
        QString attachmentContentType;
    };
    enum Stage
    {
        Connecting,
        SigningIn,
        Sending
    };
    Q_ENUM(Stage)
    enum Failure
    {
        NoFailure,
        ConnectionFailed,   // no connection: detail is the socket's error text
        CertificateRefused, // TLS not verified: detail names the certificate errors
        TlsNotSpoken,       // the server answered the handshake with no TLS: the socket's text
        NoAnswer,           // a reply did not come in time
        ConnectionLost,     // the server ended the connection: detail is the socket's text
        ConnectionRefused,  // greeting or EHLO refused: detail is the server's reply
        SignInRefused,      // detail is the server's reply
        MailRefused,        // sender, recipient, data or the message refused: the reply
        AddressRefused,     // the sender's or the recipient's address cannot be sent
        Stopped             // the stop flag was set
    };
    Q_ENUM(Failure)

    MailSender(const Account& account, const Mail& mail);

    // Set from any thread to end the attempt within a moment (before the next command).
    std::shared_ptr<std::atomic_bool> stopFlag() const { return stop; }

public slots:
    // The whole attempt; then finished() and the object's deletion.
    void run();

signals:
    // done and total: bytes of the message text handed to the network, while Sending.
    void progress(MailSender::Stage stage, qint64 done, qint64 total);
    void finished(MailSender::Failure failure, QString detail);

private:
    // What stopped the step of stage, from what the client and its socket report.
    Failure failureOf(const SmtpClient& client, Stage stage) const;
    // The server's reply or the connection's error text that goes with failure.
    QString detailOf(const SmtpClient& client, Failure failure) const;

    const Account account;
    const Mail mail;
    std::shared_ptr<std::atomic_bool> stop;
    // The first error of the step under way, and the socket's state when it was raised.
    QList<SmtpClient::SmtpError> errors;
    QAbstractSocket::SocketError socketError = QAbstractSocket::UnknownSocketError;
    QString socketErrorText;
    QStringList certificateErrors;
    // Whether the server showed a certificate before the handshake ended.
    bool certificateSeen = false;
};

Q_DECLARE_METATYPE(MailSender::Stage)
Q_DECLARE_METATYPE(MailSender::Failure)
