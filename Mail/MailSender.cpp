/*
 * Sends one mail with one attachment over SMTP, reports the outcome once through finished, then
 * schedules its own deletion. run refuses unsafe addresses first. It then goes through connecting,
 * signing in and sending as steps, each announced by progress; the first refused step ends the
 * run. The smtpError handler records socket and certificate state, which failureOf turns into a
 * failure kind and detailOf into a message.
 */
#include "Mail/MailSender.h"

#include "Mail/EmailAddress.h"
#include "Mail/MimeAttachment.h"
#include "Mail/MimeMessage.h"
#include "Mail/MimeText.h"

#include <QFile>
#include <QSslSocket>

MailSender::MailSender(const Account& account, const Mail& mail)
    : account(account), mail(mail), stop(std::make_shared<std::atomic_bool>(false))
{
    // Registered so that signals carrying these types can pass through queued connections.
    qRegisterMetaType<MailSender::Stage>("MailSender::Stage");
    qRegisterMetaType<MailSender::Failure>("MailSender::Failure");
}

namespace {
// What SmtpClient refuses to put between angle brackets (a line break would end the command).
bool isSendable(const QString& address)
{
    for (const QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == QLatin1Char('<') || c == QLatin1Char('>'))
            return false;
    }
    return true;
}
} // namespace

void MailSender::run()
{
    // Checked before any connection is made, so a refused address costs no network traffic.
    if (!isSendable(mail.senderAddress) || !isSendable(mail.recipientAddress)) {
        emit finished(AddressRefused, QString());
        deleteLater();
        return;
    }
    SmtpClient client(account.host, account.port, account.connectionType);
    client.setUser(account.user);
    client.setPassword(account.password);
    client.setStopFlag(stop.get());
    // Only the first error since the last clear records the socket's state, so later errors raised
    // as the client fails further cannot overwrite the cause.
    connect(&client, &SmtpClient::smtpError, this, [this, &client](SmtpClient::SmtpError e) {
        if (errors.isEmpty()) {
            QTcpSocket* socket = client.getSocket();
            socketError = socket ? socket->error() : QAbstractSocket::UnknownSocketError;
            socketErrorText = socket ? socket->errorString() : QString();
            certificateErrors.clear();
            certificateSeen = false;
            if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
                for (const QSslError& error : ssl->sslHandshakeErrors())
                    certificateErrors << error.errorString();
                certificateSeen = !ssl->peerCertificate().isNull();
            }
        }
        errors << e;
    });
    connect(&client, &SmtpClient::dataProgress, this,
            [this](qint64 sent, qint64 total) { emit progress(Sending, sent, total); });

    // The message is handed the addresses of the objects below, all local to run, so it is sent
    // within this call.
    MimeMessage message(true);
    EmailAddress sender(mail.senderAddress, mail.senderName);
    message.setSender(&sender);
    EmailAddress to(mail.recipientAddress, mail.recipientName);
    message.addRecipient(&to, MimeMessage::To);
    message.setSubject(mail.subject);
    MimeText text(mail.text);
    message.addPart(&text);
    MimeAttachment attachment(new QFile(mail.attachmentPath));
    attachment.setContentType(mail.attachmentContentType);
    message.addPart(&attachment);

    const auto step = [&](Stage stage, const std::function<bool()>& action) {
        // Each stage is judged only by the errors raised during it.
        errors.clear();
        emit progress(stage, 0, 0);
        if (action())
            return true;
        const Failure failure = failureOf(client, stage);
        client.quit(); // only on a connection that is still fit for it
        emit finished(failure, detailOf(client, failure));
        return false;
    };
    // && stops at the first failed step, which has already emitted finished, so each run emits
    // finished exactly once.
    if (step(Connecting, [&] { return client.connectToHost(); }) &&
        step(SigningIn, [&] { return client.login(); }) &&
        step(Sending, [&] { return client.sendMail(message); })) {
        client.quit();
        emit finished(NoFailure, QString());
    }
    // Every path ends here or at the early return with deleteLater, so the sender must not be used
    // after run.
    deleteLater();
}

MailSender::Failure MailSender::failureOf(const SmtpClient& client, Stage stage) const
{
    // A set stop flag wins over every other cause found.
    if (stop->load())
        return Stopped;
    if (!certificateErrors.isEmpty())
        return CertificateRefused;
    if (socketError == QAbstractSocket::SslHandshakeFailedError) {
        // A handshake that ended before any certificate came was not refused for one: a
        // server that speaks plain SMTP on the TLS port answers with text OpenSSL cannot
        // read as a record ("wrong version number").
        return certificateSeen ? CertificateRefused : TlsNotSpoken;
    }
    if (errors.contains(SmtpClient::ConnectTimeout))
        return ConnectionFailed;
    // Example: RemoteHostClosedError gives ConnectionLost, SocketTimeoutError gives NoAnswer.
    if (errors.contains(SmtpClient::ReplyTimeout)) {
        // The wait ended because the connection did, not because the server was slow.
        const bool closed = socketError != QAbstractSocket::UnknownSocketError &&
                            socketError != QAbstractSocket::SocketTimeoutError;
        return closed ? ConnectionLost : NoAnswer;
    }
    Q_UNUSED(client)
    switch (stage) {
    case Connecting:
        return ConnectionRefused;
    case SigningIn:
        return SignInRefused;
    case Sending:
        break;
    }
    return MailRefused;
}

QString MailSender::detailOf(const SmtpClient& client, Failure failure) const
{
    switch (failure) {
    case ConnectionFailed:
    case ConnectionLost:
    case TlsNotSpoken:
        return socketErrorText;
    case CertificateRefused:
        return certificateErrors.isEmpty() ? socketErrorText : certificateErrors.join(QStringLiteral("; "));
    case ConnectionRefused:
    case SignInRefused:
    case MailRefused:
        return client.getResponseText().trimmed();
    // NoAnswer, Stopped and any other kind get no detail.
    default:
        return QString();
    }
}
