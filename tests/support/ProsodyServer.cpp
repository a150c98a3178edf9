/*
 * Runs a prosody XMPP server as a child process for tests. It writes a Lua configuration and
 * per-host account files into its temporary directory, picks a free loopback port once, starts
 * prosody and polls until that port accepts connections. addModules and addHost mark the
 * configuration stale, so the next start writes it again. stop asks prosody to end before falling
 * back to kill, and the destructor kills. error holds the reason for the latest failure.
 */
#include "support/ProsodyServer.h"

#include "support/FreePort.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>
#include <QThread>

namespace {
// prosody's file names for a host or user: every character but letters and digits as %xx.
QString encodedName(const QString& name)
{
    QString result;
    for (const QChar c : name) {
        // Every ASCII letter and digit is kept; anything else becomes a percent sign plus
        // lowercase hex: '.' gives "%2e", '@' gives "%40", 'é' gives "%e9".
        if (c.isLetterOrNumber() && c.unicode() < 128)
            result += c;
        else
            result += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    }
    return result;
}

QString luaString(const QString& text)
{
    QString escaped = text;
    escaped.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
        .replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}
} // namespace

ProsodyServer::ProsodyServer(const QString& domain, const QString& certificateFile, const QString& keyFile,
                             const QList<Account>& accounts)
    : host(domain), certificate(certificateFile), key(keyFile), accounts(accounts)
{
}

ProsodyServer::~ProsodyServer()
{
    kill();
}

