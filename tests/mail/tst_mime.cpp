// The MIME message composer: headers, parts, encodings and the bug-report mail.

#include "mail/MailTest.h"

class TestMime : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { prepareMailTest(m_certs); }
    void cleanupTestCase() { WorkerThread::joinAll(); }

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

private:
    QTemporaryDir m_certs;
};

// ---------------------------------------------------------------- composing

void TestMime::addressHeaders_data()
{
    // Each entry is split at the first '|': the text before it becomes the display name and the
    // text after it the address, so "|a@x" gives an address with an empty name.
    QTest::addColumn<QStringList>("to"); // "name|address"
    QTest::addColumn<QStringList>("cc");
    QTest::addColumn<QStringList>("bcc");
    // Only the lines between From and Subject are listed here; the test adds the fixed From line
    // before them and the Subject, MIME-Version and Content-Type start after them.
    QTest::addColumn<QString>("expected"); // the lines between From and Subject

    QTest::newRow("one named") << QStringList{"Vantorell|a@x"} << QStringList() << QStringList()
                               << "To: Vantorell <a@x>\r\n";
    QTest::newRow("empty name") << QStringList{"|a@x"} << QStringList() << QStringList() << "To: <a@x>\r\n";
    QTest::newRow("two, joined by a comma")
        << QStringList{"A|a@x", "|b@x"} << QStringList() << QStringList() << "To: A <a@x>, <b@x>\r\n";
    // With no To recipient the header is still written, bare, as "To:" with nothing after the
    // colon.
    QTest::newRow("none") << QStringList() << QStringList() << QStringList() << "To:\r\n";
    // Bcc recipients get no header line at all; beyond the prefix compare, the test checks that no
    // Bcc address appears anywhere in the composed text.
    QTest::newRow("cc, bcc hidden") << QStringList{"A|a@x"} << QStringList{"C|c@x", "|d@x"}
                                    << QStringList{"B|b@x"} << "To: A <a@x>\r\nCc: C <c@x>, <d@x>\r\n";
}

void TestMime::addressHeaders()
{
    QFETCH(QStringList, to);
    QFETCH(QStringList, cc);
    QFETCH(QStringList, bcc);
    QFETCH(QString, expected);

    // The test expects this message to compose with a multipart/related Content-Type, as the
    // expected head below shows.
    MimeMessage message(true);
    EmailAddress sender(QStringLiteral("s@x"), QStringLiteral("Sender"));
    message.setSender(&sender);
    // addRecipient is given raw pointers, so the vector owns each address and keeps it alive until
    // toString has run at the end of the test.
    std::vector<std::unique_ptr<EmailAddress>> addresses;
    const auto add = [&](const QStringList& list, MimeMessage::RecipientType type) {
        for (const QString& entry : list) {
            // EmailAddress takes the address first and the name second, as in the sender above.
            addresses.emplace_back(new EmailAddress(entry.section('|', 1), entry.section('|', 0, 0)));
            message.addRecipient(addresses.back().get(), type);
        }
    };
    add(to, MimeMessage::To);
    add(cc, MimeMessage::Cc);
    add(bcc, MimeMessage::Bcc);
    message.setSubject(QStringLiteral("Hi"));

    const QString text = message.toString();
    const QString head =
        QStringLiteral("From: Sender <s@x>\r\n") + expected +
        QStringLiteral("Subject: Hi\r\nMIME-Version: 1.0\r\nContent-Type: multipart/related; ");
    // Only the prefix up to "multipart/related; " is compared, because the boundary that follows
    // is not fixed.
    QCOMPARE(text.left(head.size()), head);
    for (const QString& entry : bcc)
        QVERIFY(!text.contains(entry.section('|', 1)));
}

