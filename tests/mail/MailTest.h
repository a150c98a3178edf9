#pragma once

// What the mail tests share: the test account and its password, the texts they expect, and
// the set-up of certificates, trust, settings and the saved password.

#include "Base/Diagnostics.h"
#include "Base/Settings.h"
#include "Base/WorkerThread.h"
#include "Business/Core.h"
#include "Business/UIHelper.h"
#include "Desktop/Dialogs/BugReportWindow.h"
#include "Mail/EmailAddress.h"
#include "Mail/MimeAttachment.h"
#include "Mail/MimeContentFormatter.h"
#include "Mail/MimeFile.h"
#include "Mail/MimeMessage.h"
#include "Mail/MimeMultiPart.h"
#include "Mail/MimeText.h"
#include "Mail/QuotedPrintable.h"
#include "Mail/SmtpClient.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/ModalDialogs.h"
#include "support/TestFiles.h"
#include "support/smtp/ScriptedSmtpServer.h"
#include "support/smtp/SmtpTestServer.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTextEdit>
#include <QtTest>
#include <qt5keychain/keychain.h>

#include <memory>

Q_DECLARE_METATYPE(SmtpClient::SmtpError)
Q_DECLARE_METATYPE(SmtpTest::Server::Mode)
Q_DECLARE_METATYPE(SmtpClient::AuthMethod)
Q_DECLARE_METATYPE(SmtpClient::ConnectionType)
Q_DECLARE_METATYPE(MimePart::Encoding)

using Errors = QList<SmtpClient::SmtpError>;
Q_DECLARE_METATYPE(Errors)

inline const QString account = QStringLiteral("reporter@vantorell.test");
inline const QString password = QStringLiteral("S3cret-p\u00e4ssword!");
inline const QString recipient = QStringLiteral("support@vantorell.test");
inline const QString version = QStringLiteral("4.2.1-test");

// Every form in which the credential could leak into a text.
inline QList<QByteArray> credentialForms()
{
    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    return {password.toUtf8(), password.toUtf8().toBase64(), plain.toBase64()};
}

inline Errors errorsOf(const QSignalSpy& spy)
{
    Errors list;
    for (const auto& args : spy)
        list << args.at(0).value<SmtpClient::SmtpError>();
    return list;
}

inline QByteArray base64Lines(const QByteArray& data)
{
    const QByteArray b64 = data.toBase64();
    QList<QByteArray> lines;
    for (int i = 0; i < b64.size(); i += 76)
        lines << b64.mid(i, 76);
    return lines.isEmpty() ? QByteArray() : lines.join("\r\n");
}

// The bug-report mail as the window composes it, built here line by line.
inline QString expectedReport(const QString& header, const QString& description, const QByteArray& log,
                              const QString& boundary)
{
    QString t;
    t += QStringLiteral("From: Qt Desktop Bug report <%1>\r\n").arg(account);
    t += QStringLiteral("To: Vantorell <%1>\r\n").arg(recipient);
    t += QStringLiteral("Subject: [QT BUGREPORT] ") + version + QLatin1Char(' ') + header +
         QStringLiteral("\r\n");
    t += QStringLiteral("MIME-Version: 1.0\r\n");
    t += QStringLiteral("Content-Type: multipart/related; boundary=") + boundary + QStringLiteral("\r\n");
    t += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("\r\n");
    t += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
    t += description + QStringLiteral("\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("\r\n");
    t += QStringLiteral("Content-Type: text/plain; name=\"vantorell.log\"\r\n"
                        "Content-Transfer-Encoding: base64\r\nContent-disposition: attachment\r\n\r\n");
    t += QString::fromLatin1(base64Lines(log)) + QStringLiteral("\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    t += QStringLiteral("\r\n");
    return t;
}

// What a CR LF server stores of a text the client sent: every line end as CR LF, plus the
// line end after the text.
inline QByteArray asDelivered(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    return text.toUtf8() + "\r\n";
}

inline QStringList possibleBoundaries()
{
    QStringList list;
    for (int b = 0; b < 256; ++b)
        list << QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(1, static_cast<char>(b)), QCryptographicHash::Md5).toHex());
    return list;
}

inline QString boundaryOf(const QString& text)
{
    const auto match = QRegularExpression(QStringLiteral("boundary=([0-9a-f]{32})\r\n")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A message whose text is given as it is, to look at transparency on the wire.
class RawMessage : public MimeMessage
{
public:
    explicit RawMessage(const QString& text) : MimeMessage(false), m_text(text) {}
    QString toString() override { return m_text; }

private:
    QString m_text;
};

// The set-up every mail test starts from (initTestCase): certificates in certs, trusted; the
// python with aiosmtpd; the bug-report settings; the password provisioned as the README says.
inline void prepareMailTest(QTemporaryDir& certs)
{
    qRegisterMetaType<SmtpClient::SmtpError>("SmtpClient::SmtpError");
    QLoggingCategory::setFilterRules(QStringLiteral("vantorell.smtp.debug=true"));
    QCoreApplication::setApplicationVersion(version);

    QVERIFY(certs.isValid());
    QVERIFY(SmtpTest::makeCertificates(certs.path()));
    QVERIFY(SmtpTest::trustCa(certs.filePath(QStringLiteral("ca.crt"))));
    QVERIFY2(!SmtpTest::python().isEmpty(), "python3 with aiosmtpd is needed");

    Settings::bugReportServer.setValue(QStringLiteral("localhost"));
    Settings::bugReportUser.setValue(account);
    Settings::bugReportRecipient.setValue(recipient);

    // Provisioned as the README says, under the service's documented name.
    QKeychain::WritePasswordJob job(QStringLiteral("Vantorell Desktop Application bug report"));
    job.setAutoDelete(false);
    job.setInsecureFallback(false);
    job.setKey(account);
    job.setTextData(password);
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    QVERIFY(done.count() || done.wait(20000));
    QVERIFY2(job.error() == QKeychain::NoError, qPrintable(job.errorString()));
}
