/*
 * Tests three layers of a mail feature: composing MIME messages, the SMTP client's exchange with a
 * peer, and the bug-report window that composes and sends a report. The composing tests build
 * messages from EmailAddress, MimeText, MimeFile, MimeAttachment and MimeMultiPart objects, then
 * compare the composed text exactly. The client tests run against a scripted server that replays
 * fixed replies, can split, delay or stall them, and records what it receives; a second, real SMTP
 * server stores the messages, envelopes and parsed headers it accepts. The window tests point the
 * window at such servers through an environment variable and read the outcome from its status
 * label. Shared state comes from initTestCase: certificates, trusted CA, settings and the keychain
 * password that every later test relies on.
 */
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
#include "Network/Diagnostics.h"
#include "Network/Settings.h"
#include "Network/WorkerThread.h"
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

// Each declaration lets the type travel inside QVariant, which QTest data columns and QSignalSpy
// arguments both need.
Q_DECLARE_METATYPE(SmtpClient::SmtpError)
Q_DECLARE_METATYPE(SmtpTest::Server::Mode)
Q_DECLARE_METATYPE(SmtpClient::AuthMethod)
Q_DECLARE_METATYPE(SmtpClient::ConnectionType)
Q_DECLARE_METATYPE(MimePart::Encoding)

using Errors = QList<SmtpClient::SmtpError>;
// Declared as well, so an expected error sequence can be a data column and be compared whole with
// QCOMPARE.
Q_DECLARE_METATYPE(Errors)

namespace {
const QString account = QStringLiteral("reporter@vantorell.test");
// The password holds a non-ASCII character, so every credential form below depends on its UTF-8
// encoding.
const QString password = QStringLiteral("S3cret-p\u00e4ssword!");
const QString recipient = QStringLiteral("support@vantorell.test");
// initTestCase installs this as the application version; the bug-report subject and the debug
// stream are both expected to carry it.
const QString version = QStringLiteral("4.2.1-test");

// Every form in which the credential could leak into a text.
QList<QByteArray> credentialForms()
{
    // SASL PLAIN payload: a NUL, the account, a second NUL, the password, all as UTF-8.
    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    // The raw password, its base64 form as sent after an AUTH LOGIN prompt, and the base64 of the
    // PLAIN payload; the debug and log checks search for each one.
    return {password.toUtf8(), password.toUtf8().toBase64(), plain.toBase64()};
}

// Turns a spy on smtpError into the ordered list of emitted errors, duplicates kept, so a test can
// pin the exact sequence such as CommandRejected then AuthFailed.
Errors errorsOf(const QSignalSpy& spy)
{
    Errors list;
    for (const auto& args : spy)
        list << args.at(0).value<SmtpClient::SmtpError>();
    return list;
}

QByteArray base64Lines(const QByteArray& data)
{
    // Base64 is wrapped at 76 characters per line, joined by CR LF and with no line end after the
    // last line.
    const QByteArray b64 = data.toBase64();
    QList<QByteArray> lines;
    for (int i = 0; i < b64.size(); i += 76)
        lines << b64.mid(i, 76);
    // Empty input gives an empty array rather than a lone line end; 57 bytes give one 76-character
    // line, 58 bytes give 80 characters, split 76 and 4.
    return lines.isEmpty() ? QByteArray() : lines.join("\r\n");
}

// The bug-report mail as the window composes it, built here line by line.
QString expectedReport(const QString& header, const QString& description, const QByteArray& log,
                       const QString& boundary)
{
    // The boundary is passed in because the composed one is random; the caller reads it from the
    // real text and checks it with possibleBoundaries.
    QString t;
    t += QStringLiteral("From: Qt Desktop Bug report <%1>\r\n").arg(account);
    t += QStringLiteral("To: Vantorell <%1>\r\n").arg(recipient);
    // Version, a blank, then the header, so an empty header still leaves a trailing blank in the
    // subject.
    t += QStringLiteral("Subject: [QT BUGREPORT] ") + version + QLatin1Char(' ') + header +
         QStringLiteral("\r\n");
    t += QStringLiteral("MIME-Version: 1.0\r\n");
    t += QStringLiteral("Content-Type: multipart/related; boundary=") + boundary + QStringLiteral("\r\n");
    // The blank line after this header closes the message header block before the first part.
    t += QStringLiteral("Content-Transfer-Encoding: 8bit\r\n\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("\r\n");
    t += QStringLiteral("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n");
    t += description + QStringLiteral("\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("\r\n");
    // The attachment part keeps the text/plain type the caller sets and the lower-case
    // "disposition" spelling the composer writes.
    t += QStringLiteral("Content-Type: text/plain; name=\"vantorell.log\"\r\n"
                        "Content-Transfer-Encoding: base64\r\nContent-disposition: attachment\r\n\r\n");
    // The log goes in as wrapped base64; a missing or empty log yields an empty body line.
    t += QString::fromLatin1(base64Lines(log)) + QStringLiteral("\r\n");
    t += QStringLiteral("--") + boundary + QStringLiteral("--\r\n");
    // One more CR LF after the closing delimiter, matching what multipartWithoutParts expects as
    // well.
    t += QStringLiteral("\r\n");
    return t;
}

// What a CR LF server stores of a text the client sent: every line end as CR LF, plus the
// line end after the text.
QByteArray asDelivered(QString text)
{
    // Existing CR LF pairs are collapsed first; otherwise the next step would turn them into CR CR
    // LF.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // Every LF now becomes CR LF: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc". A bare CR
    // is left as it is.
    text.replace(QLatin1String("\n"), QLatin1String("\r\n"));
    // The server's stored copy ends with one more line end than the client's text, the one before
    // the end-of-data line.
    return text.toUtf8() + "\r\n";
}

QStringList possibleBoundaries()
{
    QStringList list;
    // One MD5 hex digest for each of the 256 single-byte values; multipartWithoutParts shows the
    // boundary is the digest of one random byte, so a composed boundary must be one of these.
    for (int b = 0; b < 256; ++b)
        list << QString::fromLatin1(
            QCryptographicHash::hash(QByteArray(1, static_cast<char>(b)), QCryptographicHash::Md5).toHex());
    return list;
}

QString boundaryOf(const QString& text)
{
    // The boundary is exactly 32 lowercase hex digits followed by CR LF; without a match an empty
    // string comes back, which the 256 candidates never contain, so the caller's check fails.
    const auto match = QRegularExpression(QStringLiteral("boundary=([0-9a-f]{32})\r\n")).match(text);
    return match.hasMatch() ? match.captured(1) : QString();
}

// A message whose text is given as it is, to look at transparency on the wire.
class RawMessage : public MimeMessage
{
public:
    // Built with false, the same flag the other tests use for a message whose content is set by
    // hand rather than created for it.
    explicit RawMessage(const QString& text) : MimeMessage(false), m_text(text) {}
    // The whole wire text is this string verbatim, so the scripted-peer tests see only what the
    // client itself does to it: dot doubling, line-end repair and the end-of-data line.
    QString toString() override { return m_text; }

private:
    QString m_text;
};

} // namespace

// QtTest runs the private slots in declaration order; each "_data" slot supplies the rows for the
// slot of the same name without the suffix.
class TestMail : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    // composing
    void addressHeaders_data();
    void addressHeaders();
    void headerEncoding_data();
    void headerEncoding();
    void textPart();
    void filePart_data();
    void filePart();
    void quotedPrintableEncode_data();
    void quotedPrintableEncode();
    void quotedPrintableFolding_data();
    void quotedPrintableFolding();
    void quotedPrintableDecode_data();
    void quotedPrintableDecode();
    void multipartWithoutParts();
    void composedOnce();
    void addPartOnlyToPlainMultipart();
    void bugReportMessage_data();
    void bugReportMessage();

    // the client against a scripted peer
    void replyReader_data();
    void replyReader();
    void unreachableServer();
    void silentServerIsBounded();
    void loginOnTheWire_data();
    void loginOnTheWire();
    void failedUpgradeSendsNothingInClear_data();
    void failedUpgradeSendsNothingInClear();
    void transparency_data();
    void transparency();
    void sendMailStopsAtRejection_data();
    void sendMailStopsAtRejection();
    void replyBounds_data();
    void replyBounds();
    void failedStepEndsTheExchange_data();
    void failedStepEndsTheExchange();
    void addressesWithLineBreaksAreRefused_data();
    void addressesWithLineBreaksAreRefused();
    void commandWithLineBreakIsRefused();
    void slowReaderGetsTheWholeMessage();
    void stalledReaderIsGivenUp();

    // the client against the real server
    void deliver_data();
    void deliver();
    void wrongPassword();
    void untrustedCertificate_data();
    void untrustedCertificate();
    void credentialNotInDebugStream_data();
    void credentialNotInDebugStream();
    void hostileHeaderValuesSurvive_data();
    void hostileHeaderValuesSurvive();

    // the window
    void emptyDescriptionWarns();
    void sendsReport_data();
    void sendsReport();
    void cancelOpensNoConnection();
    void failuresAreShown_data();
    void failuresAreShown();
    void failedReportIsSentAgain();
    void failureInTheWindowsLanguage();
    void sendingLeavesTheInterfaceFree_data();
    void sendingLeavesTheInterfaceFree();
    void headerWithLineBreaksStaysInTheSubject();

private:
    std::unique_ptr<SmtpClient> scriptedClient(const SmtpTest::ScriptedServer& server);
    // Shows a filled-in bug-report window; the window may delete itself, so callers hold the
    // result in a QPointer.
    BugReportWindow* openWindow(const QString& header, const QString& description);
    // A scripted peer speaking TLS from the first byte with the test certificate of that name.
    std::unique_ptr<SmtpTest::ScriptedServer> tlsServer(const QList<QByteArray>& replies,
                                                        const QString& certificate = QStringLiteral("server"),
                                                        qint64 bytesPerTick = 0);

    // Holds the generated certificates and keys for the whole run; tlsServer and the real servers
    // read from it.
    QTemporaryDir m_certs;
};

void TestMail::initTestCase()
{
    // Registered by its qualified name so the enum can be carried through signal connections and
    // the spies.
    qRegisterMetaType<SmtpClient::SmtpError>("SmtpClient::SmtpError");
    // The SMTP debug category is switched on so DebugCapture sees the traced dialogue; the
    // credential tests assert AUTH appears there.
    QLoggingCategory::setFilterRules(QStringLiteral("vantorell.smtp.debug=true"));
    QCoreApplication::setApplicationVersion(version);

    QVERIFY(m_certs.isValid());
    // Writes the CA and the server certificates, among them "server", "untrusted" and "other-host"
    // used by the certificate tests.
    QVERIFY(SmtpTest::makeCertificates(m_certs.path()));
    // Only this CA is trusted, so "untrusted" fails verification while "server" passes.
    QVERIFY(SmtpTest::trustCa(m_certs.filePath(QStringLiteral("ca.crt"))));
    // The real SMTP server runs as a Python process; without an interpreter every real-server test
    // would fail later and less clearly.
    QVERIFY2(!SmtpTest::python().isEmpty(), "python3 with aiosmtpd is needed");

    // The window reads its server, account and recipient from these settings; failuresAreShown
    // clears them one at a time and restores these values.
    Settings::bugReportServer.setValue(QStringLiteral("localhost"));
    Settings::bugReportUser.setValue(account);
    Settings::bugReportRecipient.setValue(recipient);

    // Provisioned as the README says, under the service's documented name.
    QKeychain::WritePasswordJob job(QStringLiteral("Vantorell Desktop Application bug report"));
    // The job lives on the stack, so it must not delete itself when finished.
    job.setAutoDelete(false);
    // No fallback to an insecure store: the password must land in the real keychain, where the
    // window looks it up for this account.
    job.setInsecureFallback(false);
    job.setKey(account);
    job.setTextData(password);
    QSignalSpy done(&job, &QKeychain::Job::finished);
    job.start();
    // finished may have fired before the wait starts, so an already counted emission is accepted
    // too; otherwise up to 20 s are allowed.
    QVERIFY(done.count() || done.wait(20000));
    QVERIFY2(job.error() == QKeychain::NoError, qPrintable(job.errorString()));
}

void TestMail::cleanupTestCase()
{
    // Runs once after the last test; threads still running from the window tests are joined here
    // before the application object goes away.
    WorkerThread::joinAll();
}

// ---------------------------------------------------------------- composing

void TestMail::addressHeaders_data()
{
    // Each entry is "name|address": section 0 is the display name, section 1 the address.
    QTest::addColumn<QStringList>("to"); // "name|address"
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QStringList>("bcc");
    QTest::addColumn<QString>("expected"); // the lines between From and Subject

    QTest::newRow("one named") << QStringList{"Vantorell|a@x"} << QStringList() << QStringList()
                               << "To: Vantorell <a@x>\r\n";
    QTest::newRow("empty name") << QStringList{"|a@x"} << QStringList() << QStringList() << "To: <a@x>\r\n";
    QTest::newRow("two, joined by a comma")
        << QStringList{"A|a@x", "|b@x"} << QStringList() << QStringList() << "To: A <a@x>, <b@x>\r\n";
    // With no To recipients the To header is still written, with nothing after the colon.
    QTest::newRow("none") << QStringList() << QStringList() << QStringList() << "To:\r\n";
    // Bcc recipients are part of the message but must not appear in any header.
    QTest::newRow("cc, bcc hidden") << QStringList{"A|a@x"} << QStringList{"C|c@x", "|d@x"}
                                    << QStringList{"B|b@x"} << "To: A <a@x>\r\nCc: C <c@x>, <d@x>\r\n";
}

void TestMail::addressHeaders()
{
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QStringList, bcc);
    QFETCH(QString, expected);