QString ProsodyServer::log() const
{
    // Empty when the log has not been written yet or cannot be opened.
    QFile file(QDir(dir.path()).filePath(QStringLiteral("prosody.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ProsodyServer::isRunning() const
{
    return process.state() != QProcess::NotRunning;
}

void ProsodyServer::addModules(const QStringList& modules)
{
    extraModules += modules;
    // The configuration is written again at the next start.
    configured = false;
}

void ProsodyServer::addHost(const QString& domain, const QString& certificateFile, const QString& keyFile,
                            const QList<Account>& hostAccounts)
{
    extraHosts.append({domain, certificateFile, keyFile, hostAccounts});
    configured = false;
}

bool ProsodyServer::writeAccounts(const QString& domain, const QList<Account>& hostAccounts)
{
    // A domain such as "chat.test" gives data/chat%2etest/accounts.
    const QString accountsDir =
        QDir(dir.path()).filePath(QStringLiteral("data/%1/accounts").arg(encodedName(domain)));
    if (!QDir().mkpath(accountsDir)) {
        error = QStringLiteral("cannot make %1").arg(accountsDir);
        return false;
    }
    for (const Account& account : hostAccounts) {
        // The file is truncated, so a user listed twice keeps the password of its last entry.
        QFile file(QDir(accountsDir).filePath(encodedName(account.user) + QStringLiteral(".dat")));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = file.errorString();
            return false;
        }
        // Each account file is a Lua chunk that returns a table holding the escaped password.
        file.write(QStringLiteral("return {\n\t[\"password\"] = %1;\n};\n")
                       .arg(luaString(account.password))
                       .toUtf8());
    }
    return true;
}

bool ProsodyServer::writeConfiguration()
{
    if (!dir.isValid()) {
        error = QStringLiteral("no temporary directory");
        return false;
    }
    const QDir base(dir.path());
    if (!QDir().mkpath(base.filePath(QStringLiteral("certs")))) {
        error = QStringLiteral("cannot make %1").arg(base.filePath(QStringLiteral("certs")));
        return false;
    }
    // The main host's accounts are written first; the first failure stops everything and leaves
    // error set.
    if (!writeAccounts(host, accounts))
        return false;
    QString moreHosts;
    for (const Host& extra : qAsConst(extraHosts)) {
        if (!writeAccounts(extra.domain, extra.accounts))
            return false;
        moreHosts += QStringLiteral("VirtualHost %1\n  ssl = { certificate = %2; key = %3; }\n")
                         .arg(luaString(extra.domain), luaString(extra.certificate), luaString(extra.key));
    }

    QString modules;
    // Each module gets a leading "; " so it continues the list after "posix": "carbons" yields
    // ...; "posix"; "carbons" }.
    for (const QString& module : qAsConst(extraModules))
        modules += QStringLiteral("; ") + luaString(module);
    const QString ssl =
        QStringLiteral("{ certificate = %1; key = %2; }").arg(luaString(certificate), luaString(key));
    QFile config(base.filePath(QStringLiteral("prosody.cfg.lua")));
    if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = config.errorString();
        return false;
    }
    // The multi-argument arg fills %1 to %9 in one pass, so a percent sign inside a path or host
    // is never substituted again; %6, the ssl block, appears twice.
    const QString text =
        QStringLiteral(
            "run_as_root = true\n"
            "daemonize = false\n"
            "pidfile = %1\n"
            "data_path = %2\n"
            "certificates = %3\n"
            "log = { debug = %4 }\n"
            "interfaces = { \"127.0.0.1\" }\n"
            "local_interfaces = { \"127.0.0.1\" }\n"
            "c2s_interfaces = { \"127.0.0.1\" }\n"
            "c2s_ports = { %5 }\n"
            "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"posix\"%8 }\n"
            "modules_disabled = { \"s2s\" }\n"
            "authentication = \"internal_plain\"\n"
            "storage = \"internal\"\n"
            "c2s_require_encryption = true\n"
            "allow_unencrypted_plain_auth = false\n"
            "ssl = %6\n"
            "VirtualHost %7\n"
            "  ssl = %6\n"
            "%9")
            .arg(luaString(base.filePath(QStringLiteral("prosody.pid"))),
                 luaString(base.filePath(QStringLiteral("data"))),
                 luaString(base.filePath(QStringLiteral("certs"))),
                 luaString(base.filePath(QStringLiteral("prosody.log"))), QString::number(serverPort), ssl,
                 luaString(host), modules, moreHosts);
    config.write(text.toUtf8());
    return true;
}

bool ProsodyServer::start()
{
    // A running server is left alone without rewriting its configuration, so later additions take
    // effect only after a stop and a new start.
    if (isRunning())
        return true;
    // The port is chosen once and kept across restarts, so clients reconnect to the same port.
    if (serverPort == 0)
        serverPort = freeLoopbackPort();
    if (!configured) {
        if (!writeConfiguration())
            return false;
        // configured is set only after a successful write, so a failed write is tried again at the
        // next start.
        configured = true;
    }
    QStringList arguments = {QStringLiteral("-F"), QStringLiteral("--config"),
                             QDir(dir.path()).filePath(QStringLiteral("prosody.cfg.lua"))};
    // Merged channels let the readAll in the failure message include prosody's stderr too.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.setWorkingDirectory(dir.path());
    process.start(QStringLiteral("prosody"), arguments);
    if (!process.waitForStarted(10000)) {
        error = QStringLiteral("prosody did not start: ") + process.errorString();
        return false;
    }
    if (!waitUntilListening(15000)) {
        error = QStringLiteral("prosody is not listening on port %1: %2\n%3")
                    .arg(serverPort)
                    .arg(QString::fromLocal8Bit(process.readAll()), log());
        // The process is killed, so the next start launches it afresh.
        kill();
        return false;
    }
    return true;
}

bool ProsodyServer::waitUntilListening(int timeoutMs)
{
    // Each round fails at once if prosody has exited, tries a connection for up to 500 ms, then
    // sleeps 50 ms; the last round can therefore run past the deadline.
    QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        if (process.state() == QProcess::NotRunning)
            return false;
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, serverPort);
        if (probe.waitForConnected(500)) {
            probe.abort();
            return true;
        }
        QThread::msleep(50);
    }
    return false;
}

void ProsodyServer::stop()
{
    if (!isRunning())
        return;
    // After terminate, prosody has up to 10 s to exit before it is killed.
    process.terminate();
    if (!process.waitForFinished(10000))
        kill();
}

void ProsodyServer::kill()
{
    if (!isRunning())
        return;
    process.kill();
    // The wait makes isRunning false on return, unless 10 s pass first.
    process.waitForFinished(10000);
}
