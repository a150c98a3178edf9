#pragma once

#include <QList>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A real prosody XMPP server for one test, on 127.0.0.1 only, with its own data, log and
// configuration in a private temporary directory: one virtual host served with the given
// certificate, TLS required, accounts stored as written here. Started by start(), stopped
// by stop() or at destruction, whatever happened in between.
class ProsodyServer
{
public:
    struct Account
    {
        QString user;
        QString password;
    };

    ProsodyServer(const QString& domain, const QString& certificateFile, const QString& keyFile,
                  const QList<Account>& accounts);
    ~ProsodyServer();
    ProsodyServer(const ProsodyServer&) = delete;
    ProsodyServer& operator=(const ProsodyServer&) = delete;

    // Serves one more virtual host (a visitors' domain beside the chat domain) from the next
    // start on; messages between the hosts stay inside the server.
    void addHost(const QString& domain, const QString& certificateFile, const QString& keyFile,
                 const QList<Account>& accounts);

    // Loads more of prosody's modules ("smacks" for stream management, ...) from the next
    // start on.
    void addModules(const QStringList& modules);

    // Starts the server (on the same port every time) and waits until it accepts
    // connections; false with errorString() when it does not come up.
    bool start();
    // Stops it the orderly way: prosody ends every session with a stream error first.
    void stop();
    // Kills it at once, as a crash or a lost machine would: sessions just lose their socket.
    void kill();
    bool isRunning() const;

    quint16 port() const { return serverPort; }
    QString domain() const { return host; }
    QString errorString() const { return error; }
    // prosody's own log, for the failure message of a test.
    QString log() const;

private:
    bool writeConfiguration();
    bool writeAccounts(const QString& domain, const QList<Account>& hostAccounts);
    bool waitUntilListening(int timeoutMs);

    QTemporaryDir dir;
    QString host;
    QString certificate;
    QString key;
    QList<Account> accounts;
    QStringList extraModules;
    struct Host
    {
        QString domain, certificate, key;
        QList<Account> accounts;
    };
    QList<Host> extraHosts;
    quint16 serverPort = 0;
    bool configured = false;
    QProcess process;
    QString error;
};