    MimeMessage message(true);
    EmailAddress sender(QStringLiteral("s@x"), QStringLiteral("Sender"));
    message.setSender(&sender);
    // The message keeps raw pointers to the addresses, so the vector owns them and keeps them
    // alive until toString has run.
    std::vector<std::unique_ptr<EmailAddress>> addresses;
    const auto add = [&](const QStringList& list, MimeMessage::RecipientType type) {
        for (const QString& entry : list) {
            // EmailAddress takes the address first and the display name second, the reverse of the
            // order in the row strings.
            addresses.emplace_back(new EmailAddress(entry.section('|', 1), entry.section('|', 0, 0)));
            message.addRecipient(addresses.back().get(), type);
        }
    };
    add(to, MimeMessage::To);
    add(cc, MimeMessage::Cc);
    add(bcc, MimeMessage::Bcc);
    message.setSubject(QStringLiteral("Hi"));

    const QString text = message.toString();
    // Only the start of the text up to the Content-Type parameters is compared, since the boundary
    // that follows is random.
    const QString head =
        QStringLiteral("From: Sender <s@x>\r\n") + expected +
        QStringLiteral("Subject: Hi\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; ");
    QCOMPARE(text.left(head.size()), head);
    // The whole text is searched, parts included, so a Bcc address may appear nowhere.
    for (const QString& entry : bcc)
        QVERIFY(!text.contains(entry.section('|', 1)));
}

void TestMail::headerEncoding_data()
{
    QTest::addColumn<MimePart::Encoding>("encoding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromLine");
    QTest::addColumn<QString>("subjectLine");

    // Non-ASCII letters together with a colon and blanks, so each encoding has characters to
    // escape.
    const QString cyr = QStringLiteral("\u041e\u0442\u0447\u0451\u0442: a b");
    QTest::newRow("8bit unchanged") << MimePart::Encoding8Bit << cyr << cyr << "From: " + cyr + " <s@x>"
                                    << "Subject: " + cyr;
    // Base64 encoded-words cover the UTF-8 bytes of the whole value; the address part stays
    // outside the encoded-word.
    QTest::newRow("base64") << MimePart::EncodingBase64 << cyr << cyr
                            << "From: =?utf-8?B?" + QString::fromLatin1(cyr.toUtf8().toBase64()) + "?= <s@x>"
                            << "Subject: =?utf-8?B?" + QString::fromLatin1(cyr.toUtf8().toBase64()) + "?=";
    // In the Q form a colon becomes =3A, a blank becomes an underscore and the accented letter its
    // two UTF-8 bytes.
    QTest::newRow("q form") << MimePart::EncodingQuotedPrintable << "Bug: r\u00e9port"
                            << "a b:c"
                            << "From: =?utf-8?Q?Bug=3A_r=C3=A9port?= <s@x>"
                            << "Subject: =?utf-8?Q?a_b=3Ac?=";
    // An empty subject still yields an empty encoded-word under base64, while an empty display
    // name leaves only the bracketed address.
    QTest::newRow("empty subject, base64") << MimePart::EncodingBase64 << ""
                                           << ""
                                           << "From: <s@x>"
                                           << "Subject: =?utf-8?B?"
                                              "?=";
    QTest::newRow("empty subject, 8bit") << MimePart::Encoding8Bit << ""
                                         << ""
                                         << "From: <s@x>"
                                         << "Subject: ";
}

void TestMail::headerEncoding()
{
    QFETCH(MimePart::Encoding, encoding);
    QFETCH(QString, name);
    QFETCH(QString, subject);
    QFETCH(QString, fromLine);
    QFETCH(QString, subjectLine);

    MimeMessage message(true);
    EmailAddress sender(QStringLiteral("s@x"), name);
    message.setSender(&sender);
    message.setSubject(subject);
    message.setHeaderEncoding(encoding);
    const QStringList lines = message.toString().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(0), fromLine);
    QCOMPARE(lines.at(1), QStringLiteral("To:"));
    QCOMPARE(lines.at(2), subjectLine);
}

void TestMail::textPart()
{
    MimeText text(QStringLiteral("abc"));
    // A text part is always UTF-8, sent 8bit, with its body followed by one CR LF.
    QCOMPARE(
        text.toString(),
        QStringLiteral(
            "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nabc\r\n"));
}

void TestMail::filePart_data()
{
    // -1 writes no file, so the part points at a path that does not exist.
    QTest::addColumn<int>("size"); // -1: no file
    QTest::addColumn<QList<int>>("lineLengths");

    // A missing file and an empty one both give an empty body, which splits into a single empty
    // line.
    QTest::newRow("missing") << -1 << QList<int>{0};
    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("3 bytes") << 3 << QList<int>{4};
    // 57 bytes make 19 base64 groups, exactly 76 characters, so one full line and no second one.
    QTest::newRow("57 bytes") << 57 << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << QList<int>{76, 4};
    // 200 bytes make 67 groups or 268 characters: three lines of 76 and a last one of 40.
    QTest::newRow("200 bytes") << 200 << QList<int>{76, 76, 76, 40};
}

void TestMail::filePart()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    QByteArray content;
    for (int i = 0; i < size; ++i)
        content.append(static_cast<char>((i * 37) & 0xFF));
    if (size >= 0)
        QVERIFY(TestFiles::write(name, content));

    // MimeFile names the part after the file name only, without the temporary directory.
    MimeFile part(new QFile(name));
    const QString text = part.toString();
    const QString head = QStringLiteral("Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n\r\n");
    QCOMPARE(text.left(head.size()), head);
    QVERIFY(text.endsWith(QLatin1String("\r\n")));
    // The body lies between the header block and the final CR LF of the part.
    const QString body = text.mid(head.size(), text.size() - head.size() - 2);
    QList<int> lengths;
    for (const QString& line : body.split(QStringLiteral("\r\n")))
        lengths << line.size();
    QCOMPARE(lengths, lineLengths);
    // The wrapped base64 must still decode to the exact original bytes.
    QCOMPARE(QByteArray::fromBase64(body.toLatin1()), content);
}

void TestMail::quotedPrintableEncode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    QTest::newRow("equals") << QByteArray("a=b") << "a=3Db";
    QTest::newRow("tab") << QByteArray("\t") << "=09";
    // CR and LF are escaped like other control bytes: encode treats the input as data, not as
    // lines.
    QTest::newRow("line feed and CR") << QByteArray("\r\n") << "=0D=0A";
    QTest::newRow("0xE9") << QByteArray("\xE9") << "=E9";
    QTest::newRow("blank stays") << QByteArray("a b") << "a b";
    // 0x1F and 0x7F are escaped, while the blank, "<", ">" and "~" stay literal.
    QTest::newRow("edges") << QByteArray("\x1F\x20\x3C\x3E\x7E\x7F\xFF") << "=1F <>~=7F=FF";
}

void TestMail::quotedPrintableEncode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(QuotedPrintable::encode(input), expected);
}

void TestMail::quotedPrintableFolding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString a100(100, QLatin1Char('a'));
    // The soft break goes after 75 characters, so the line with its trailing "=" is exactly 76.
    QTest::newRow("100 characters") << a100 << a100.left(75) + "=\r\n" + a100.mid(75);
    const QString escapeAt73 = QString(73, QLatin1Char('b')) + "=3Dxyz";
    // 73 characters plus "=3D" would make 76 and leave no room for the soft-break "=", so the
    // whole escape moves to the next line.
    QTest::newRow("escape kept whole") << escapeAt73 << QString(73, QLatin1Char('b')) + "=\r\n=3Dxyz";
    const QString escapeAt72 = QString(72, QLatin1Char('b')) + "=3Dxyz";
    // 72 plus the three characters of "=3D" is 75, and the soft-break "=" makes 76, so the escape
    // stays on the first line.
    QTest::newRow("escape fits") << escapeAt72 << QString(72, QLatin1Char('b')) + "=3D=\r\nxyz";
    const QString lines = QString(70, QLatin1Char('c')) + "\n" + QString(70, QLatin1Char('d'));
    // A line feed restarts the count: two 70-character lines need no soft break at all.
    QTest::newRow("line feed resets") << lines << lines;
}

void TestMail::quotedPrintableFolding()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    // Folds at a line length of 76; the second argument is true for every row.
    const QString folded = MimeContentFormatter(76).format(text, true);
    QCOMPARE(folded, expected);
    // Splitting on LF with an optional CR checks each physical line, soft breaks included, against
    // the 76 limit.
    for (const QString& line : folded.split(QRegularExpression(QStringLiteral("\r?\n"))))
        QVERIFY(line.size() <= 76);
}