void TestMime::headerEncoding_data()
{
    QTest::addColumn<MimePart::Encoding>("encoding");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("fromLine");
    QTest::addColumn<QString>("subjectLine");

    // The value holds non-ASCII letters plus ": a b", so each encoding has to handle a colon and
    // blanks as well.
    const QString cyr = QStringLiteral("\u041e\u0442\u0447\u0451\u0442: a b");
    // With 8bit the name and subject go into the headers unchanged.
    QTest::newRow("8bit unchanged") << MimePart::Encoding8Bit << cyr << cyr << "From: " + cyr + " <s@x>"
                                    << "Subject: " + cyr;
    // With base64 the whole UTF-8 value becomes a single encoded word; the address in angle
    // brackets stays outside it.
    QTest::newRow("base64") << MimePart::EncodingBase64 << cyr << cyr
                            << "From: =?utf-8?B?" + QString::fromLatin1(cyr.toUtf8().toBase64()) + "?= <s@x>"
                            << "Subject: =?utf-8?B?" + QString::fromLatin1(cyr.toUtf8().toBase64()) + "?=";
    QTest::newRow("q form") << MimePart::EncodingQuotedPrintable << "Bug: r\u00e9port"
                            << "a b:c"
                            << "From: =?utf-8?Q?Bug=3A_r=C3=A9port?= <s@x>"
                            << "Subject: =?utf-8?Q?a_b=3Ac?=";
    // An empty name drops to "From: <s@x>" in every encoding, but an empty subject under base64
    // still yields an empty encoded word.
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

void TestMime::headerEncoding()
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
    // No recipient is added, so after splitting on CRLF the lines at 0, 1 and 2 are From, the bare
    // To and Subject.
    const QStringList lines = message.toString().split(QStringLiteral("\r\n"));
    QCOMPARE(lines.at(0), fromLine);
    QCOMPARE(lines.at(1), QStringLiteral("To:"));
    QCOMPARE(lines.at(2), subjectLine);
}

void TestMime::textPart()
{
    // A text part defaults to text/plain in UTF-8 with 8bit transfer encoding, and its body is
    // followed by one CRLF.
    MimeText text(QStringLiteral("abc"));
    QCOMPARE(
        text.toString(),
        QStringLiteral(
            "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nabc\r\n"));
}

void TestMime::filePart_data()
{
    // A size of -1 means no file is written, so the part points at a path that does not exist.
    QTest::addColumn<int>("size"); // -1: no file
    QTest::addColumn<QList<int>>("lineLengths");

    // A missing file and an empty file both give an empty body, which splits into one empty line
    // of length 0.
    QTest::newRow("missing") << -1 << QList<int>{0};
    QTest::newRow("empty") << 0 << QList<int>{0};
    QTest::newRow("3 bytes") << 3 << QList<int>{4};
    // Base64 lines hold 76 characters, which is 57 input bytes; 58 bytes spill one byte into a
    // second, padded line of 4.
    QTest::newRow("57 bytes") << 57 << QList<int>{76};
    QTest::newRow("58 bytes") << 58 << QList<int>{76, 4};
    // 200 bytes need 67 groups of 3, so 268 characters: three full lines of 76 and a last line of
    // 40.
    QTest::newRow("200 bytes") << 200 << QList<int>{76, 76, 76, 40};
}

void TestMime::filePart()
{
    QFETCH(int, size);
    QFETCH(QList<int>, lineLengths);

    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("data.bin"));
    QByteArray content;
    // Multiplying by 37 spreads the bytes over the whole 0 to 255 range, including bytes above
    // 0x7F.
    for (int i = 0; i < size; ++i)
        content.append(static_cast<char>((i * 37) & 0xFF));
    if (size >= 0)
        QVERIFY(TestFiles::write(name, content));

    MimeFile part(new QFile(name));
    const QString text = part.toString();
    // The name parameter carries only the file name, not the directory from the temporary path.
    const QString head = QStringLiteral("Content-Type: application/octet-stream; name=\"data.bin\"\r\n"
                                        "Content-Transfer-Encoding: base64\r\n\r\n");
    QCOMPARE(text.left(head.size()), head);
    QVERIFY(text.endsWith(QLatin1String("\r\n")));
    // The body is taken between the head and the final CRLF, so splitting it yields only the
    // base64 lines.
    const QString body = text.mid(head.size(), text.size() - head.size() - 2);
    QList<int> lengths;
    for (const QString& line : body.split(QStringLiteral("\r\n")))
        lengths << line.size();
    QCOMPARE(lengths, lineLengths);
    // For the missing file the decoded body must equal the empty content.
    QCOMPARE(QByteArray::fromBase64(body.toLatin1()), content);
}

void TestMime::quotedPrintableEncode_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QString>("expected");

    // '=' is always escaped as =3D, since it introduces escapes.
    QTest::newRow("equals") << QByteArray("a=b") << "a=3Db";
    QTest::newRow("tab") << QByteArray("\t") << "=09";
    // Unlike text line breaks, CR and LF given as bytes are escaped, so encoded data carries no
    // line break of its own.
    QTest::newRow("line feed and CR") << QByteArray("\r\n") << "=0D=0A";
    QTest::newRow("0xE9") << QByteArray("\xE9") << "=E9";
    QTest::newRow("blank stays") << QByteArray("a b") << "a b";
    // The boundaries of the kept range: 0x1F and 0x7F are escaped while space, '<', '>' and '~'
    // pass as they are.
    QTest::newRow("edges") << QByteArray("\x1F\x20\x3C\x3E\x7E\x7F\xFF") << "=1F <>~=7F=FF";
}

