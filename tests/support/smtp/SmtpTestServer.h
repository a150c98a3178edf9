#pragma once

// The real SMTP server of the mail tests (aiosmtpd, tests/support/smtp/smtp_server.py) as a
// child process on loopback, with the certificates that make-certs.sh makes. Stopped by
// the destructor.

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

namespace SmtpTest {

inline QString supportDir()
{
    return QStringLiteral(VANTORELL_SOURCE_DIR "/tests/support/smtp");
}

// The Debian python that has aiosmtpd; a python of another installation may lack it.
inline QString python()
{
    if (QFile::exists(QStringLiteral("/usr/bin/python3")))
        return QStringLiteral("/usr/bin/python3");
    return QStandardPaths::findExecutable(QStringLiteral("python3"));
}

// Makes the test certificates in dir; true on success.
inline bool makeCertificates(const QString& dir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("bash"), {supportDir() + QStringLiteral("/make-certs.sh"), dir});
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Makes the test CA trusted by every TLS socket created afterwards in this process.
inline bool trustCa(const QString& caFile)
{
    const auto certificates = QSslCertificate::fromPath(caFile);
    if (certificates.isEmpty())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(certificates);
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

class Server
{
public:
    enum Mode
    {
        Plain,
        Implicit,
        StartTls
    };

    // certName: "server", "other-host" or "untrusted" in certDir (ignored for Plain).
    Server(Mode mode, const QString& certDir, const QString& certName, const QString& user,
           const QString& password)
    {
        static const char* const modes[] = {"plain", "implicit", "starttls"};
        QStringList args{supportDir() + QStringLiteral("/smtp_server.py"),
                         QStringLiteral("--mode"),
                         QString::fromLatin1(modes[mode]),
                         QStringLiteral("--capture"),
                         m_capture.path(),
                         QStringLiteral("--user"),
                         user,
                         QStringLiteral("--password"),
                         password};
        if (mode != Plain) {
            args << QStringLiteral("--cert") << certDir + QLatin1Char('/') + certName + QStringLiteral(".crt")
                 << QStringLiteral("--key") << certDir + QLatin1Char('/') + certName + QStringLiteral(".key");
        }
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.setReadChannel(QProcess::StandardOutput);
        m_process.start(python(), args);
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 30000 && m_process.state() != QProcess::NotRunning) {
            if (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (line.startsWith("PORT "))
                    m_port = static_cast<quint16>(line.mid(5).toUInt());
                break;
            }
            m_process.waitForReadyRead(200);
        }
    }

    ~Server()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }

    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    bool isRunning() const { return m_port != 0 && m_process.state() == QProcess::Running; }
    quint16 port() const { return m_port; }
    QString errors() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // Number of messages accepted so far.
    int messageCount() const
    {
        return QDir(m_capture.path()).entryList({QStringLiteral("message-*.json")}, QDir::Files).size();
    }
    // The data of message n (from 1) as received, transparency removed.
    QByteArray message(int n) const
    {
        QFile f(m_capture.filePath(QStringLiteral("message-%1.eml").arg(n)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Message n as a mail program reads it (tests/support/smtp/parse_mail.py): "headers"
    // [[name, raw value]], "subject", "from" and "to" [[display name, address]], "parts"
    // [{"type", "disposition", "filename", "body" (Base64)}], all decoded.
    QJsonObject parsed(int n) const
    {
        QProcess p;
        p.start(python(), {supportDir() + QStringLiteral("/parse_mail.py"),
                           m_capture.filePath(QStringLiteral("message-%1.eml").arg(n))});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QJsonObject();
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    }
    // Envelope of message n: "mail_from", "rcpt_tos", "auth" {"mechanism", "login"}.
    QJsonObject envelope(int n) const
    {
        QFile f(m_capture.filePath(QStringLiteral("message-%1.json").arg(n)));
        return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
    }

private:
    QTemporaryDir m_capture;
    QProcess m_process;
    quint16 m_port = 0;
};

} // namespace SmtpTest