void TestMail::quotedPrintableDecode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("expected");

    // "=3D" becomes "=" and "=E9" the single byte 0xE9.
    QTest::newRow("escapes") << "a=3Db=E9" << QByteArray("a=b\xE9");
    // A character outside ASCII in the input comes out as its UTF-8 bytes.
    QTest::newRow("utf-8 characters") << QStringLiteral("\u00e9") << QByteArray("\xC3\xA9");
    // Whatever encode produces for CR LF, "=", a tab and 0xFF must decode back to those bytes.
    QTest::newRow("round trip") << QuotedPrintable::encode(QByteArray("x\r\n=\t\xFF"))
                                << QByteArray("x\r\n=\t\xFF");
    // "=G1" is not valid hex and the trailing "=" has nothing after it: both are kept literally.
    QTest::newRow("not an escape") << "a=G1=" << QByteArray("a=G1=");
}

void TestMail::quotedPrintableDecode()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(QuotedPrintable::decode(input), expected);
}

void TestMail::multipartWithoutParts()
{
    // qsrand and qrand are deprecated, so the warning is silenced just around their use.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(42);
    const char byte = static_cast<char>(qrand() & 0xFF);
    qsrand(42);
    QT_WARNING_POP
    const QString boundary =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray(1, byte), QCryptographicHash::Md5).toHex());

    MimeMultiPart multipart(MimeMultiPart::Mixed);
    // A multipart with no parts is just its header block and the closing delimiter, followed by a
    // blank line.
    QCOMPARE(multipart.toString(), "Content-Type: multipart/mixed; boundary=" + boundary +
                                       "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--" + boundary +
                                       "--\r\n\r\n");
}

void TestMail::composedOnce()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.log"));
    QVERIFY(TestFiles::write(name, "one"));
    MimeMessage message(true);
    EmailAddress sender(QStringLiteral("s@x"), QString());
    message.setSender(&sender);
    MimeAttachment attachment(new QFile(name));
    message.addPart(&attachment);

    // The first toString composes the message; rewriting the file afterwards must not change the
    // text that comes back.
    const QString first = message.toString();
    QVERIFY(TestFiles::write(name, "two"));
    QCOMPARE(message.toString(), first); // composed once

    // A multipart re-composes its parts each time: the attachment stays one attachment.
    auto* multipart = static_cast<MimeMultiPart*>(message.getContent());
    // The content of a message built with true is its own multipart, so the cast holds; preparing
    // twice must not add the attachment twice.
    multipart->prepare();
    multipart->prepare();
    const QString again = multipart->toString();
    // Exactly one attachment part after two prepares, and it carries the file's new contents
    // rather than the first ones.
    QCOMPARE(again.count(QStringLiteral("Content-disposition: attachment\r\n")), 1);
    QVERIFY(again.contains(QString::fromLatin1(QByteArray("two").toBase64())));
}

void TestMail::addPartOnlyToPlainMultipart()
{
    // A subclass of MimeMultiPart, to show that addPart only adds to the plain class and not to
    // anything derived from it.
    class DerivedMultiPart : public MimeMultiPart
    {
    };
    MimeText text(QStringLiteral("t"));

    MimeMessage derived(false);
    DerivedMultiPart content;
    derived.setContent(&content);
    derived.addPart(&text);
    // The part is silently ignored: the derived multipart still has no parts.
    QVERIFY(content.getParts().isEmpty());

    MimeMessage single(false);
    single.setContent(&text);
    single.addPart(&text);
    // With a single text as content, getParts lists that text once even after addPart is called
    // with it again.
    QCOMPARE(single.getParts(), QList<MimePart*>{&text});

    MimeMessage own(true);
    own.addPart(&text);
    QCOMPARE(own.getParts(), QList<MimePart*>{&text});
}

void TestMail::bugReportMessage_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("logExists");
    QTest::addColumn<QByteArray>("log");

    QByteArray binary;
    // 300 bytes counting down from 255, wrapping back to 255 after 0.
    for (int i = 0; i < 300; ++i)
        binary.append(static_cast<char>(255 - i % 256));
    QTest::newRow("plain") << "Crash on login"
                           << "It crashed.\nTwice." << true << QByteArray("09:05:03.007\tentry\n");
    // An empty header leaves the subject ending in the blank after the version.
    QTest::newRow("empty header") << ""
                                  << "x" << true << QByteArray("a");
    // No log file at all: the attachment is still sent, with an empty body.
    QTest::newRow("missing log") << "h"
                                 << "three" << false << QByteArray();
    QTest::newRow("empty log") << "h"
                               << "   " << true << QByteArray();
    QTest::newRow("binary log, utf-8 text")
        << QStringLiteral("\u0417\u0430\u0433")
        << QStringLiteral("first\n.\n\u0441\u0442\u0440\u043e\u043a\u0430") << true << binary;
}

void TestMail::bugReportMessage()
{
    QFETCH(QString, header);
    QFETCH(QString, description);
    QFETCH(bool, logExists);
    QFETCH(QByteArray, log);

    QTemporaryDir dir;
    const QString logName = dir.filePath(QStringLiteral("vantorell.log"));
    // Only written when the row asks for a log, so "missing log" points at a path that does not
    // exist.
    if (logExists)
        QVERIFY(TestFiles::write(logName, log));

    // Built the way the window builds it.
    MimeMessage message(true);
    EmailAddress sender(account, QStringLiteral("Qt Desktop Bug report"));
    message.setSender(&sender);
    EmailAddress to(recipient, QStringLiteral("Vantorell"));
    message.addRecipient(&to, MimeMessage::To);
    message.setSubject("[QT BUGREPORT] " + version + " " + header);
    MimeText text(description);
    message.addPart(&text);
    MimeAttachment attachment(new QFile(logName));
    // The attachment is sent as text/plain instead of the default application/octet-stream seen in
    // filePart.
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    const QString composed = message.toString();
    const QString boundary = boundaryOf(composed);
    // The boundary must be the MD5 of one byte, as multipartWithoutParts shows it is drawn.
    QVERIFY(possibleBoundaries().contains(boundary));
    QCOMPARE(composed, expectedReport(header, description, log, boundary));
}

// ---------------------------------------------------------------- scripted peer

std::unique_ptr<SmtpClient> TestMail::scriptedClient(const SmtpTest::ScriptedServer& server)
{
    auto client =
        std::make_unique<SmtpClient>(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    client->setResponseTimeout(3000);
    return client;
}

void TestMail::replyReader_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("ehloReply");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<int>("lastCode");
    QTest::addColumn<Errors>("errors");

    using E = SmtpClient;
    // The client reads on until a line whose code is followed by a blank; the hyphen lines are
    // continuations.
    QTest::newRow("multi-line greeting") << QByteArray("220-one\r\n220-two\r\n220 three\r\n")
                                         << QByteArray("250 ok\r\n") << true << "250 ok\r\n"
                                         << 250 << Errors();
    // A "|" in a scripted reply marks where the server splits it into separate writes, so lines
    // and even codes arrive in pieces.
    QTest::newRow("greeting in pieces") << QByteArray("220-one\r\n22|0-two\r\n|220 three\r\n")
                                        << QByteArray("250 ok\r\n") << true << "250 ok\r\n"
                                        << 250 << Errors();
    QTest::newRow("multi-line EHLO") << QByteArray("220 hi\r\n")
                                     << QByteArray(
                                            "250-localhost\r\n250-AUTH PLAIN LOGIN\r\n|250 8BITMIME\r\n")
                                     << true << "250 8BITMIME\r\n"
                                     << 250 << Errors();
    // A bare code with no text still ends the reply.
    QTest::newRow("bare codes") << QByteArray("220\r\n") << QByteArray("250\r\n") << true << "250\r\n"
                                << 250 << Errors();
    // A 554 greeting emits CommandRejected and then ServerFailure, and the connection fails.
    QTest::newRow("greeting 554") << QByteArray("554 go away\r\n") << QByteArray() << false
                                  << "554 go away\r\n"
                                  << 554 << Errors{E::CommandRejected, E::ServerFailure};
    // A 421 greeting gives ServerFailure twice, not CommandRejected.
    QTest::newRow("greeting 421") << QByteArray("421 busy\r\n") << QByteArray() << false << "421 busy\r\n"
                                  << 421 << Errors{E::ServerFailure, E::ServerFailure};
    // Any greeting other than 220 fails, even a success code, with a single ServerFailure.
    QTest::newRow("greeting 250") << QByteArray("250 odd\r\n") << QByteArray() << false << "250 odd\r\n"
                                  << 250 << Errors{E::ServerFailure};
    // Text with no code leaves the code at 0.
    QTest::newRow("greeting not a number") << QByteArray("hello\r\n") << QByteArray() << false << "hello\r\n"
                                           << 0 << Errors{E::ServerFailure};
    // A 5xx continuation line is reported but the final 250 decides: the connection still
    // succeeds.
    QTest::newRow("5xx within a multi-line reply")
        << QByteArray("220 hi\r\n") << QByteArray("550-no\r\n250 yes\r\n") << true << "250 yes\r\n"
        << 250 << Errors{E::CommandRejected};
    QTest::newRow("EHLO 502") << QByteArray("220 hi\r\n") << QByteArray("502 no\r\n") << false << "502 no\r\n"
                              << 502 << Errors{E::CommandRejected, E::ServerFailure};
    QTest::newRow("EHLO 451") << QByteArray("220 hi\r\n") << QByteArray("451 later\r\n") << false
                              << "451 later\r\n"
                              << 451 << Errors{E::ServerFailure, E::ServerFailure};
    // No bytes at all: only ReplyTimeout, and both the reply text and the code stay empty.
    QTest::newRow("silence") << QByteArray() << QByteArray() << false << "" << 0 << Errors{E::ReplyTimeout};
    // A close in the middle of a multi-line greeting is reported as a time-out; the partial line
    // and its code are kept.
    QTest::newRow("closed within the greeting")
        << QByteArray("220-one\r\n|<close>") << QByteArray() << false << "220-one\r\n"
        << 220 << Errors{E::ReplyTimeout};
}

void TestMail::replyReader()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, ehloReply);
    QFETCH(bool, connected);
    QFETCH(QString, lastReply);
    QFETCH(int, lastCode);
    QFETCH(Errors, errors);

    // The server answers the connection with the greeting and the first command with the EHLO
    // reply.
    SmtpTest::ScriptedServer server({greeting, ehloReply});
    auto client = scriptedClient(server);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QCOMPARE(client->connectToHost(), connected);
    QCOMPARE(errorsOf(spy), errors);
    QCOMPARE(client->getResponseText(), lastReply);
    QCOMPARE(client->getResponseCode(), lastCode);
    // EHLO goes out once, and only after the whole greeting.
    const bool greeted = greeting.startsWith("220") && !greeting.contains("<close>");
    // Only a complete 220 greeting is followed by EHLO; every other row must leave the server with
    // nothing at all.
    QCOMPARE(server.received(), greeted ? QByteArray("EHLO localhost\r\n") : QByteArray());
}