void TestMime::quotedPrintableEncode()
{
    QFETCH(QByteArray, input);
    QFETCH(QString, expected);
    QCOMPARE(QuotedPrintable::encode(input), expected);
}

void TestMime::quotedPrintableFolding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString a100(100, QLatin1Char('a'));
    // A long line is cut after 75 characters with a soft break "=\r\n", so the '=' makes the 76th
    // character.
    QTest::newRow("100 characters") << a100 << a100.left(75) + "=\r\n" + a100.mid(75);
    const QString escapeAt73 = QString(73, QLatin1Char('b')) + "=3Dxyz";
    // After 73 characters the three-character escape plus the soft '=' would reach 77, so the
    // break goes before the escape and keeps it whole.
    QTest::newRow("escape kept whole") << escapeAt73 << QString(73, QLatin1Char('b')) + "=\r\n=3Dxyz";
    const QString escapeAt72 = QString(72, QLatin1Char('b')) + "=3Dxyz";
    // After 72 characters the escape ends at 75 and the soft '=' lands at 76, so it fits and the
    // break follows it.
    QTest::newRow("escape fits") << escapeAt72 << QString(72, QLatin1Char('b')) + "=3D=\r\nxyz";
    const QString lines = QString(70, QLatin1Char('c')) + "\n" + QString(70, QLatin1Char('d'));
    // A line feed starts a new count, so two 70-character lines need no fold and the bare line
    // feed is kept.
    QTest::newRow("line feed resets") << lines << lines;
}

void TestMime::quotedPrintableFolding()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString folded = MimeContentFormatter(76).format(text, true);
    QCOMPARE(folded, expected);
    // Every line of the result, split on CRLF or a bare LF, must stay within 76 characters.
    for (const QString& line : folded.split(QRegularExpression(QStringLiteral("\r?\n"))))
        QVERIFY(line.size() <= 76);
}

void TestMime::quotedPrintableDecode_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("escapes") << "a=3Db=E9" << QByteArray("a=b\xE9");
    // A character that is not an escape is turned into its UTF-8 bytes, two bytes here.
    QTest::newRow("utf-8 characters") << QStringLiteral("\u00e9") << QByteArray("\xC3\xA9");
    // Encoding and then decoding must give back the bytes, CR, LF, '=' and tab included.
    QTest::newRow("round trip") << QuotedPrintable::encode(QByteArray("x\r\n=\t\xFF"))
                                << QByteArray("x\r\n=\t\xFF");
    // "=G1" is not a hex escape and the trailing '=' has nothing after it, so both are kept
    // literally.
    QTest::newRow("not an escape") << "a=G1=" << QByteArray("a=G1=");
}

void TestMime::quotedPrintableDecode()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, expected);
    QCOMPARE(QuotedPrintable::decode(input), expected);
}

void TestMime::multipartWithoutParts()
{
    // qsrand and qrand are deprecated, so their warnings are silenced only around these calls.
    QT_WARNING_PUSH
    QT_WARNING_DISABLE_DEPRECATED
    qsrand(42);
    // The multipart boundary comes from one random byte: seeding with 42, taking that byte and
    // seeding again makes the constructor below draw the same value.
    const char byte = static_cast<char>(qrand() & 0xFF);
    qsrand(42);
    QT_WARNING_POP
    const QString boundary =
        QString::fromLatin1(QCryptographicHash::hash(QByteArray(1, byte), QCryptographicHash::Md5).toHex());

    MimeMultiPart multipart(MimeMultiPart::Mixed);
    // With no parts the body holds only the closing delimiter, followed by an empty line.
    QCOMPARE(multipart.toString(), "Content-Type: multipart/mixed; boundary=" + boundary +
                                       "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n--" + boundary +
                                       "--\r\n\r\n");
}

