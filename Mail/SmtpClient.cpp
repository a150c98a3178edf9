#include "Mail/SmtpClient.h"

#include "Mail/EmailAddress.h"
#include "Mail/MimeMessage.h"

#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>

namespace {
Q_LOGGING_CATEGORY(lcSmtp, "vantorell.smtp")

const QString masked = QStringLiteral("<credentials hidden>");

// The first three characters as a decimal number, 0 when they are not one.
int replyCode(const QString& line)
{
    if (line.size() < 3)
        return 0;
    int code = 0;
    for (int i = 0; i < 3; ++i) {
        const QChar c = line.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return 0;
        code = code * 10 + (c.unicode() - '0');
    }
    return code;
}

// Mail data travels in CR LF lines (RFC 5321 2.3.8): a bare line feed or carriage return
// (a text edit gives bare line feeds) becomes CR LF. Servers that only know CR LF line ends
// would otherwise keep the dot added below, and lenient ones could end the data early.
QString canonicalLineEnds(const QString& text)
{
    QString out;
    out.reserve(text.size() + text.size() / 16);
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r')) {
            out.append(QLatin1String("\r\n"));
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            out.append(QLatin1String("\r\n"));
        } else {
            out.append(c);
        }
    }
    return out;
}

// Transparency (RFC 5321 4.5.2): a line that begins with "." gets a second one, so that
// no line of the text can end the data early.
QString dotStuffed(QString text)
{
    text.replace(QLatin1String("\n."), QLatin1String("\n.."));
    if (text.startsWith(QLatin1Char('.')))
        text.prepend(QLatin1Char('.'));
    return text;
}
} // namespace

SmtpClient::SmtpClient(const QString& host, int port, ConnectionType connectionType)
    : m_host(host), m_port(port), m_connectionType(connectionType), m_name(QStringLiteral("localhost")),
      m_authMethod(AuthPlain), m_connectionTimeout(5000), m_responseTimeout(5000), m_responseCode(0)
{
    setConnectionType(connectionType);
}

SmtpClient::~SmtpClient() = default;

void SmtpClient::setConnectionType(ConnectionType type)
{
    m_connectionType = type;
    delete m_socket;
    m_socket = nullptr;
    switch (type) {
    case PlainTcp:
        m_socket = new QTcpSocket(this);
        break;
    case ImplicitTls:
    case StartTls:
        m_socket = new QSslSocket(this);
        break;
    default:
        return;
    }
    connect(m_socket, SIGNAL(stateChanged(QAbstractSocket::SocketState)), this,
            SLOT(socketStateChanged(QAbstractSocket::SocketState)));
    connect(m_socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this,
            SLOT(socketError(QAbstractSocket::SocketError)));
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(socketReadyRead()));
}

bool SmtpClient::connectToHost()
{
    const bool connected = openConnection();
    // A connection that was to be upgraded but is not encrypted is dropped, so that the
    // credentials and the mail of the later steps never go out in the clear.
    if (!connected && m_connectionType == StartTls && m_socket &&
        !static_cast<QSslSocket*>(m_socket)->isEncrypted()) {
        m_socket->abort();
        m_socket->close();
    }
    return connected;
}

bool SmtpClient::openConnection()
{
    if (!m_socket) {
        emit smtpError(ConnectTimeout);
        return false;
    }
    if (m_connectionType == ImplicitTls)
        static_cast<QSslSocket*>(m_socket)->connectToHostEncrypted(m_host, static_cast<quint16>(m_port));
    else
        m_socket->connectToHost(m_host, static_cast<quint16>(m_port));

    if (!m_socket->waitForConnected(m_connectionTimeout)) {
        qCDebug(lcSmtp).noquote() << "SMTP connection to" << m_host << "failed:" << m_socket->errorString();
        emit smtpError(ConnectTimeout);
        return false;
    }

    try {
        waitForResponse();
        if (m_responseCode != 220) {
            emit smtpError(ServerFailure);
            return false;
        }
        if (!command(QLatin1String("EHLO ") + m_name, 250)) {
            emit smtpError(ServerFailure);
            return false;
        }
        if (m_connectionType != StartTls)
            return true;

        if (!command(QStringLiteral("STARTTLS"), 220)) {
            emit smtpError(ServerFailure);
            return false;
        }
        auto* ssl = static_cast<QSslSocket*>(m_socket);
        ssl->startClientEncryption();
        if (!ssl->waitForEncrypted(m_connectionTimeout)) {
            qDebug().noquote() << ssl->errorString();
            return false;
        }
        if (!command(QLatin1String("EHLO ") + m_name, 250)) {
            emit smtpError(ServerFailure);
            return false;
        }
    } catch (const ResponseTimeoutException&) {
        return false;
    }
    return true;
}