void TestMail::unreachableServer()
{
    // A free loopback port has no listener, so the connection is refused at once instead of
    // waiting for the time-out.
    SmtpClient client(QStringLiteral("127.0.0.1"), freeLoopbackPort(), SmtpClient::ImplicitTls);
    // Both time-outs default to 5000 ms.
    QCOMPARE(client.getConnectionTimeout(), 5000);
    QCOMPARE(client.getResponseTimeout(), 5000);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QElapsedTimer timer;
    timer.start();

    QByteArray debug;
    {
        // Quiet captures the debug output without printing it; the text is read inside the block,
        // before the capture ends.
        DebugCapture capture(DebugCapture::Quiet);
        QVERIFY(!client.connectToHost());
        QCOMPARE(errorsOf(spy), Errors{SmtpClient::ConnectTimeout});
        client.setPassword(password);
        QVERIFY(!client.login());
        MimeMessage message(true);
        EmailAddress sender(account, QString());
        message.setSender(&sender);
        QVERIFY(!client.sendMail(message));
        client.quit();
        debug = DebugCapture::text();
    }
    // The exchange ends at the failed connection: no later step is even attempted, so none
    // reports an error of its own.
    QCOMPARE(errorsOf(spy), Errors{SmtpClient::ConnectTimeout});
    // The trace shows no AUTH, MAIL FROM or QUIT, so the later calls neither sent nor tried
    // anything.
    QVERIFY2(!debug.contains("AUTH") && !debug.contains("MAIL FROM") && !debug.contains("QUIT"),
             debug.constData());
    // The refused connection returns well within the 5 s connection time-out.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestMail::silentServerIsBounded()
{
    // One empty reply: the server accepts the connection and never sends a greeting.
    SmtpTest::ScriptedServer server({QByteArray()});
    auto client = scriptedClient(server);
    client->setResponseTimeout(700);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client->connectToHost());
    QVERIFY(!client->login());
    MimeMessage message(true);
    EmailAddress sender(account, QString());
    message.setSender(&sender);
    QVERIFY(!client->sendMail(message));
    const qint64 elapsed = timer.elapsed();
    QCOMPARE(errorsOf(spy), Errors{SmtpClient::ReplyTimeout});
    // One wait of 700 ms, for the greeting: the exchange ends there, no AUTH or MAIL FROM
    // goes out to wait for.
    QVERIFY2(elapsed >= 650 && elapsed < 700 + 5000, qPrintable(QString::number(elapsed)));
    // The server is given 200 ms more; it must still have received nothing, not even EHLO, since
    // no greeting came.
    QTest::qWait(200);
    QCOMPARE(server.received(), QByteArray());
}

void TestMail::loginOnTheWire_data()
{
    // An int column rather than the enum, so the last row can pass 7, a value outside the named
    // methods.
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Errors>("errors");

    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    const QByteArray plainLine = "AUTH PLAIN " + plain.toBase64() + "\r\n";
    const QByteArray loginLines =
        "AUTH LOGIN\r\n" + account.toUtf8().toBase64() + "\r\n" + password.toUtf8().toBase64() + "\r\n";
    const QByteArray hello = "EHLO localhost\r\n";
    const QList<QByteArray> greet{"220 hi\r\n", "250 ok\r\n"};

    QTest::newRow("plain") << int(SmtpClient::AuthPlain) << greet + QList<QByteArray>{"235 ok\r\n"}
                           << hello + plainLine << true << Errors();
    QTest::newRow("plain refused") << int(SmtpClient::AuthPlain) << greet + QList<QByteArray>{"535 no\r\n"}
                                   << hello + plainLine << false
                                   << Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed};
    // An empty reply leaves AUTH unanswered: ReplyTimeout first, then AuthFailed.
    QTest::newRow("plain unanswered")
        << int(SmtpClient::AuthPlain) << greet + QList<QByteArray>{""} << hello + plainLine << false
        << Errors{SmtpClient::ReplyTimeout, SmtpClient::AuthFailed};
    QTest::newRow("login") << int(SmtpClient::AuthLogin)
                           << greet + QList<QByteArray>{"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n",
                                                        "235 ok\r\n"}
                           << hello + loginLines << true << Errors();
    QTest::newRow("login password refused")
        << int(SmtpClient::AuthLogin)
        << greet + QList<QByteArray>{"334 VXNlcm5hbWU6\r\n", "334 UGFzc3dvcmQ6\r\n", "535 no\r\n"}
        << hello + loginLines << false << Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed};
    // A 504 to AUTH LOGIN ends the attempt before any credential is sent.
    QTest::newRow("login not offered")
        << int(SmtpClient::AuthLogin) << greet + QList<QByteArray>{"504 no\r\n"} << hello + "AUTH LOGIN\r\n"
        << false << Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed};
    // An unknown method sends nothing after EHLO and login still reports success.
    QTest::newRow("other method") << 7 << greet << hello << true << Errors();
}

void TestMail::loginOnTheWire()
{
    QFETCH(int, method);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);
    QFETCH(bool, result);
    QFETCH(Errors, errors);

    SmtpTest::ScriptedServer server(replies);
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());
    // The spy starts after connecting, so only the errors of login are compared.
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QCOMPARE(client->login(account, password, static_cast<SmtpClient::AuthMethod>(method)), result);
    QCOMPARE(errorsOf(spy), errors);
    // QTRY waits for the bytes, since the server reads them asynchronously.
    QTRY_COMPARE(server.received(), wire);
}

void TestMail::failedUpgradeSendsNothingInClear_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<Errors>("errors"); // of connectToHost

    // The peer speaks no TLS: after "220" it ignores the handshake.
    QTest::newRow("handshake fails") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "220 go ahead\r\n"}
                                     << Errors();
    // STARTTLS itself refused with 454: two ServerFailure errors and no upgrade.
    QTest::newRow("STARTTLS refused") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "454 not now\r\n"}
                                      << Errors{SmtpClient::ServerFailure, SmtpClient::ServerFailure};
    // EHLO refused before STARTTLS is even tried.
    QTest::newRow("EHLO refused") << QList<QByteArray>{"220 hi\r\n", "502 no\r\n"}
                                  << Errors{SmtpClient::CommandRejected, SmtpClient::ServerFailure};
}

void TestMail::failedUpgradeSendsNothingInClear()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(Errors, errors);

    // Extra 235 and 250 replies are queued so that an AUTH or MAIL FROM sent in the clear would be
    // answered; the check below is that none arrives at all.
    SmtpTest::ScriptedServer server(replies + QList<QByteArray>{"235 ok\r\n", "250 ok\r\n"});
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::StartTls);
    client.setConnectionTimeout(1000);
    client.setResponseTimeout(3000);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QVERIFY(!client.connectToHost());
    QCOMPARE(errorsOf(spy), errors);
    QVERIFY(!client.login(account, password, SmtpClient::AuthPlain));
    RawMessage message(QStringLiteral("secret body"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client.sendMail(message));
    // Once EHLO is seen, another 200 ms give any later bytes time to arrive before the check.
    QTRY_VERIFY(server.received().startsWith("EHLO localhost\r\n"));
    QTest::qWait(200);
    const QByteArray received = server.received();
    QVERIFY2(!received.contains("AUTH") && !received.contains("MAIL FROM"), received.constData());
}

void TestMail::transparency_data()
{
    QTest::addColumn<QString>("text");
    // Everything the server gets after the DATA command, including the end-of-data line.
    QTest::addColumn<QByteArray>("data"); // between the 354 reply and the end of data

    // A line holding only a period is doubled, then the client adds a CR LF and the end-of-data
    // line.
    QTest::newRow("a single period") << "a\r\n.\r\nb" << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    // Text already ending in CR LF still gets one more, so an empty line comes before the
    // terminator.
    QTest::newRow("period then text") << "a\r\n.abc\r\n" << QByteArray("a\r\n..abc\r\n\r\n.\r\n");
    QTest::newRow("period at the start") << ".start" << QByteArray("..start\r\n.\r\n");
    QTest::newRow("period inside a line") << "a.b ." << QByteArray("a.b .\r\n.\r\n");
    // Bare line feeds are turned into CR LF before the period check, so the middle period is
    // doubled too.
    QTest::newRow("bare line feeds") << "x\n.\ny\n" << QByteArray("x\r\n..\r\ny\r\n\r\n.\r\n");
    // A bare CR is a line end as well: "x\r.\r" gives the lines "x", ".." and an empty one.
    QTest::newRow("bare carriage return") << "x\r.\r" << QByteArray("x\r\n..\r\n\r\n.\r\n");
    QTest::newRow("utf-8") << QStringLiteral("\u00e9") << QByteArray("\xC3\xA9\r\n.\r\n");
}

void TestMail::transparency()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, data);

    // Nine replies: greeting, EHLO, MAIL FROM, four RCPT TO, 354 for DATA and the final 250.
    SmtpTest::ScriptedServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                     "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());

    RawMessage message(text);
    EmailAddress sender(QStringLiteral("s@x"), QStringLiteral("S"));
    EmailAddress a(QStringLiteral("a@x"), QString()), b(QStringLiteral("b@x"), QString());
    EmailAddress c(QStringLiteral("c@x"), QString()), d(QStringLiteral("d@x"), QString());
    message.setSender(&sender);
    // Added as Bcc, Cc, To, To, yet the wire shows To, To, Cc, Bcc: RCPT TO goes out by recipient
    // type, keeping the order within a type.
    message.addRecipient(&d, MimeMessage::Bcc);
    message.addRecipient(&c, MimeMessage::Cc);
    message.addRecipient(&a, MimeMessage::To);
    message.addRecipient(&b, MimeMessage::To);
    QVERIFY(client->sendMail(message));
    QCOMPARE(server.received(), "EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nRCPT TO:<b@x>\r\n"
                                "RCPT TO:<c@x>\r\nRCPT TO:<d@x>\r\nDATA\r\n" +
                                    data);
}

void TestMail::sendMailStopsAtRejection_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // after EHLO
    QTest::addColumn<QByteArray>("wire");           // after EHLO

    // Each row rejects one step later; the wire must end with the rejected command.
    QTest::newRow("sender rejected") << QList<QByteArray>{"550 no\r\n"} << QByteArray("MAIL FROM:<s@x>\r\n");
    QTest::newRow("recipient rejected") << QList<QByteArray>{"250 ok\r\n", "550 no\r\n"}
                                        << QByteArray("MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\n");
    QTest::newRow("data refused") << QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "554 no\r\n"}
                                  << QByteArray("MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\n");
    // The message itself refused after the body: the body and end-of-data line went out, and
    // nothing follows, neither QUIT nor RSET.
    QTest::newRow("message refused") << QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "354 go\r\n",
                                                          "452 full\r\n"}
                                     << QByteArray(
                                            "MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\nbody\r\n.\r\n");
}