void TestMime::composedOnce()
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("a.log"));
    // The file holds "one" when the message is composed for the first time.
    QVERIFY(TestFiles::write(name, "one"));
    MimeMessage message(true);
    EmailAddress sender(QStringLiteral("s@x"), QString());
    message.setSender(&sender);
    MimeAttachment attachment(new QFile(name));
    message.addPart(&attachment);

    const QString first = message.toString();
    QVERIFY(TestFiles::write(name, "two"));
    // The file now holds "two", yet a second toString returns the first text unchanged.
    QCOMPARE(message.toString(), first); // composed once

    // A multipart re-composes its parts each time: the attachment stays one attachment.
    auto* multipart = static_cast<MimeMultiPart*>(message.getContent());
    multipart->prepare();
    // Preparing twice must not add the attachment twice; the header is counted in the spelling
    // "Content-disposition" that the composer uses.
    multipart->prepare();
    const QString again = multipart->toString();
    QCOMPARE(again.count(QStringLiteral("Content-disposition: attachment\r\n")), 1);
    // The new file content shows up, so each prepare reads the file again.
    QVERIFY(again.contains(QString::fromLatin1(QByteArray("two").toBase64())));
}

void TestMime::addPartOnlyToPlainMultipart()
{
    // A class derived from MimeMultiPart without adding anything: addPart must still leave its
    // list alone.
    class DerivedMultiPart : public MimeMultiPart
    {
    };
    MimeText text(QStringLiteral("t"));

    MimeMessage derived(false);
    DerivedMultiPart content;
    derived.setContent(&content);
    derived.addPart(&text);
    // addPart only adds to a content that is exactly a MimeMultiPart, so the derived one stays
    // empty.
    QVERIFY(content.getParts().isEmpty());

    MimeMessage single(false);
    single.setContent(&text);
    single.addPart(&text);
    // With a single part as content, getParts lists that part once and addPart adds no duplicate.
    QCOMPARE(single.getParts(), QList<MimePart*>{&text});

    MimeMessage own(true);
    own.addPart(&text);
    // A message built with true takes the part into its own multipart.
    QCOMPARE(own.getParts(), QList<MimePart*>{&text});
}

void TestMime::bugReportMessage_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("logExists");
    QTest::addColumn<QByteArray>("log");

    QByteArray binary;
    // 300 bytes counting down from 255 and wrapping: 255 to 0, then 255 to 212.
    for (int i = 0; i < 300; ++i)
        binary.append(static_cast<char>(255 - i % 256));
    QTest::newRow("plain") << "Crash on login"
                           << "It crashed.\nTwice." << true << QByteArray("09:05:03.007\tentry\n");
    QTest::newRow("empty header") << ""
                                  << "x" << true << QByteArray("a");
    QTest::newRow("missing log") << "h"
                                 << "three" << false << QByteArray();
    // The log file exists but is empty, and the description is only blanks.
    QTest::newRow("empty log") << "h"
                               << "   " << true << QByteArray();
    // The description has a line holding a lone '.', and the log holds bytes that are not text.
    QTest::newRow("binary log, utf-8 text")
        << QStringLiteral("\u0417\u0430\u0433")
        << QStringLiteral("first\n.\n\u0441\u0442\u0440\u043e\u043a\u0430") << true << binary;
}

void TestMime::bugReportMessage()
{
    QFETCH(QString, header);
    QFETCH(QString, description);
    QFETCH(bool, logExists);
    QFETCH(QByteArray, log);

    QTemporaryDir dir;
    const QString logName = dir.filePath(QStringLiteral("vantorell.log"));
    // Without the file, the attachment points at a path that does not exist.
    if (logExists)
        QVERIFY(TestFiles::write(logName, log));

    // Built the way the window builds it.
    MimeMessage message(true);
    EmailAddress sender(account, QStringLiteral("Qt Desktop Bug report"));
    message.setSender(&sender);
    EmailAddress to(recipient, QStringLiteral("Vantorell"));
    message.addRecipient(&to, MimeMessage::To);
    // With an empty header the subject still ends in the blank after the version.
    message.setSubject("[QT BUGREPORT] " + version + " " + header);
    MimeText text(description);
    message.addPart(&text);
    MimeAttachment attachment(new QFile(logName));
    // The content type is set to text/plain in place of the application/octet-stream that a file
    // part gets otherwise.
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    const QString composed = message.toString();
    // The boundary is random, so it is read from the message, checked against the allowed values
    // and then used to build the expected text.
    const QString boundary = boundaryOf(composed);
    QVERIFY(possibleBoundaries().contains(boundary));
    QCOMPARE(composed, expectedReport(header, description, log, boundary));
}

// QTEST_MAIN supplies main; the moc include is needed because a Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestMime)
#include "tst_mime.moc"
