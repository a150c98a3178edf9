/*
 * Makes a throwaway certificate authority by running the openssl command line, then signs server
 * certificates with it, keeping every file in dir under names built from the authority name or a
 * stem. The constructor makes the self-signed authority and sets valid, and issue does nothing
 * until that has worked. Each openssl step that fails leaves its command line and merged output in
 * error. trustInThisProcess and caCertificates read the authority's certificate back from disk, so
 * they only give something after a successful construction.
 */
#include "support/TestAuthority.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QSslConfiguration>

TestAuthority::TestAuthority(const QString& dir, const QString& name) : dir(dir), name(name)
{
    // -nodes leaves the key unencrypted, so the signing in issue needs no passphrase; the critical
    // CA:TRUE and keyCertSign usage let this certificate sign others for two days.
    valid = run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                 QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-keyout"),
                 QDir(dir).filePath(name + QStringLiteral("-ca.key")), QStringLiteral("-out"),
                 caCertificateFile(), QStringLiteral("-days"), QStringLiteral("2"), QStringLiteral("-subj"),
                 QStringLiteral("/CN=") + name, QStringLiteral("-addext"),
                 QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                 QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

QString TestAuthority::caCertificateFile() const
{
    return QDir(dir).filePath(name + QStringLiteral("-ca.crt"));
}

QList<QSslCertificate> TestAuthority::caCertificates() const
{
    return QSslCertificate::fromPath(caCertificateFile());
}

QString TestAuthority::certificateFile(const QString& stem) const
{
    return QDir(dir).filePath(stem + QStringLiteral(".crt"));
}

QString TestAuthority::keyFile(const QString& stem) const
{
    return QDir(dir).filePath(stem + QStringLiteral(".key"));
}

QSslCertificate TestAuthority::certificate(const QString& stem) const
{
    // value(0) gives a null certificate when the file is missing or holds none.
    return QSslCertificate::fromPath(certificateFile(stem)).value(0);
}

QSslKey TestAuthority::key(const QString& stem) const
{
    QFile file(keyFile(stem));
    // Read as RSA to match the rsa:2048 keys that issue makes; an unreadable file gives a null
    // key.
    return file.open(QIODevice::ReadOnly) ? QSslKey(file.readAll(), QSsl::Rsa) : QSslKey();
}

bool TestAuthority::issue(const QString& domain, const QString& stem)
{
    // Signing needs the authority's key and certificate, which exist only when the constructor
    // succeeded.
    if (!valid)
        return false;
    const QString request = QDir(dir).filePath(stem + QStringLiteral(".csr"));
    const QString extensions = QDir(dir).filePath(stem + QStringLiteral(".ext"));
    QFile ext(extensions);
    if (!ext.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error = ext.errorString();
        return false;
    }
    const QString kind = QHostAddress(domain).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:");
    ext.write(QStringLiteral("subjectAltName=%1%2\nbasicConstraints=CA:FALSE\n"
                             "keyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n")
                  .arg(kind, domain)
                  .toUtf8());
    ext.close();
    // The && runs signing only after a key and request (CN = domain) were made; x509 -req takes
    // the extensions from the extension file, not the request, and -CAcreateserial makes the
    // serial file on first use.
    return run({QStringLiteral("req"), QStringLiteral("-newkey"), QStringLiteral("rsa:2048"),
                QStringLiteral("-nodes"), QStringLiteral("-keyout"), keyFile(stem), QStringLiteral("-out"),
                request, QStringLiteral("-subj"), QStringLiteral("/CN=") + domain}) &&
           run({QStringLiteral("x509"), QStringLiteral("-req"), QStringLiteral("-in"), request,
                QStringLiteral("-CA"), caCertificateFile(), QStringLiteral("-CAkey"),
                QDir(dir).filePath(name + QStringLiteral("-ca.key")), QStringLiteral("-CAcreateserial"),
                QStringLiteral("-out"), certificateFile(stem), QStringLiteral("-days"), QStringLiteral("2"),
                QStringLiteral("-extfile"), extensions});
}

void TestAuthority::trustInThisProcess() const
{
    // Sockets take the default configuration when they are made, so only those made after this
    // call see the authority.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(caCertificates());
    QSslConfiguration::setDefaultConfiguration(config);
}

bool TestAuthority::run(const QStringList& arguments)
{
    QProcess openssl;
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    openssl.start(QStringLiteral("openssl"), arguments);
    // A failed start, a run past 60 seconds, a crash or a nonzero exit all count as failure.
    if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        // With merged channels, readAll holds openssl's error output as well.
        error = QStringLiteral("openssl %1: %2")
                    .arg(arguments.join(QLatin1Char(' ')), QString::fromLocal8Bit(openssl.readAll()));
        return false;
    }
    return true;
}