void TestMail::sendMailStopsAtRejection()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);

    SmtpTest::ScriptedServer server(QList<QByteArray>{"220 hi\r\n", "250 ok\r\n"} + replies);
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());
    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(QStringLiteral("s@x"), QString()), a(QStringLiteral("a@x"), QString());
    message.setSender(&sender);
    message.addRecipient(&a);
    // The rejection makes sendMail return false whatever step it hit.
    QVERIFY(!client->sendMail(message));
    // Nothing follows the rejection.
    QTRY_COMPARE(server.received(), "EHLO localhost\r\n" + wire);
}

void TestMail::replyBounds_data()
{
    QTest::addColumn<QByteArray>("greeting");
    // Each row's time-out is the reply time-out given to the client.
    QTest::addColumn<int>("timeout"); // ms; a size bound must hit before it, however slow the machine
    QTest::addColumn<Errors>("errors");

    // One byte every 100 ms: each wait sees data, the reply as a whole takes 2.6 s.
    QByteArray drip;
    // Each of the 26 characters is followed by a "|" split; at 100 ms a step the reply takes 2.6
    // s, though no single 700 ms wait is empty, so the limit must apply to the whole reply.
    for (const char c : QByteArray("220-dripping\r\n220 slowly\r\n"))
        drip += QByteArray(1, c) + '|';
    QTest::newRow("dripping greeting") << drip << 700 << Errors{SmtpClient::ReplyTimeout};
    // 2000 continuation lines of 37 bytes, 74,000 bytes before the final line; the size bound must
    // fail it well before 30 s.
    QByteArray endless;
    for (int i = 0; i < 2000; ++i)
        endless += "220-0123456789012345678901234567890\r\n";
    QTest::newRow("continuation lines without end") << endless + "220 ok\r\n"
                                                    << 30000 << Errors{SmtpClient::ServerFailure};
    // A single line of 100,004 bytes.
    QTest::newRow("one line beyond the bound") << "220 " + QByteArray(100000, 'x') + "\r\n"
                                               << 30000 << Errors{SmtpClient::ServerFailure};
    // A 6004-byte line in two writes: the bound must count across the pieces, not per read.
    QTest::newRow("long line in two pieces")
        << "220 " + QByteArray(3000, 'x') + "|" + QByteArray(3000, 'x') + "\r\n"
        << 30000 << Errors{SmtpClient::ServerFailure};
}

void TestMail::replyBounds()
{
    QFETCH(QByteArray, greeting);
    QFETCH(int, timeout);
    QFETCH(Errors, errors);

    // Extra EHLO and AUTH replies, so that a command wrongly sent after the failed greeting would
    // be answered.
    SmtpTest::ScriptedServer server({greeting, "250 ok\r\n", "235 ok\r\n"});
    auto client = scriptedClient(server);
    client->setResponseTimeout(timeout);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QVERIFY(!client->connectToHost());
    QCOMPARE(errorsOf(spy), errors);
    // Whatever failed, the kept reply text is no longer than the client's line bound.
    QVERIFY(client->getResponseText().size() <= SmtpClient::maxReplyLineBytes);
    QVERIFY(!client->login(account, password, SmtpClient::AuthPlain));
    QTest::qWait(300);
    // After 300 ms the server has seen neither EHLO nor AUTH.
    QCOMPARE(server.received(), QByteArray()); // neither EHLO nor AUTH
}

void TestMail::failedStepEndsTheExchange_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("wire"); // everything the server gets

    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    const QByteArray auth = "AUTH PLAIN " + plain.toBase64() + "\r\n";
    // A refused greeting ends the exchange: the AUTH and MAIL FROM replies queued behind it must
    // never be used.
    QTest::newRow("greeting refused")
        << QList<QByteArray>{"554 go away\r\n", "235 ok\r\n", "250 ok\r\n"} << QByteArray();
    QTest::newRow("greeting busy") << QList<QByteArray>{"421 busy\r\n", "235 ok\r\n", "250 ok\r\n"}
                                   << QByteArray();
    // The greeting comes after the wait: it must not be read as the answer to AUTH.
    QTest::newRow("greeting too late")
        << QList<QByteArray>{"|||||||||||220 hi\r\n", "235 ok\r\n", "250 ok\r\n"} << QByteArray();
    // The many splits hold the greeting back past the 700 ms wait; the client must not later take
    // it as a reply to a command it never sent.
    QTest::newRow("EHLO refused") << QList<QByteArray>{"220 hi\r\n", "502 no\r\n", "235 ok\r\n", "250 ok\r\n"}
                                  << QByteArray("EHLO localhost\r\n");
    QTest::newRow("AUTH refused") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "535 no\r\n", "250 ok\r\n"}
                                  << "EHLO localhost\r\n" + auth;
}

void TestMail::failedStepEndsTheExchange()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);

    SmtpTest::ScriptedServer server(replies);
    auto client = scriptedClient(server);
    // 700 ms so the delayed greeting of the "too late" row arrives only after the client has given
    // up.
    client->setResponseTimeout(700);
    const bool connected = client->connectToHost();
    // login runs after a good connection; it must still fail in every row.
    const bool loggedIn = connected && client->login(account, password, SmtpClient::AuthPlain);
    // After a failed connection login is called too, and must refuse as well.
    if (!connected)
        QVERIFY(!client->login(account, password, SmtpClient::AuthPlain));
    QVERIFY(!loggedIn);
    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client->sendMail(message));
    // quit after a failed step sends nothing: no row's expected wire ends with QUIT.
    client->quit();
    // 1.5 s lets the late greeting arrive, so any command the client would send in answer is on
    // the wire before the check.
    QTest::qWait(1500); // the late greeting has come by now
    QCOMPARE(server.received(), wire);
}

void TestMail::addressesWithLineBreaksAreRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");

    const QString a = QStringLiteral("a@x");
    // A CR LF in the sender would start a second command on the wire.
    QTest::newRow("sender") << "s@x>\r\nRCPT TO:<evil@x" << a << ""
                            << "";
    QTest::newRow("recipient") << "s@x"
                               << "a@x\r\nDATA"
                               << ""
                               << "";
    QTest::newRow("cc, line feed") << "s@x" << a << "c@x\nRSET"
                                   << "";
    QTest::newRow("bcc, carriage return") << "s@x" << a << ""
                                          << "b@x\rQUIT";
    // A closing angle bracket inside an address is refused as well as line breaks.
    QTest::newRow("angle bracket") << "s@x"
                                   << "a@x> <evil@x"
                                   << ""
                                   << "";
}

void TestMail::addressesWithLineBreaksAreRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);

    // Only one set of MAIL, RCPT and DATA replies is queued, so the refused mail must not use any
    // of them for the good mail below to succeed.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());

    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(from, QString()), toAddress(to, QString()), ccAddress(cc, QString()),
        bccAddress(bcc, QString());
    message.setSender(&sender);
    message.addRecipient(&toAddress);
    if (!cc.isEmpty())
        message.addRecipient(&ccAddress, MimeMessage::Cc);
    if (!bcc.isEmpty())
        message.addRecipient(&bccAddress, MimeMessage::Bcc);
    // Every row is refused before anything of the mail goes out.
    QVERIFY(!client->sendMail(message));
    // The composed headers carry no line break of the addresses either.
    MimeMessage composed(true);
    // From, To, Cc and Subject each stay on one line: exactly four line ends before MIME-Version.
    composed.setSender(&sender);
    composed.addRecipient(&toAddress);
    composed.addRecipient(&ccAddress, MimeMessage::Cc);
    const QString head = composed.toString();
    QCOMPARE(head.left(head.indexOf(QStringLiteral("MIME-Version"))).count(QStringLiteral("\r\n")), 4);

    // Nothing of that mail went out, and the session still serves a good one.
    RawMessage good(QStringLiteral("body"));
    // A clean mail on the same connection; the wire below shows it is the only mail the server
    // ever saw.
    EmailAddress s(QStringLiteral("s@x"), QString()), r(QStringLiteral("r@x"), QString());
    good.setSender(&s);
    good.addRecipient(&r);
    QVERIFY(client->sendMail(good));
    QCOMPARE(server.received(),
             QByteArray("EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<r@x>\r\nDATA\r\nbody\r\n.\r\n"));
}

void TestMail::commandWithLineBreakIsRefused()
{
    SmtpTest::ScriptedServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    // The EHLO name with an embedded command line: the client refuses to send it, so connecting
    // fails.
    client->setName(QStringLiteral("localhost\r\nMAIL FROM:<evil@x>"));
    QVERIFY(!client->connectToHost());
    QTest::qWait(300);
    // After 300 ms nothing at all has arrived, not even the first part of EHLO.
    QCOMPARE(server.received(), QByteArray());
}

void TestMail::slowReaderGetsTheWholeMessage()
{
    // 4 MB at about 1.3 MB/s: several reply time-outs of writing before the reply can come.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n"}, 64 * 1024);
    // 64 KB per tick throttles the server's reading of the data.
    auto client = scriptedClient(server);
    // One second, much less than writing 4 MB takes here: the time-out must not run out while the
    // data is still going out.
    client->setResponseTimeout(1000);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QVERIFY(client->connectToHost());

    QByteArray line(74, 'L');
    QByteArray text;
    // 76-byte lines until at least 4 MiB; the text ends with CR LF.
    while (text.size() < 4 * 1024 * 1024)
        text += line + "\r\n";
    RawMessage message(QString::fromLatin1(text));
    EmailAddress sender(QStringLiteral("s@x"), QString()), to(QStringLiteral("a@x"), QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client->sendMail(message));
    // Over 2 s confirms the writing took several reply time-outs.
    QVERIFY2(timer.elapsed() > 2000, qPrintable(QString::number(timer.elapsed()))); // it was slow indeed
    QCOMPARE(errorsOf(spy), Errors());
    QCOMPARE(client->getResponseText(), QStringLiteral("250 queued\r\n"));
    const QByteArray head = "EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\n";
    // The text ends in CR LF, so the client adds a CR LF (2 bytes) and the end-of-data line (3
    // bytes); no line starts with a period, so nothing is doubled.
    QCOMPARE(server.received().size(), head.size() + text.size() + 2 + 3);
    QVERIFY(server.received().endsWith(line + "\r\n\r\n.\r\n"));
}

void TestMail::stalledReaderIsGivenUp()
{
    // The server takes the data command and then reads nothing more: the wait ends after
    // six reply time-outs without progress, long before the size would allow.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "<stall>|354 go\r\n"});
    // The stall directive stops the server reading before the 354 reply goes out.
    auto client = scriptedClient(server);
    // 300 ms, so six time-outs without progress add up to about 1.8 s.
    client->setResponseTimeout(300);
    QVERIFY(client->connectToHost());
    QByteArray text;
    while (text.size() < 8 * 1024 * 1024)
        text += QByteArray(74, 'S') + "\r\n";
    RawMessage message(QString::fromLatin1(text));
    EmailAddress sender(QStringLiteral("s@x"), QString()), to(QStringLiteral("a@x"), QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client->sendMail(message));
    // A stalled writer reports a single ReplyTimeout.
    QCOMPARE(errorsOf(spy), Errors{SmtpClient::ReplyTimeout});
    // Well before what the size alone would have allowed (8 MB at 16 KB/s: minutes).
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    // The client closes the socket after giving up.
    QCOMPARE(client->getSocket()->state(), QAbstractSocket::UnconnectedState);
}