bool SmtpClient::login()
{
    return login(m_user, m_password, m_authMethod);
}

bool SmtpClient::login(const QString& user, const QString& password, AuthMethod method)
{
    try {
        switch (method) {
        case AuthPlain: {
            // RFC 4616: empty authorisation identity, NUL, user, NUL, password.
            QByteArray message;
            message.append('\0').append(user.toUtf8()).append('\0').append(password.toUtf8());
            if (!command(QLatin1String("AUTH PLAIN ") + QString::fromLatin1(message.toBase64()), 235,
                         QLatin1String("AUTH PLAIN ") + masked)) {
                emit smtpError(AuthFailed);
                return false;
            }
            return true;
        }
        case AuthLogin:
            if (!command(QStringLiteral("AUTH LOGIN"), 334) ||
                !command(QString::fromLatin1(user.toUtf8().toBase64()), 334, masked) ||
                !command(QString::fromLatin1(password.toUtf8().toBase64()), 235, masked)) {
                emit smtpError(AuthFailed);
                return false;
            }
            return true;
        }
    } catch (const ResponseTimeoutException&) {
        emit smtpError(AuthFailed);
        return false;
    }
    return true;
}

bool SmtpClient::sendMail(MimeMessage& email)
{
    try {
        const EmailAddress* sender = email.getSender();
        if (!command(QLatin1String("MAIL FROM:<") + (sender ? sender->getAddress() : QString()) +
                         QLatin1Char('>'),
                     250))
            return false;

        for (const auto type : {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc}) {
            for (const EmailAddress* recipient : email.getRecipients(type)) {
                if (!recipient)
                    continue;
                if (!command(QLatin1String("RCPT TO:<") + recipient->getAddress() + QLatin1Char('>'), 250))
                    return false;
            }
        }

        if (!command(QStringLiteral("DATA"), 354))
            return false;

        const QString text = dotStuffed(canonicalLineEnds(email.toString()));
        qCDebug(lcSmtp).noquote() << "SMTP > (message text," << text.size() << "characters)";
        sendMessage(text);
        return command(QStringLiteral("."), 250);
    } catch (const ResponseTimeoutException&) {
        return false;
    }
}

void SmtpClient::quit()
{
    qCDebug(lcSmtp).noquote() << "SMTP > QUIT";
    sendMessage(QStringLiteral("QUIT"));
    // Hand what the socket can take to the system now; the reply is not awaited.
    if (m_socket)
        m_socket->flush();
}

void SmtpClient::socketStateChanged(QAbstractSocket::SocketState) {}

void SmtpClient::socketError(QAbstractSocket::SocketError) {}

void SmtpClient::socketReadyRead() {}

void SmtpClient::sendMessage(const QString& text)
{
    // Writing to a closed socket only earns a warning; the reply read fails at once anyway.
    if (!m_socket || !m_socket->isOpen() || m_socket->state() == QAbstractSocket::UnconnectedState)
        return;
    m_socket->write(text.toUtf8() + "\r\n");
}

bool SmtpClient::command(const QString& text, int expectedCode, const QString& shown)
{
    qCDebug(lcSmtp).noquote() << "SMTP >" << (shown.isNull() ? text : shown);
    sendMessage(text);
    waitForResponse();
    return m_responseCode == expectedCode;
}

void SmtpClient::waitForResponse()
{
    for (;;) {
        // Lines already buffered belong to this reply: read them before waiting for more.
        if (!m_socket || (!m_socket->canReadLine() && !m_socket->waitForReadyRead(m_responseTimeout))) {
            qCDebug(lcSmtp).noquote() << "SMTP reply timed out";
            emit smtpError(ReplyTimeout);
            throw ResponseTimeoutException();
        }
        while (m_socket->canReadLine()) {
            m_responseText = QString::fromUtf8(m_socket->readLine());
            m_responseCode = replyCode(m_responseText);
            qCDebug(lcSmtp).noquote() << "SMTP <" << m_responseText.trimmed();
            if (m_responseCode >= 400 && m_responseCode <= 499)
                emit smtpError(ServerFailure);
            else if (m_responseCode >= 500 && m_responseCode <= 599)
                emit smtpError(CommandRejected);
            if (m_responseText.size() >= 4 && m_responseText.at(3) != QLatin1Char('-'))
                return;
        }
    }
}
