#pragma once

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>

// A certificate authority made at test time with openssl, and the server certificates it
// issues. Nothing is trusted by being made: a test trusts an authority explicitly, in its
// own process, with trustInThisProcess().
class TestAuthority
{
public:
    // Makes the authority's key and certificate in dir (which must exist).
    TestAuthority(const QString& dir, const QString& name);

    bool isValid() const { return valid; }
    QString errorString() const { return error; }

    QString caCertificateFile() const;
    QList<QSslCertificate> caCertificates() const;

    // Issues a certificate for the host name or IP address domain; the files are named
    // after stem.
    bool issue(const QString& domain, const QString& stem);
    QString certificateFile(const QString& stem) const;
    QString keyFile(const QString& stem) const;
    QSslCertificate certificate(const QString& stem) const;
    QSslKey key(const QString& stem) const;

    // Adds the authority to the default TLS configuration of this process, which every
    // socket made afterwards starts from.
    void trustInThisProcess() const;

private:
    bool run(const QStringList& arguments);

    QString dir;
    QString name;
    bool valid = false;
    QString error;
};