// ---------------------------------------------------------------- real server

void TestMail::deliver_data()
{
    QTest::addColumn<SmtpTest::Server::Mode>("mode");
    QTest::addColumn<SmtpClient::ConnectionType>("type");
    QTest::addColumn<SmtpClient::AuthMethod>("method");
    QTest::addColumn<QString>("host");

    // Each row pairs a server mode with the matching connection type and an auth method; the host
    // is either the name or the loopback address.
    QTest::newRow("implicit TLS, PLAIN")
        << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls << SmtpClient::AuthPlain << "localhost";
    QTest::newRow("implicit TLS, LOGIN, by address")
        << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls << SmtpClient::AuthLogin << "127.0.0.1";
    QTest::newRow("STARTTLS, PLAIN") << SmtpTest::Server::StartTls << SmtpClient::StartTls
                                     << SmtpClient::AuthPlain << "localhost";
    QTest::newRow("plain TCP, LOGIN")
        << SmtpTest::Server::Plain << SmtpClient::PlainTcp << SmtpClient::AuthLogin << "127.0.0.1";
}

void TestMail::deliver()
{
    QFETCH(SmtpTest::Server::Mode, mode);
    QFETCH(SmtpClient::ConnectionType, type);
    QFETCH(SmtpClient::AuthMethod, method);
    QFETCH(QString, host);

    // The real server knows one account with this password and serves the "server" certificate
    // from the test directory.
    SmtpTest::Server server(mode, m_certs.path(), QStringLiteral("server"), account, password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));

    QTemporaryDir dir;
    const QString logName = dir.filePath(QStringLiteral("vantorell.log"));
    // The log ends with a line holding only a period, so the attachment must survive transparency
    // too.
    QVERIFY(TestFiles::write(logName, QByteArray(500, 'L') + "\n.\n"));

    MimeMessage message(true);
    EmailAddress sender(account, QStringLiteral("Qt Desktop Bug report"));
    EmailAddress to(recipient, QStringLiteral("Vantorell"));
    EmailAddress cc(QStringLiteral("cc@vantorell.test"), QString());
    EmailAddress bcc(QStringLiteral("bcc@vantorell.test"), QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    message.addRecipient(&cc, MimeMessage::Cc);
    message.addRecipient(&bcc, MimeMessage::Bcc);
    message.setSubject(QStringLiteral("[QT BUGREPORT] \u0442\u0435\u0441\u0442"));
    // Lines of one period, of two periods and a final lone period in the text part, plus non-ASCII
    // text.
    MimeText text(QStringLiteral("first line\n.\n.. two dots\n\u0441\u0442\u0440\u043e\u043a\u0430\n."));
    message.addPart(&text);
    MimeAttachment attachment(new QFile(logName));
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    SmtpClient client(host, server.port(), type);
    client.setUser(account);
    client.setPassword(password);
    client.setAuthMethod(method);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QVERIFY(client.connectToHost());
    // login takes the account, password and method set on the client above.
    QVERIFY(client.login());
    QVERIFY(client.sendMail(message));
    client.quit();
    QCOMPARE(errorsOf(spy), Errors());

    QCOMPARE(server.messageCount(), 1);
    // The stored message must equal the composed text with line ends made CR LF: doubled periods
    // are undone and nothing else changes.
    QCOMPARE(server.message(1), asDelivered(message.toString()));
    const QJsonObject envelope = server.envelope(1);
    QCOMPARE(envelope.value("mail_from").toString(), account);
    // The envelope lists all three recipients, Bcc included, even though the Bcc address appears
    // in no header.
    QCOMPARE(envelope.value("rcpt_tos").toArray(), (QJsonArray{recipient, QStringLiteral("cc@vantorell.test"),
                                                               QStringLiteral("bcc@vantorell.test")}));
    const QJsonObject auth = envelope.value("auth").toObject();
    // The server records the mechanism the client actually used.
    QCOMPARE(auth.value("mechanism").toString(),
             method == SmtpClient::AuthPlain ? QStringLiteral("PLAIN") : QStringLiteral("LOGIN"));
    QCOMPARE(auth.value("login").toString(), account);
}

void TestMail::wrongPassword()
{
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    SmtpClient client(QStringLiteral("localhost"), server.port(), SmtpClient::ImplicitTls);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QVERIFY(client.connectToHost());
    // A wrong password gives CommandRejected for the 535 and then AuthFailed.
    QVERIFY(!client.login(account, QStringLiteral("wrong"), SmtpClient::AuthPlain));
    QCOMPARE(errorsOf(spy), (Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed}));
    RawMessage message(QStringLiteral("Subject: x\r\n\r\nbody"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    // After the failed sign-in sendMail refuses, and the server stores nothing.
    QVERIFY(!client.sendMail(message));
    QCOMPARE(server.messageCount(), 0);
}

void TestMail::untrustedCertificate_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<SmtpTest::Server::Mode>("mode");
    QTest::addColumn<SmtpClient::ConnectionType>("type");
    QTest::addColumn<Errors>("errors");

    // Implicit TLS with a certificate from an untrusted CA fails with ReplyTimeout, as does one
    // for another host name.
    QTest::newRow("unknown CA") << "untrusted" << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls
                                << Errors{SmtpClient::ReplyTimeout};
    QTest::newRow("other host name") << "other-host" << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls
                                     << Errors{SmtpClient::ReplyTimeout};
    // After STARTTLS the same failure emits no smtpError at all.
    QTest::newRow("unknown CA after STARTTLS")
        << "untrusted" << SmtpTest::Server::StartTls << SmtpClient::StartTls << Errors();
}

void TestMail::untrustedCertificate()
{
    QFETCH(QString, cert);
    QFETCH(SmtpTest::Server::Mode, mode);
    QFETCH(SmtpClient::ConnectionType, type);
    QFETCH(Errors, errors);

    SmtpTest::Server server(mode, m_certs.path(), cert, account, password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    SmtpClient client(QStringLiteral("localhost"), server.port(), type);
    client.setUser(account);
    client.setPassword(password);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(!client.connectToHost());
    QCOMPARE(errorsOf(spy), errors);
    // In every row the socket keeps the handshake errors, so they can be read after the failure.
    QVERIFY(!static_cast<QSslSocket*>(client.getSocket())->sslHandshakeErrors().isEmpty());
    QVERIFY(!client.login());
    RawMessage message(QStringLiteral("Subject: x\r\n\r\nbody"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client.sendMail(message));
    client.quit();
    // The whole failed attempt, including login and sendMail, finishes in under 5 s.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(server.messageCount(), 0);
}

void TestMail::credentialNotInDebugStream_data()
{
    QTest::addColumn<SmtpClient::AuthMethod>("method");
    QTest::newRow("PLAIN") << SmtpClient::AuthPlain;
    QTest::newRow("LOGIN") << SmtpClient::AuthLogin;
}

void TestMail::credentialNotInDebugStream()
{
    QFETCH(SmtpClient::AuthMethod, method);
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));

    QByteArray debug;
    {
        DebugCapture capture(DebugCapture::Quiet);
        SmtpClient client(QStringLiteral("localhost"), server.port(), SmtpClient::ImplicitTls);
        QVERIFY(client.connectToHost());
        QVERIFY(client.login(account, password, method));
        client.quit();
        debug = DebugCapture::text();
    }
    // The trace must show the AUTH dialogue, so the absence check below searches real traced
    // output.
    QVERIFY2(debug.contains("AUTH"), debug.constData()); // the dialogue is traced...
    for (const QByteArray& secret : credentialForms())   // ...without the credential
        QVERIFY2(!debug.contains(secret), debug.constData());
}

void TestMail::hostileHeaderValuesSurvive_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("recipientName");
    QTest::addColumn<QString>("fileName");

    const QString plainName = QStringLiteral("Vantorell");
    QTest::newRow("subject with a header and a blank line")
        << "x\r\nReply-To: attacker@evil.test\r\n\r\nlost" << plainName << plainName << "vantorell.log";
    QTest::newRow("bare line feed in the subject")
        << "a\nBcc: b@evil.test" << plainName << plainName << "vantorell.log";
    // 150 non-ASCII letters, a line feed, a character outside the BMP and 80 more letters: the
    // encoded subject must fold and still decode to exactly this.
    QTest::newRow("long subject with a line break")
        << QString(150, QChar(0x0416)) + "\n\U0001F600" + QString(80, QLatin1Char('z')) << plainName
        << plainName << "vantorell.log";
    QTest::newRow("sender name") << "s"
                                 << "Bug\r\nReply-To: attacker@evil.test" << plainName << "vantorell.log";
    QTest::newRow("recipient name") << "s" << plainName << "Support\nCc: c@evil.test"
                                    << "vantorell.log";
    // The attachment name comes from the file name on disk, here with a quote, CR LF and a blank
    // line.
    QTest::newRow("attachment name") << "s" << plainName << plainName << "log\"\r\nX-Evil: 1\r\n\r\n.txt";
    QTest::newRow("attachment name with a quote") << "s" << plainName << plainName << "my \"log\".txt";
}

void TestMail::hostileHeaderValuesSurvive()
{
    QFETCH(QString, subject);
    QFETCH(QString, senderName);
    QFETCH(QString, recipientName);
    QFETCH(QString, fileName);

    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    QTemporaryDir dir;
    // The file on disk carries the row's name, since the attachment takes its name from the file.
    const QString logName = dir.filePath(fileName);
    const QByteArray log = "09:05:03.007\tthe log\n";
    QVERIFY(TestFiles::write(logName, log));

    MimeMessage message(true);
    EmailAddress sender(account, senderName);
    EmailAddress to(recipient, recipientName);
    message.setSender(&sender);
    message.addRecipient(&to);
    message.setSubject(subject);
    MimeText text(QStringLiteral("the description"));
    message.addPart(&text);
    MimeAttachment attachment(new QFile(logName));
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    SmtpClient client(QStringLiteral("localhost"), server.port(), SmtpClient::ImplicitTls);
    QVERIFY(client.connectToHost());
    QVERIFY(client.login(account, password, SmtpClient::AuthPlain));
    QVERIFY(client.sendMail(message));
    client.quit();

    QCOMPARE(server.messageCount(), 1);
    // The server's parse of the stored mail, with headers as name-value pairs and the parts with
    // their bodies.
    const QJsonObject mail = server.parsed(1);
    QStringList names;
    for (const QJsonValue& header : mail.value("headers").toArray())
        names << header.toArray().at(0).toString();
    // Exactly these six headers, in this order: nothing in the values added a header.
    QCOMPARE(names, QStringList({"From", "To", "Subject", "MIME-Version", "Content-Type",
                                 "Content-Transfer-Encoding"}));
    // The subject decodes back to the row's value, line breaks included.
    QCOMPARE(mail.value("subject").toString(), subject);
    QCOMPARE(mail.value("from").toArray(), QJsonArray({QJsonArray{senderName, account}}));
    QCOMPARE(mail.value("to").toArray(), QJsonArray({QJsonArray{recipientName, recipient}}));
    const QJsonArray parts = mail.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    // The parsed bodies are base64 text and are decoded here before comparing.
    QCOMPARE(QByteArray::fromBase64(parts.at(0).toObject().value("body").toString().toLatin1()),
             QByteArray("the description"));
    const QJsonObject file = parts.at(1).toObject();
    QCOMPARE(file.value("disposition").toString(), QStringLiteral("attachment"));
    QCOMPARE(file.value("filename").toString(), fileName);
    QCOMPARE(QByteArray::fromBase64(file.value("body").toString().toLatin1()), log);
}

