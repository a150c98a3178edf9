#include "Mail/SmtpClient.h"

#include "Mail/EmailAddress.h"
#include "Mail/MimeMessage.h"

#include <QDeadlineTimer>
#include <QLoggingCategory>
#include <QSslSocket>
#include <QTcpSocket>

#include <climits>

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

// An address goes between angle brackets in a command and a header: no control character
// (a line break would end either) and no bracket of its own.
bool isValidAddress(const QString& address)
{
    for (const QChar c : address) {
        const ushort u = c.unicode();
        if (u < 0x20 || u == 0x7f || u == '<' || u == '>')
            return false;
    }
    return true;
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
    // Only replies are read, and none may pass this: what a server sends beyond it stays
    // in the system, never in memory here.
    m_socket->setReadBufferSize(maxReplyBytes);
    connect(m_socket, SIGNAL(stateChanged(QAbstractSocket::SocketState)), this,
            SLOT(socketStateChanged(QAbstractSocket::SocketState)));
    connect(m_socket, SIGNAL(errorOccurred(QAbstractSocket::SocketError)), this,
            SLOT(socketError(QAbstractSocket::SocketError)));
    connect(m_socket, SIGNAL(readyRead()), this, SLOT(socketReadyRead()));
}

bool SmtpClient::connectToHost()
{
    m_open = false;
    const bool connected = openConnection();
    // A connection that failed a step is dropped, so that the credentials and the mail of
    // the later steps never go out: not to a server that did not greet as one, not in the
    // clear after a failed upgrade.
    if (!connected)
        endExchange();
    m_open = connected;
    return connected;
}

bool SmtpClient::isReady() const
{
    if (!m_open || !m_socket || m_socket->state() != QAbstractSocket::ConnectedState)
        return false;
    if (m_connectionType == PlainTcp)
        return true;
    const auto* ssl = qobject_cast<const QSslSocket*>(m_socket);
    return ssl && ssl->isEncrypted();
}

void SmtpClient::endExchange()
{
    m_open = false;
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket->close();
}

