#pragma once

#include <QAbstractSocket>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>

#include <atomic>
#include <functional>

class MimeMessage;
class QTcpSocket;

// A small synchronous SMTP client: every step writes a command and blocks on the socket
// until the reply is in or a time-out has passed, so no event loop has to run. Failures
// are reported by return value and by smtpError(); nothing is thrown to the caller.
// TLS keeps the toolkit's default peer verification: no certificate error is ignored.
// The exchange stops at its first failure: after a failed step (or on a connection that is
// not open, or for the TLS types not encrypted) login(), sendMail() and quit() send nothing,
// so no credentials or mail go to a server that failed or was not verified.
class SmtpClient : public QObject
{
    Q_OBJECT
public:
    enum ConnectionType
    {
        PlainTcp,
        ImplicitTls,
        StartTls
    };
    enum AuthMethod
    {
        AuthPlain,
        AuthLogin
    };
    enum SmtpError
    {
        ConnectTimeout,
        ReplyTimeout,
        AuthFailed,
        ServerFailure,
        CommandRejected
    };
    Q_ENUM(SmtpError)

    // Thrown by the reply reader after ReplyTimeout, or after ServerFailure for a reply
    // beyond its bounds; caught by every public operation.
    class ResponseTimeoutException
    {
    };

    // Bounds of one reply: a reply line is at most 512 octets (RFC 5321), with room for
    // servers that go beyond; a whole reply (an EHLO list) is a few dozen such lines.
    static constexpr int maxReplyLineBytes = 4096;
    static constexpr int maxReplyBytes = 64 * 1024;
    // The message text may take its time over a slow link: its wait grows by a second for
    // every so many bytes, on top of the reply time-out, as long as the data keeps moving
    // (nothing taken for dataStallFactor reply time-outs ends it).
    static constexpr qint64 minDataBytesPerSecond = 16 * 1024;
    static constexpr int dataStallFactor = 6;
    // With a stop flag, every wait looks at it this often.
    static constexpr int stopCheckMs = 100;

    SmtpClient(const QString& host, int port, ConnectionType connectionType);
    ~SmtpClient() override;

    void setHost(QString& host) { m_host = host; }
    void setPort(int port) { m_port = port; }
    void setConnectionType(ConnectionType type);
    void setName(const QString& name) { m_name = name; }
    void setUser(const QString& user) { m_user = user; }
    void setPassword(const QString& password) { m_password = password; }
    void setAuthMethod(AuthMethod method) { m_authMethod = method; }
    void setConnectionTimeout(int msec) { m_connectionTimeout = msec; }
    void setResponseTimeout(int msec) { m_responseTimeout = msec; }
    // A flag that another thread may set to end the exchange: the wait under way ends within
    // stopCheckMs, the step fails and nothing more is sent. Not owned; it must outlive the
    // client's operations.
    void setStopFlag(const std::atomic_bool* flag) { m_stop = flag; }

    QString getHost() const { return m_host; }
    int getPort() const { return m_port; }
    ConnectionType getConnectionType() const { return m_connectionType; }
    QString getName() const { return m_name; }
    QString getUser() const { return m_user; }
    QString getPassword() const { return m_password; }
    AuthMethod getAuthMethod() const { return m_authMethod; }
    int getConnectionTimeout() const { return m_connectionTimeout; }
    int getResponseTimeout() const { return m_responseTimeout; }
    QString getResponseText() const { return m_responseText; }
    int getResponseCode() const { return m_responseCode; }
    QTcpSocket* getSocket() const { return m_socket; }
    // Connected and greeted, for the TLS types over a verified encrypted connection, and no
    // step has failed since: the next command may go out.
    bool isReady() const;

    // Connects, reads the greeting and sends EHLO (and STARTTLS with a second EHLO).
    bool connectToHost();
    bool login();
    bool login(const QString& user, const QString& password, AuthMethod method = AuthPlain);
    bool sendMail(MimeMessage& email);
    // Writes QUIT without waiting for the reply.
    void quit();

signals:
    void smtpError(SmtpClient::SmtpError e);
    // While the message text goes out: bytes handed to the system so far, of total.
    void dataProgress(qint64 sent, qint64 total);

protected slots:
    void socketStateChanged(QAbstractSocket::SocketState state);
    void socketError(QAbstractSocket::SocketError error);
    void socketReadyRead();

protected:
    void sendMessage(const QString& text);
    void waitForResponse();

private:
    bool openConnection();
    // Reads one reply within timeoutMs in all (waitForResponse: the reply time-out).
    void readReply(qint64 timeoutMs);
    // Gives up the connection after a failed step, so that no later command goes out.
    void endExchange();
    // Waits until the socket has handed all written data to the system; false when the
    // deadline passes or nothing moves for dataStallFactor reply time-outs.
    bool waitForDataWritten(const QDeadlineTimer& deadline);
    // Written but not yet handed to the system, TLS records included.
    qint64 pendingBytes() const;
    // Runs wait (a socket wait given its time-out in ms) until it gives true, timeoutMs pass
    // (-1: no bound), the connection is gone or a stop is asked; in pieces of stopCheckMs
    // when there is a stop flag.
    bool waitFor(qint64 timeoutMs, const std::function<bool(int)>& wait);
    bool stopRequested() const { return m_stop && m_stop->load(); }
    // Sends one command and reads its reply; true when the reply has the expected code.
    // shown, when given, is what the debug stream gets in the command's place (credentials
    // masked).
    bool command(const QString& text, int expectedCode, const QString& shown = QString());

    QTcpSocket* m_socket = nullptr;
    QString m_host;
    int m_port;
    ConnectionType m_connectionType;
    QString m_name;
    QString m_user;
    QString m_password;
    AuthMethod m_authMethod;
    int m_connectionTimeout;
    int m_responseTimeout;
    QString m_responseText;
    int m_responseCode;
    bool m_open = false; // greeted, no step failed since
    const std::atomic_bool* m_stop = nullptr;
};