// ---------------------------------------------------------------- the window

namespace {
// The window's status label, looked up by object name; null if the window has none.
QLabel* statusOf(QWidget* window)
{
    return window->findChild<QLabel*>(QStringLiteral("lblStatus"));
}

QString notSent(const QString& reason)
{
    return QStringLiteral("The report was not sent. ") + reason;
}

// The SASL PLAIN line of the test account, as it goes on the wire.
QByteArray authLine()
{
    // The same PLAIN payload as credentialForms, prefixed with "AUTH PLAIN " and ended by CR LF.
    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    return "AUTH PLAIN " + plain.toBase64() + "\r\n";
}
} // namespace

BugReportWindow* TestMail::openWindow(const QString& header, const QString& description)
{
    // No parent: the caller deletes it, unless the window closes and deletes itself first.
    auto* window = new BugReportWindow(nullptr);
    window->setWindowFlags(Qt::Dialog);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(QStringLiteral("Bug report"));
    // The header and description are filled in through the window's own widgets, as a user would
    // type them.
    window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->setText(header);
    window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->setPlainText(description);
    window->show();
    return window;
}

std::unique_ptr<SmtpTest::ScriptedServer> TestMail::tlsServer(const QList<QByteArray>& replies,
                                                              const QString& certificate, qint64 bytesPerTick)
{
    // The certificate and its key sit beside each other as "<name>.crt" and "<name>.key".
    const QString base = m_certs.filePath(certificate);
    QFile certificateFile(base + QStringLiteral(".crt"));
    QFile keyFile(base + QStringLiteral(".key"));
    // Either file missing gives null, which callers check with QVERIFY.
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return nullptr;
    // The key is read as an elliptic-curve key; a bytesPerTick of 0 means the server reads at full
    // speed.
    return std::make_unique<SmtpTest::ScriptedServer>(
        replies, bytesPerTick, QSslCertificate(&certificateFile), QSslKey(&keyFile, QSsl::Ec));
}

void TestMail::emptyDescriptionWarns()
{
    SmtpTest::ScriptedServer server({"220 hi\r\n"});
    // The window takes its SMTP port from this variable; every window test sets it before opening
    // one.
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QString());
    // Records each message box shown while it lives, with its title, text and buttons.
    MessageBoxAnswer watcher;
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(watcher.boxes.at(0).text, QStringLiteral("Description could not be empty"));
    QCOMPARE(int(watcher.boxes.at(0).buttons), int(QMessageBox::Ok));
    // Pending deferred deletes are run, so a window that had scheduled its own deletion would be
    // gone by the check below.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QTest::qWait(300);
    // The warning comes before any connection: the server has seen none.
    QCOMPARE(server.connections(), 0);
    delete window;
}

void TestMail::sendsReport_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    // Log mode 1 writes bytes here, 2 logs a line through Diagnostics, 0 leaves no log file.
    QTest::addColumn<int>("log"); // 0 none, 1 bytes written here, 2 the file logger's file

    QTest::newRow("three blanks") << "Crash on login"
                                  << "   " << 1;
    QTest::newRow("empty header") << ""
                                  << "text" << 1;
    QTest::newRow("no log file") << "h"
                                 << "text" << 0;
    QTest::newRow("period line, utf-8")
        << QStringLiteral("\u0417\u0430\u0433\u043e\u043b\u043e\u0432\u043e\u043a")
        << QStringLiteral("first\n.\n..\n\u0441\u0442\u0440\u043e\u043a\u0430\n.") << 1;
    QTest::newRow("file logger's log") << "h"
                                       << "text" << 2;
}

void TestMail::sendsReport()
{
    QFETCH(QString, header);
    QFETCH(QString, description);
    QFETCH(int, log);

    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));

    // The window sends the log file from the working directory, so an old one is removed first.
    QFile::remove(QStringLiteral("vantorell.log"));
    if (log == 1) {
        QByteArray bytes;
        // 700 bytes with a step of 7, covering the whole byte range several times.
        for (int i = 0; i < 700; ++i)
            bytes.append(static_cast<char>(i * 7 % 256));
        QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), bytes));
    } else if (log == 2) {
        Diagnostics::Log(QStringLiteral("before the report"));
        // The logger writes asynchronously; QTRY waits until the line has reached the file.
        QTRY_VERIFY(TestFiles::read(QStringLiteral("vantorell.log")).contains("before the report\n"));
    }
    // The expected attachment is whatever the file holds now, empty when there is none.
    const QByteArray logBytes = TestFiles::read(QStringLiteral("vantorell.log"));

    QByteArray debug;
    {
        DebugCapture capture(DebugCapture::Quiet);
        MessageBoxAnswer watcher;
        QPointer<BugReportWindow> window = openWindow(header, description);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
        // The outcome is shown, then the window closes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                                  QStringLiteral("The report has been sent."), 30000);
        // The success text stays visible until the window closes.
        QVERIFY(statusOf(window)->isVisible());
        // The window deletes itself about closeAfterSentMs after success; 10 s more are allowed.
        QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
        // Success shows no message box: the status label carries the outcome.
        QVERIFY(watcher.boxes.isEmpty());
        debug = DebugCapture::text();
    }

    QCOMPARE(server.messageCount(), 1);
    const QByteArray delivered = server.message(1);
    const QString boundary = boundaryOf(QString::fromUtf8(delivered));
    QVERIFY(possibleBoundaries().contains(boundary));
    // The delivered mail is exactly the report expectedReport builds, with line ends made CR LF.
    QCOMPARE(delivered, asDelivered(expectedReport(header, description, logBytes, boundary)));
    const QJsonObject envelope = server.envelope(1);
    QCOMPARE(envelope.value("mail_from").toString(), account);
    QCOMPARE(envelope.value("rcpt_tos").toArray(), QJsonArray{recipient});
    QCOMPARE(envelope.value("auth").toObject().value("mechanism").toString(), QStringLiteral("PLAIN"));

    // The window traces the application version into the debug stream.
    QVERIFY(debug.contains("Version: " + version.toUtf8() + "\n"));
    const QByteArray logAfter = TestFiles::read(QStringLiteral("vantorell.log"));
    // No form of the credential appears in the debug stream or in the log file written during the
    // send.
    for (const QByteArray& secret : credentialForms()) {
        QVERIFY2(!debug.contains(secret), debug.constData());
        QVERIFY(!logAfter.contains(secret));
    }
}

void TestMail::cancelOpensNoConnection()
{
    SmtpTest::ScriptedServer server({"220 hi\r\n"});
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QStringLiteral("text"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!window);
    QTest::qWait(300); // a connection, had one been opened, would have arrived by now
    QCOMPARE(server.connections(), 0);
}

void TestMail::failuresAreShown_data()
{
    // Either the key of a setting to clear, or "user=" followed by an account that has no keychain
    // entry.
    QTest::addColumn<QString>("setting");     // a bug-report setting left empty, or "user=..."
    QTest::addColumn<QString>("certificate"); // the scripted peer's; empty: nothing listens
    QTest::addColumn<QList<QByteArray>>("replies");
    // A "*" ends the fixed part; whatever follows it depends on the socket or TLS library.
    QTest::addColumn<QString>("status");  // the window's text, up to the first "*"
    QTest::addColumn<QByteArray>("wire"); // all that the peer received; "<any>": not looked at
    QTest::addColumn<bool>("connects");

    const QByteArray hello = "EHLO localhost\r\n";
    const QByteArray envelope =
        "MAIL FROM:<" + account.toUtf8() + ">\r\nRCPT TO:<" + recipient.toUtf8() + ">\r\n";
    // The greeting, EHLO and AUTH replies that take a client through sign-in.
    const QList<QByteArray> signedIn{"220 hi\r\n", "250 ok\r\n", "235 ok\r\n"};

    // Nothing to send with: the operator is told before any connection.
    QTest::newRow("no mail server set")
        << "bugReportServer"
        << "server" << QList<QByteArray>{"220 hi\r\n"} << notSent("No mail server is set for bug reports.")
        << QByteArray() << false;
    // Each empty setting is reported before any connection, so the server sees none.
    QTest::newRow("no account set") << "bugReportUser"
                                    << "server" << QList<QByteArray>{"220 hi\r\n"}
                                    << notSent("No mail account is set for bug reports.") << QByteArray()
                                    << false;
    QTest::newRow("no recipient set")
        << "bugReportRecipient"
        << "server" << QList<QByteArray>{"220 hi\r\n"} << notSent("No recipient is set for bug reports.")
        << QByteArray() << false;
    // The account exists in settings but the keychain has no password for it.
    QTest::newRow("no password in the secret service")
        << "user=nobody@vantorell.test"
        << "server" << QList<QByteArray>{"220 hi\r\n"}
        << notSent("The secret service holds no password for the mail account nobody@vantorell.test.")
        << QByteArray() << false;

    // The connection fails: the socket's own text.
    QTest::newRow("nothing listens")
        << ""
        << "" << QList<QByteArray>()
        << notSent("Could not connect to the mail server localhost: Connection refused") << QByteArray()
        << false;
    // The TLS peer is reached, but an unverified certificate means nothing at all is sent, EHLO
    // included.
    QTest::newRow("untrusted certificate")
        << ""
        << "untrusted" << QList<QByteArray>{"220 hi\r\n"}
        << notSent("The certificate of the mail server localhost could not be verified: *") << QByteArray()
        << true;
    // The peer never greets; the window reports a time-out.
    QTest::newRow("silent server") << ""
                                   << "server" << QList<QByteArray>{""}
                                   << notSent("The mail server localhost did not answer in time.")
                                   << QByteArray() << true;

    // The server says no: its reply, and nothing more goes out after it.
    QTest::newRow("greeting refused")
        << ""
        << "server" << QList<QByteArray>{"554 5.3.2 not now\r\n", "250 ok\r\n", "235 ok\r\n"}
        << notSent("The mail server localhost refused the connection: 554 5.3.2 not now") << QByteArray()
        << true;
    // The 535 reply is shown, and after AUTH nothing more goes out.
    QTest::newRow("sign-in refused")
        << ""
        << "server"
        << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "535 5.7.8 credentials invalid\r\n", "250 ok\r\n"}
        << notSent("The mail server refused the sign-in: 535 5.7.8 credentials invalid") << hello + authLine()
        << true;
    // After the refused recipient the window's exchange still ends with QUIT.
    QTest::newRow("recipient refused")
        << ""
        << "server" << signedIn + QList<QByteArray>{"250 ok\r\n", "550 5.1.1 no such user\r\n"}
        << notSent("The mail server refused the report: 550 5.1.1 no such user")
        << hello + authLine() + envelope + "QUIT\r\n"
        << true;
    // The wire is not compared, since it holds the whole composed report.
    QTest::newRow("message refused") << ""
                                     << "server"
                                     << signedIn + QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "354 go\r\n",
                                                                     "554 5.7.1 spam\r\n"}
                                     << notSent("The mail server refused the report: 554 5.7.1 spam")
                                     << QByteArray("<any>") << true;
    // The server closes after MAIL FROM; the status ends with the socket's own text.
    QTest::newRow("connection closed") << ""
                                       << "server" << signedIn + QList<QByteArray>{"<close>"}
                                       << notSent("The connection to the mail server localhost was lost: *")
                                       << hello + authLine() + "MAIL FROM:<" + account.toUtf8() + ">\r\n"
                                       << true;
}