bool SmtpClient::waitFor(qint64 timeoutMs, const std::function<bool(int)>& wait)
{
    const QDeadlineTimer deadline(timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                                : QDeadlineTimer(timeoutMs));
    for (;;) {
        if (stopRequested())
            return false;
        const qint64 remaining = deadline.remainingTime();
        qint64 slice = remaining < 0 ? qint64(INT_MAX) : remaining;
        if (m_stop)
            slice = qMin<qint64>(slice, stopCheckMs);
        if (wait(int(qMin<qint64>(slice, INT_MAX))))
            return true;
        if (deadline.hasExpired() || !m_socket || m_socket->state() == QAbstractSocket::UnconnectedState)
            return false;
    }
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

    if (!waitFor(m_connectionTimeout, [this](int ms) { return m_socket->waitForConnected(ms); })) {
        qCDebug(lcSmtp).noquote() << "SMTP connection to" << m_host << "failed:" << m_socket->errorString();
        if (!stopRequested())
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
        if (!waitFor(m_connectionTimeout, [ssl](int ms) { return ssl->waitForEncrypted(ms); })) {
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
    if (!isReady()) {
        qCDebug(lcSmtp) << "SMTP: no open connection, no credentials sent";
        return false;
    }
    try {
        switch (method) {
        case AuthPlain: {
            // RFC 4616: empty authorisation identity, NUL, user, NUL, password.
            QByteArray message;
            message.append('\0').append(user.toUtf8()).append('\0').append(password.toUtf8());
            if (!command(QLatin1String("AUTH PLAIN ") + QString::fromLatin1(message.toBase64()), 235,
                         QLatin1String("AUTH PLAIN ") + masked)) {
                emit smtpError(AuthFailed);
                endExchange();
                return false;
            }
            return true;
        }
        case AuthLogin:
            if (!command(QStringLiteral("AUTH LOGIN"), 334) ||
                !command(QString::fromLatin1(user.toUtf8().toBase64()), 334, masked) ||
                !command(QString::fromLatin1(password.toUtf8().toBase64()), 235, masked)) {
                emit smtpError(AuthFailed);
                endExchange();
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
    // Checked before anything goes out, so that a bad address leaves no half transaction.
    const EmailAddress* sender = email.getSender();
    QList<const EmailAddress*> addresses{sender};
    for (const auto type : {MimeMessage::To, MimeMessage::Cc, MimeMessage::Bcc}) {
        for (const EmailAddress* recipient : email.getRecipients(type))
            addresses << recipient;
    }
    for (const EmailAddress* address : qAsConst(addresses)) {
        if (address && !isValidAddress(address->getAddress())) {
            qCDebug(lcSmtp) << "SMTP: an address with a control character or an angle bracket is refused";
            return false;
        }
    }

    if (!isReady()) {
        qCDebug(lcSmtp) << "SMTP: no open connection, no mail sent";
        return false;
    }
    try {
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

        // The text must be on its way before the reply can come: that takes as long as the
        // link needs for its size, not one reply time-out.
        const qint64 queued = pendingBytes();
        emit dataProgress(0, queued);
        const QDeadlineTimer dataDeadline =
            m_responseTimeout < 0 ? QDeadlineTimer(QDeadlineTimer::Forever)
                                  : QDeadlineTimer(m_responseTimeout + queued * 1000 / minDataBytesPerSecond);
        if (!waitForDataWritten(dataDeadline)) {
            const bool stopped = stopRequested();
            qCDebug(lcSmtp).noquote()
                << (stopped ? "SMTP message text stopped;" : "SMTP message text not taken in time;")
                << pendingBytes() << "of" << queued << "bytes left";
            if (!stopped)
                emit smtpError(ReplyTimeout);
            endExchange();
            return false;
        }
        // What the system still holds for the server, or the server has yet to read, may
        // delay the reply by the rest of the data's time.
        qCDebug(lcSmtp).noquote() << "SMTP > .";
        sendMessage(QStringLiteral("."));
        readReply(m_responseTimeout < 0 ? -1
                                        : m_responseTimeout + qMax<qint64>(0, dataDeadline.remainingTime()));
        return m_responseCode == 250;
    } catch (const ResponseTimeoutException&) {
        return false;
    }
}

qint64 SmtpClient::pendingBytes() const
{
    if (!m_socket)
        return 0;
    qint64 bytes = m_socket->bytesToWrite();
    if (auto* ssl = qobject_cast<QSslSocket*>(m_socket))
        bytes += ssl->encryptedBytesToWrite();
    return bytes;
}

bool SmtpClient::waitForDataWritten(const QDeadlineTimer& deadline)
{
    const qint64 total = pendingBytes();
    while (m_socket && pendingBytes() > 0) {
        if (m_socket->state() != QAbstractSocket::ConnectedState || deadline.hasExpired())
            return false;
        const qint64 stall = m_responseTimeout < 0 ? -1 : qint64(m_responseTimeout) * dataStallFactor;
        const qint64 remaining = deadline.remainingTime();
        const qint64 wait = remaining < 0 ? stall : stall < 0 ? remaining : qMin(remaining, stall);
        if (!waitFor(wait, [this](int ms) { return m_socket->waitForBytesWritten(ms); }))
            return false;
        emit dataProgress(total - pendingBytes(), total);
    }
    return m_socket != nullptr;
}

void SmtpClient::quit()
{
    if (!isReady())
        return;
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
    // A line break would end the command and start another of someone else's choosing.
    if (text.contains(QLatin1Char('\r')) || text.contains(QLatin1Char('\n'))) {
        qCDebug(lcSmtp) << "SMTP: a command with a line break is refused";
        return false;
    }
    qCDebug(lcSmtp).noquote() << "SMTP >" << (shown.isNull() ? text : shown);
    sendMessage(text);
    waitForResponse();
    return m_responseCode == expectedCode;
}

void SmtpClient::waitForResponse()
{
    readReply(m_responseTimeout);
}

void SmtpClient::readReply(qint64 timeoutMs)
{
    // One deadline for the whole reply: a server that drips a byte now and then, or sends
    // continuation lines without end, gets no more time than a silent one.
    const QDeadlineTimer deadline(timeoutMs);
    qint64 replyBytes = 0;
    const auto tooLarge = [this] {
        qCDebug(lcSmtp).noquote() << "SMTP reply beyond" << maxReplyLineBytes << "bytes a line or"
                                  << maxReplyBytes << "in all";
        emit smtpError(ServerFailure);
        endExchange();
        throw ResponseTimeoutException();
    };
    for (;;) {
        // Lines already buffered belong to this reply: read them before waiting for more.
        while (m_socket && m_socket->canReadLine()) {
            const int end = m_socket->peek(maxReplyLineBytes).indexOf('\n');
            if (end < 0)
                tooLarge();
            replyBytes += end + 1;
            if (replyBytes > maxReplyBytes)
                tooLarge();
            m_responseText = QString::fromUtf8(m_socket->read(end + 1));
            m_responseCode = replyCode(m_responseText);
            qCDebug(lcSmtp).noquote() << "SMTP <" << m_responseText.trimmed();
            if (m_responseCode >= 400 && m_responseCode <= 499)
                emit smtpError(ServerFailure);
            else if (m_responseCode >= 500 && m_responseCode <= 599)
                emit smtpError(CommandRejected);
            if (m_responseText.size() >= 4 && m_responseText.at(3) != QLatin1Char('-'))
                return;
        }
        if (m_socket && m_socket->bytesAvailable() >= maxReplyLineBytes)
            tooLarge();
        if (!m_socket || deadline.hasExpired() ||
            !waitFor(deadline.remainingTime(), [this](int ms) { return m_socket->waitForReadyRead(ms); })) {
            if (stopRequested()) {
                qCDebug(lcSmtp).noquote() << "SMTP stopped while waiting for a reply";
            } else {
                qCDebug(lcSmtp).noquote() << "SMTP reply timed out";
                emit smtpError(ReplyTimeout);
            }
            // A late reply would be read as the reply to the next command.
            endExchange();
            throw ResponseTimeoutException();
        }
    }
}