void TestMail::failuresAreShown()
{
    QFETCH(QString, setting);
    QFETCH(QString, certificate);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QString, status);
    QFETCH(QByteArray, wire);
    QFETCH(bool, connects);

    std::unique_ptr<SmtpTest::ScriptedServer> server;
    if (!certificate.isEmpty()) {
        // Only rows with a certificate get a TLS peer; the others leave the port unused.
        server = tlsServer(replies, certificate);
        QVERIFY(server);
    }
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT",
            QByteArray::number(server ? server->port() : freeLoopbackPort()));
    // The guard restores all three settings on every exit, including one forced by a failing
    // QVERIFY.
    const auto restore = qScopeGuard([] {
        Settings::bugReportServer.setValue(QStringLiteral("localhost"));
        Settings::bugReportUser.setValue(account);
        Settings::bugReportRecipient.setValue(recipient);
    });
    if (setting.startsWith(QLatin1String("user=")))
        Settings::bugReportUser.setValue(setting.mid(5));
    else if (!setting.isEmpty())
        QSettings(Settings::organizationName(), Settings::applicationName()).setValue(setting, QString());

    const QString header = QStringLiteral("Crash");
    const QString description = QStringLiteral("It crashed.\nTwice.");
    MessageBoxAnswer watcher;
    QPointer<BugReportWindow> window = openWindow(header, description);
    auto* send = window->findChild<QPushButton*>(QStringLiteral("cmdSend"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The status up to the "*", or the whole text when there is none.
    const QString shownUpTo = status.section(QLatin1Char('*'), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        window && statusOf(window)->text().startsWith(QStringLiteral("The report was not sent.")), 30000);
    QVERIFY2(statusOf(window)->text().startsWith(shownUpTo), qPrintable(statusOf(window)->text()));
    // Without a "*" the text must match exactly; with one, something must follow the fixed part.
    if (!status.contains(QLatin1Char('*')))
        QCOMPARE(statusOf(window)->text(), status);
    else
        QVERIFY(statusOf(window)->text().size() > shownUpTo.size());

    // The window stays with the report, ready to send it again or to copy it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Deferred deletes are run and 200 ms given, so a window set to close would be gone now.
    QTest::qWait(200);
    QVERIFY(window && window->isVisible());
    QVERIFY(statusOf(window)->isVisible());
    // After a failure Send is enabled again and both fields keep the report as it was typed.
    QVERIFY(send->isEnabled());
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->text(), header);
    QCOMPARE(window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->toPlainText(), description);
    QVERIFY(!window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->isReadOnly());
    QVERIFY(watcher.boxes.isEmpty());
    if (server) {
        QCOMPARE(server->connections() > 0, connects);
        // With "<any>" only the final credential check applies.
        if (wire != "<any>")
            QTRY_COMPARE(server->received(), wire);
        // No credentials went anywhere but after a verified greeting.
        if (!server->received().startsWith("EHLO localhost\r\n"))
            QVERIFY(!server->received().contains("AUTH"));
    }
    delete window;
}

void TestMail::failedReportIsSentAgain()
{
    // First nothing listens; then the server is there and the same window sends the report.
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(freeLoopbackPort()));
    // A log file, so the second, successful send has something to attach.
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), "the log\n"));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("Again"), QStringLiteral("second try"));
    auto* send = window->findChild<QPushButton*>(QStringLiteral("cmdSend"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The first click fails: nothing listens on the free port.
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window)->text().startsWith(notSent("Could not connect")), 30000);

    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    // The window reads the port again on the second send, so the new value takes effect.
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    // Send may still be disabled while the failed attempt winds down.
    QTRY_VERIFY(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    // While the window exists its status is compared; once deleted the "<closed>" text keeps a
    // failed comparison readable.
    QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                              QStringLiteral("The report has been sent."), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
    QCOMPARE(server.messageCount(), 1);
    const QJsonObject mail = server.parsed(1);
    // The second send carries the same header and description that were typed for the failed one.
    QCOMPARE(mail.value("subject").toString(), "[QT BUGREPORT] " + version + " Again");
    QCOMPARE(QByteArray::fromBase64(
                 mail.value("parts").toArray().at(0).toObject().value("body").toString().toLatin1()),
             QByteArray("second try"));
}

void TestMail::failureInTheWindowsLanguage()
{
    // The language is switched before the window opens, so it is built with the translated texts.
    Settings::language.setValue(QStringLiteral("ru"));
    Core::ui()->installLanguage();
    // The guard switches back to English however the test ends, since later tests compare English
    // texts.
    const auto english = qScopeGuard([] {
        Settings::language.setValue(QStringLiteral("en"));
        Core::ui()->installLanguage();
    });
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(freeLoopbackPort()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QStringLiteral("text"));
    // The Send button already shows its translated label.
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("cmdSend"))->text(),
             QStringLiteral("\u041e\u0442\u043f\u0440\u0430\u0432\u0438\u0442\u044c"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    // "The report was not sent. Could not connect to the mail server localhost: ..."
    const QString expected =
        QStringLiteral("\u041e\u0442\u0447\u0451\u0442 \u043d\u0435 "
                       "\u043e\u0442\u043f\u0440\u0430\u0432\u043b\u0435\u043d. "
                       "\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c "
                       "\u043f\u043e\u0434\u043a\u043b\u044e\u0447\u0438\u0442\u044c\u0441\u044f "
                       "\u043a \u043f\u043e\u0447\u0442\u043e\u0432\u043e\u043c\u0443 "
                       "\u0441\u0435\u0440\u0432\u0435\u0440\u0443 localhost: ");
    // Only the fixed part is compared; the socket's own text after the colon is not.
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window)->text().startsWith(expected), 30000);
    delete window;
}

void TestMail::sendingLeavesTheInterfaceFree_data()
{
    QTest::addColumn<bool>("closeWhileSending");
    QTest::newRow("sent") << false;
    QTest::newRow("closed while sending") << true;
}

void TestMail::sendingLeavesTheInterfaceFree()
{
    QFETCH(bool, closeWhileSending);

    // A log of 3 MB to a server that takes 32 KB every 50 ms: seconds of sending, more than
    // the system's buffers take in at once.
    QByteArray log;
    // About 3 MB of log lines, far more than a few writes can push out.
    while (log.size() < 3 * 1024 * 1024)
        log += "09:05:03.007\tInfo: a line of the log that fills it up to a size worth waiting for\n";
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), log));
    // The TLS peer reads 32 KB per tick and answers the whole exchange up to a final "250 queued".
    auto server = tlsServer({"220 hi\r\n", "250 ok\r\n", "235 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                             "354 go\r\n", "250 queued\r\n"},
                            QStringLiteral("server"), 32 * 1024);
    QVERIFY(server);
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server->port()));

    QPointer<BugReportWindow> window = openWindow(QStringLiteral("Slow"), QStringLiteral("text"));
    auto* progress = window->findChild<QProgressBar*>(QStringLiteral("progressSend"));
    auto* send = window->findChild<QPushButton*>(QStringLiteral("cmdSend"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The click is back long before the mail has gone: the interface thread never waits.
    QVERIFY(!server->received().contains("\r\n.\r\n"));
    // Right after the click returns the end of data has not arrived, Send is disabled and the
    // progress bar shows.
    QVERIFY(!send->isEnabled());
    QVERIFY(progress->isVisible());

    // While the text goes out the window keeps up with it.
    QTRY_VERIFY_WITH_TIMEOUT(progress->maximum() == 100 && progress->value() > 0 && progress->value() < 100,
                             30000);
    // The progress counts in percent and must have moved but not finished while the status reads
    // as sending.
    QCOMPARE(statusOf(window)->text(), QStringLiteral("Sending the report..."));
    QVERIFY(!server->received().contains("\r\n.\r\n"));

    // Cancel during the send deletes the window; the attempt must stop rather than finish in the
    // background.
    if (closeWhileSending) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!window);
        // The attempt stops: the connection goes without the end of the data.
        QTRY_VERIFY_WITH_TIMEOUT(server->closed(), 10000);
        // The peer has seen the connection close; another 300 ms show no end of data arrived.
        QTest::qWait(300);
        QVERIFY(!server->received().contains("\r\n.\r\n"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                              QStringLiteral("The report has been sent."), 60000);
    // On success the wire ends with the end-of-data line and then QUIT.
    QTRY_VERIFY(server->received().endsWith("\r\n.\r\nQUIT\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
}

void TestMail::headerWithLineBreaksStaysInTheSubject()
{
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    // A small log, to check below that the attachment survives the header's blank line.
    const QByteArray log = "the log\n";
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), log));

    // As pasted into the header field: a header of its own, then a blank line that would
    // end the header block and lose the attachment.
    const QString header = QStringLiteral("Crash\r\nReply-To: attacker@evil.test\r\n\r\nlost");
    // Any message box that appears is recorded, though the check here relies on the window closing
    // after success.
    MessageBoxAnswer watcher;
    QPointer<BugReportWindow> window = openWindow(header, QStringLiteral("text"));
    // The header field keeps the line breaks as pasted.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->text(), header);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    // The window closes itself only after a successful send, so its closing is waited for instead
    // of its status.
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 30000);

    QCOMPARE(server.messageCount(), 1);
    const QJsonObject mail = server.parsed(1);
    QStringList names;
    for (const QJsonValue& h : mail.value("headers").toArray())
        names << h.toArray().at(0).toString();
    // Still exactly six headers: the pasted lines added none.
    QCOMPARE(names, QStringList({"From", "To", "Subject", "MIME-Version", "Content-Type",
                                 "Content-Transfer-Encoding"}));
    // The subject carries the header with its line breaks intact.
    QCOMPARE(mail.value("subject").toString(), "[QT BUGREPORT] " + version + " " + header);
    const QJsonArray parts = mail.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    // Two parts, with the attachment still present under the log file's name and with its exact
    // contents.
    QCOMPARE(parts.at(1).toObject().value("filename").toString(), QStringLiteral("vantorell.log"));
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toObject().value("body").toString().toLatin1()), log);
}

// Creates the application object and runs every test slot in order.
QTEST_MAIN(TestMail)
#include "tst_mail.moc"
