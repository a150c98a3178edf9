// The SMTP client against a scripted peer on loopback and against the real server.

#include "mail/MailTest.h"

// Qt Test fixture for the SMTP client: the first group runs it over plain TCP against
// ScriptedServer, whose list of replies is answered turn by turn, and the second against
// SmtpTest::Server using the certificates in m_certs.
class TestSmtp : public QObject
{
    Q_OBJECT
private slots:
    // Runs once before the first test, handing the certificate directory to prepareMailTest.
    void initTestCase() { prepareMailTest(m_certs); }
    // Runs once after the last test, so WorkerThread::joinAll comes after every test.
    void cleanupTestCase() { WorkerThread::joinAll(); }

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

private:
    std::unique_ptr<SmtpClient> scriptedClient(const SmtpTest::ScriptedServer& server);

    // Its path is given to each SmtpTest::Server as the certificate directory; QTemporaryDir
    // removes it when the fixture is destroyed.
    QTemporaryDir m_certs;
};

// ---------------------------------------------------------------- scripted peer

namespace {
// Once the server has seen the connection end, everything the client wrote on it has
// arrived and nothing more can: the point after which an absence on the wire is read.
bool serverSawTheEnd(SmtpClient& client, const SmtpTest::ScriptedServer& server)
{
    // No socket means nothing was written, and only the wait below remains.
    if (QTcpSocket* socket = client.getSocket())
        socket->disconnectFromHost(); // what is still buffered goes out first
    // qWaitFor keeps the event loop running for up to 10 s and returns false if the server never
    // saw the close, so callers wrap this in QVERIFY.
    return QTest::qWaitFor([&server] { return server.closed(); }, 10000);
}
} // namespace

std::unique_ptr<SmtpClient> TestSmtp::scriptedClient(const SmtpTest::ScriptedServer& server)
{
    // The scripted peer speaks no TLS, so the client connects to loopback over plain TCP.
    auto client =
        std::make_unique<SmtpClient>(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::PlainTcp);
    // A 3 s reply wait, below the 5000 ms default, makes a script that stops answering fail
    // quickly.
    client->setResponseTimeout(3000);
    return client;
}

void TestSmtp::replyReader_data()
{
    // Each list entry is one turn of the script: the first is the greeting, each later one answers
    // the next command; a '|' splits a reply into pieces sent apart.
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<QByteArray>("ehloReply");
    QTest::addColumn<bool>("connected");
    QTest::addColumn<QString>("lastReply");
    QTest::addColumn<int>("lastCode");
    // The smtpError signals in the order they are emitted.
    QTest::addColumn<Errors>("errors");

    using E = SmtpClient;
    // The client reads until a line with a blank after the code; only that last line stays as the
    // response text.
    QTest::newRow("multi-line greeting") << QByteArray("220-one\r\n220-two\r\n220 three\r\n")
                                         << QByteArray("250 ok\r\n") << true << "250 ok\r\n"
                                         << 250 << Errors();
    // A '|' splits the greeting even inside a code, and the client must join the pieces before it
    // reads the reply.
    QTest::newRow("greeting in pieces") << QByteArray("220-one\r\n22|0-two\r\n|220 three\r\n")
                                        << QByteArray("250 ok\r\n") << true << "250 ok\r\n"
                                        << 250 << Errors();
    QTest::newRow("multi-line EHLO") << QByteArray("220 hi\r\n")
                                     << QByteArray(
                                            "250-localhost\r\n250-AUTH PLAIN LOGIN\r\n|250 8BITMIME\r\n")
                                     << true << "250 8BITMIME\r\n"
                                     << 250 << Errors();
    // A code with no text after it counts as a full reply.
    QTest::newRow("bare codes") << QByteArray("220\r\n") << QByteArray("250\r\n") << true << "250\r\n"
                                << 250 << Errors();
    // A 5xx greeting emits CommandRejected and then ServerFailure for the failed connect; a 4xx
    // emits ServerFailure twice.
    QTest::newRow("greeting 554") << QByteArray("554 go away\r\n") << QByteArray() << false
                                  << "554 go away\r\n"
                                  << 554 << Errors{E::CommandRejected, E::ServerFailure};
    QTest::newRow("greeting 421") << QByteArray("421 busy\r\n") << QByteArray() << false << "421 busy\r\n"
                                  << 421 << Errors{E::ServerFailure, E::ServerFailure};
    // A greeting with any code but 220 fails the connect with one ServerFailure, and the code of a
    // reply that is not a number reads as 0.
    QTest::newRow("greeting 250") << QByteArray("250 odd\r\n") << QByteArray() << false << "250 odd\r\n"
                                  << 250 << Errors{E::ServerFailure};
    QTest::newRow("greeting not a number") << QByteArray("hello\r\n") << QByteArray() << false << "hello\r\n"
                                           << 0 << Errors{E::ServerFailure};
    // A 5xx on a continuation line emits CommandRejected, but the final 250 line sets the code, so
    // the connect still succeeds.
    QTest::newRow("5xx within a multi-line reply")
        << QByteArray("220 hi\r\n") << QByteArray("550-no\r\n250 yes\r\n") << true << "250 yes\r\n"
        << 250 << Errors{E::CommandRejected};
    QTest::newRow("EHLO 502") << QByteArray("220 hi\r\n") << QByteArray("502 no\r\n") << false << "502 no\r\n"
                              << 502 << Errors{E::CommandRejected, E::ServerFailure};
    QTest::newRow("EHLO 451") << QByteArray("220 hi\r\n") << QByteArray("451 later\r\n") << false
                              << "451 later\r\n"
                              << 451 << Errors{E::ServerFailure, E::ServerFailure};
    // An empty reply means nothing is sent: the wait ends in ReplyTimeout with an empty text and
    // code 0.
    QTest::newRow("silence") << QByteArray() << QByteArray() << false << "" << 0 << Errors{E::ReplyTimeout};
    // "<close>" ends the connection after the first line, so the partial reply stays as the text
    // with its code 220.
    QTest::newRow("closed within the greeting")
        << QByteArray("220-one\r\n|<close>") << QByteArray() << false << "220-one\r\n"
        << 220 << Errors{E::ReplyTimeout};
}

void TestSmtp::replyReader()
{
    QFETCH(QByteArray, greeting);
    QFETCH(QByteArray, ehloReply);
    QFETCH(bool, connected);
    QFETCH(QString, lastReply);
    QFETCH(int, lastCode);
    QFETCH(Errors, errors);

    SmtpTest::ScriptedServer server({greeting, ehloReply});
    auto client = scriptedClient(server);
    // The spy is made before connecting so it records every error of the connect.
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QCOMPARE(client->connectToHost(), connected);
    QCOMPARE(errorsOf(spy), errors);
    QCOMPARE(client->getResponseText(), lastReply);
    QCOMPARE(client->getResponseCode(), lastCode);
    // EHLO goes out once, and only after the whole greeting.
    const bool greeted = greeting.startsWith("220") && !greeting.contains("<close>");
    QCOMPARE(server.received(), greeted ? QByteArray("EHLO localhost\r\n") : QByteArray());
}

void TestSmtp::unreachableServer()
{
    // Nothing listens on the free port, so the connect fails.
    SmtpClient client(QStringLiteral("127.0.0.1"), freeLoopbackPort(), SmtpClient::ImplicitTls);
    // Both time-outs default to 5000 ms.
    QCOMPARE(client.getConnectionTimeout(), 5000);
    QCOMPARE(client.getResponseTimeout(), 5000);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QElapsedTimer timer;
    timer.start();

    QByteArray debug;
    {
        // While capture lives, debug output is recorded rather than printed, so the wire dialogue
        // can be checked below.
        DebugCapture capture(DebugCapture::Quiet);
        QVERIFY(!client.connectToHost());
        QCOMPARE(errorsOf(spy), Errors{SmtpClient::ConnectTimeout});
        // login() with no arguments uses the user and password stored on the client.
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
    QVERIFY2(!debug.contains("AUTH") && !debug.contains("MAIL FROM") && !debug.contains("QUIT"),
             debug.constData());
    // The whole run must finish below the 5000 ms time-out, so the failed connect is reported
    // without waiting that time out.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
}

void TestSmtp::silentServerIsBounded()
{
    // The single empty entry means the server sends no greeting at all.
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
    QVERIFY(serverSawTheEnd(*client, server));
    // Without a greeting the client never sends EHLO, so the server receives nothing.
    QCOMPARE(server.received(), QByteArray());
}

void TestSmtp::loginOnTheWire_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<bool>("result");
    QTest::addColumn<Errors>("errors");

    // PLAIN sends NUL, the user, NUL and the password as one base64 string on the AUTH line.
    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    const QByteArray plainLine = "AUTH PLAIN " + plain.toBase64() + "\r\n";
    // LOGIN sends AUTH LOGIN, then the user and the password in base64, each on its own line after
    // a 334 reply.
    const QByteArray loginLines =
        "AUTH LOGIN\r\n" + account.toUtf8().toBase64() + "\r\n" + password.toUtf8().toBase64() + "\r\n";
    const QByteArray hello = "EHLO localhost\r\n";
    // The greeting and the EHLO reply are used up by connectToHost, before login runs.
    const QList<QByteArray> greet{"220 hi\r\n", "250 ok\r\n"};

    QTest::newRow("plain") << int(SmtpClient::AuthPlain) << greet + QList<QByteArray>{"235 ok\r\n"}
                           << hello + plainLine << true << Errors();
    // A 535 emits CommandRejected, a missing reply emits ReplyTimeout, and in both cases
    // AuthFailed follows.
    QTest::newRow("plain refused") << int(SmtpClient::AuthPlain) << greet + QList<QByteArray>{"535 no\r\n"}
                                   << hello + plainLine << false
                                   << Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed};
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
    // A 504 to AUTH LOGIN ends the login before the user is sent.
    QTest::newRow("login not offered")
        << int(SmtpClient::AuthLogin) << greet + QList<QByteArray>{"504 no\r\n"} << hello + "AUTH LOGIN\r\n"
        << false << Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed};
    // With the value 7 as the method, login returns true and sends nothing after EHLO.
    QTest::newRow("other method") << 7 << greet << hello << true << Errors();
}

void TestSmtp::loginOnTheWire()
{
    QFETCH(int, method);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);
    QFETCH(bool, result);
    QFETCH(Errors, errors);

    SmtpTest::ScriptedServer server(replies);
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());
    // The spy is made after the connect so it sees only the errors of login.
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QCOMPARE(client->login(account, password, static_cast<SmtpClient::AuthMethod>(method)), result);
    QCOMPARE(errorsOf(spy), errors);
    // QTRY_COMPARE keeps polling, because the server may still be reading the last line.
    QTRY_COMPARE(server.received(), wire);
}

void TestSmtp::failedUpgradeSendsNothingInClear_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<Errors>("errors"); // of connectToHost

    // The peer speaks no TLS: after "220" it ignores the handshake.
    QTest::newRow("handshake fails") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "220 go ahead\r\n"}
                                     << Errors();
    // A 454 reply to STARTTLS is a 4xx, so ServerFailure is emitted twice.
    QTest::newRow("STARTTLS refused") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "454 not now\r\n"}
                                      << Errors{SmtpClient::ServerFailure, SmtpClient::ServerFailure};
    QTest::newRow("EHLO refused") << QList<QByteArray>{"220 hi\r\n", "502 no\r\n"}
                                  << Errors{SmtpClient::CommandRejected, SmtpClient::ServerFailure};
}

void TestSmtp::failedUpgradeSendsNothingInClear()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(Errors, errors);

    // Answers to AUTH and MAIL FROM are queued, so any command sent in clear would get a reply and
    // show up in received.
    SmtpTest::ScriptedServer server(replies + QList<QByteArray>{"235 ok\r\n", "250 ok\r\n"});
    SmtpClient client(QStringLiteral("127.0.0.1"), server.port(), SmtpClient::StartTls);
    // A 1000 ms connection time-out bounds the wait for the handshake that never happens.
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
    // The EHLO must have arrived before the end is checked, so a failure is not hidden by a slow
    // server.
    QTRY_VERIFY(server.received().startsWith("EHLO localhost\r\n"));
    QVERIFY(serverSawTheEnd(client, server));
    const QByteArray received = server.received();
    QVERIFY2(!received.contains("AUTH") && !received.contains("MAIL FROM"), received.constData());
}

void TestSmtp::transparency_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("data"); // between the 354 reply and the end of data

    // A line that starts with '.' gets a second '.', and the data ends with CRLF, '.', CRLF.
    QTest::newRow("a single period") << "a\r\n.\r\nb" << QByteArray("a\r\n..\r\nb\r\n.\r\n");
    // A CRLF is appended after the text even when it already ends in a line break, hence the empty
    // line before the final '.'.
    QTest::newRow("period then text") << "a\r\n.abc\r\n" << QByteArray("a\r\n..abc\r\n\r\n.\r\n");
    QTest::newRow("period at the start") << ".start" << QByteArray("..start\r\n.\r\n");
    QTest::newRow("period inside a line") << "a.b ." << QByteArray("a.b .\r\n.\r\n");
    QTest::newRow("bare line feeds") << "x\n.\ny\n" << QByteArray("x\r\n..\r\ny\r\n\r\n.\r\n");
    // Each bare CR or LF becomes CRLF: "x\r.\r" turns into x, CRLF, "..", CRLF, then the added
    // CRLF and ".\r\n".
    QTest::newRow("bare carriage return") << "x\r.\r" << QByteArray("x\r\n..\r\n\r\n.\r\n");
    // Non-ASCII text goes out as its raw UTF-8 bytes.
    QTest::newRow("utf-8") << QStringLiteral("\u00e9") << QByteArray("\xC3\xA9\r\n.\r\n");
}

void TestSmtp::transparency()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, data);

    // Greeting, EHLO, MAIL FROM and four RCPT TO each get 250, then 354 answers DATA and the last
    // 250 the message.
    SmtpTest::ScriptedServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n",
                                     "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());

    RawMessage message(text);
    EmailAddress sender(QStringLiteral("s@x"), QStringLiteral("S"));
    EmailAddress a(QStringLiteral("a@x"), QString()), b(QStringLiteral("b@x"), QString());
    EmailAddress c(QStringLiteral("c@x"), QString()), d(QStringLiteral("d@x"), QString());
    message.setSender(&sender);
    // Recipients are added in reverse order, yet RCPT TO goes to To first, then Cc, then Bcc.
    message.addRecipient(&d, MimeMessage::Bcc);
    message.addRecipient(&c, MimeMessage::Cc);
    message.addRecipient(&a, MimeMessage::To);
    message.addRecipient(&b, MimeMessage::To);
    QVERIFY(client->sendMail(message));
    QCOMPARE(server.received(), "EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nRCPT TO:<b@x>\r\n"
                                "RCPT TO:<c@x>\r\nRCPT TO:<d@x>\r\nDATA\r\n" +
                                    data);
}

void TestSmtp::sendMailStopsAtRejection_data()
{
    QTest::addColumn<QList<QByteArray>>("replies"); // after EHLO
    QTest::addColumn<QByteArray>("wire");           // after EHLO

    // Each row ends at its rejection: the wire holds nothing after the rejected command.
    QTest::newRow("sender rejected") << QList<QByteArray>{"550 no\r\n"} << QByteArray("MAIL FROM:<s@x>\r\n");
    QTest::newRow("recipient rejected") << QList<QByteArray>{"250 ok\r\n", "550 no\r\n"}
                                        << QByteArray("MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\n");
    QTest::newRow("data refused") << QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "554 no\r\n"}
                                  << QByteArray("MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\n");
    // Here the whole body and its end marker are sent before the 452 arrives.
    QTest::newRow("message refused") << QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "354 go\r\n",
                                                          "452 full\r\n"}
                                     << QByteArray(
                                            "MAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\nbody\r\n.\r\n");
}

void TestSmtp::sendMailStopsAtRejection()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);

    // The greeting and the EHLO reply come first, so each row lists only what follows.
    SmtpTest::ScriptedServer server(QList<QByteArray>{"220 hi\r\n", "250 ok\r\n"} + replies);
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());
    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(QStringLiteral("s@x"), QString()), a(QStringLiteral("a@x"), QString());
    message.setSender(&sender);
    message.addRecipient(&a);
    QVERIFY(!client->sendMail(message));
    // Nothing follows the rejection.
    QTRY_COMPARE(server.received(), "EHLO localhost\r\n" + wire);
}

void TestSmtp::replyBounds_data()
{
    QTest::addColumn<QByteArray>("greeting");
    QTest::addColumn<int>("timeout"); // ms; a size bound must hit before it, however slow the machine
    QTest::addColumn<Errors>("errors");

    // One byte every 100 ms: each wait sees data, the reply as a whole takes 2.6 s.
    QByteArray drip;
    for (const char c : QByteArray("220-dripping\r\n220 slowly\r\n"))
        drip += QByteArray(1, c) + '|';
    // Each byte comes within 100 ms of a 700 ms wait, so ReplyTimeout shows the limit covers the
    // reply as a whole.
    QTest::newRow("dripping greeting") << drip << 700 << Errors{SmtpClient::ReplyTimeout};
    QByteArray endless;
    // 2000 continuation lines of 37 bytes each, 74000 bytes, before the final line.
    for (int i = 0; i < 2000; ++i)
        endless += "220-0123456789012345678901234567890\r\n";
    QTest::newRow("continuation lines without end") << endless + "220 ok\r\n"
                                                    << 30000 << Errors{SmtpClient::ServerFailure};
    QTest::newRow("one line beyond the bound") << "220 " + QByteArray(100000, 'x') + "\r\n"
                                               << 30000 << Errors{SmtpClient::ServerFailure};
    // The long line comes in two pieces of 3000 bytes, so the size has to be counted across
    // pieces.
    QTest::newRow("long line in two pieces")
        << "220 " + QByteArray(3000, 'x') + "|" + QByteArray(3000, 'x') + "\r\n"
        << 30000 << Errors{SmtpClient::ServerFailure};
}

void TestSmtp::replyBounds()
{
    QFETCH(QByteArray, greeting);
    QFETCH(int, timeout);
    QFETCH(Errors, errors);

    SmtpTest::ScriptedServer server({greeting, "250 ok\r\n", "235 ok\r\n"});
    auto client = scriptedClient(server);
    client->setResponseTimeout(timeout);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QVERIFY(!client->connectToHost());
    QCOMPARE(errorsOf(spy), errors);
    // Even a reply that was too large leaves a response text no longer than maxReplyLineBytes.
    QVERIFY(client->getResponseText().size() <= SmtpClient::maxReplyLineBytes);
    QVERIFY(!client->login(account, password, SmtpClient::AuthPlain));
    QVERIFY(serverSawTheEnd(*client, server));
    QCOMPARE(server.received(), QByteArray()); // neither EHLO nor AUTH
}

void TestSmtp::failedStepEndsTheExchange_data()
{
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QByteArray>("wire"); // everything the server gets

    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    const QByteArray auth = "AUTH PLAIN " + plain.toBase64() + "\r\n";
    // After a refused or busy greeting, login and sendMail send nothing, though the script would
    // answer them.
    QTest::newRow("greeting refused")
        << QList<QByteArray>{"554 go away\r\n", "235 ok\r\n", "250 ok\r\n"} << QByteArray();
    QTest::newRow("greeting busy") << QList<QByteArray>{"421 busy\r\n", "235 ok\r\n", "250 ok\r\n"}
                                   << QByteArray();
    // The greeting comes after the wait: it must not be read as the answer to AUTH.
    QTest::newRow("greeting too late")
        << QList<QByteArray>{"|||||||||||220 hi\r\n", "235 ok\r\n", "250 ok\r\n"} << QByteArray();
    QTest::newRow("EHLO refused") << QList<QByteArray>{"220 hi\r\n", "502 no\r\n", "235 ok\r\n", "250 ok\r\n"}
                                  << QByteArray("EHLO localhost\r\n");
    QTest::newRow("AUTH refused") << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "535 no\r\n", "250 ok\r\n"}
                                  << "EHLO localhost\r\n" + auth;
}

void TestSmtp::failedStepEndsTheExchange()
{
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QByteArray, wire);

    SmtpTest::ScriptedServer server(replies);
    auto client = scriptedClient(server);
    client->setResponseTimeout(700);
    const bool connected = client->connectToHost();
    // login runs only after a connect that succeeded; otherwise it is still called and must fail.
    const bool loggedIn = connected && client->login(account, password, SmtpClient::AuthPlain);
    if (!connected)
        QVERIFY(!client->login(account, password, SmtpClient::AuthPlain));
    QVERIFY(!loggedIn);
    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client->sendMail(message));
    // quit after a failed step sends nothing: no row expects QUIT on the wire.
    client->quit();
    QVERIFY(serverSawTheEnd(*client, server));
    QCOMPARE(server.received(), wire);
}

void TestSmtp::addressesWithLineBreaksAreRefused_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QString>("cc");
    QTest::addColumn<QString>("bcc");

    const QString a = QStringLiteral("a@x");
    // A line break or '>' in any address must stop the whole mail before a command is written.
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
    QTest::newRow("angle bracket") << "s@x"
                                   << "a@x> <evil@x"
                                   << ""
                                   << "";
}

void TestSmtp::addressesWithLineBreaksAreRefused()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, cc);
    QFETCH(QString, bcc);

    // The script answers one full send, which only the good mail below uses.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    QVERIFY(client->connectToHost());

    RawMessage message(QStringLiteral("body"));
    EmailAddress sender(from, QString()), toAddress(to, QString()), ccAddress(cc, QString()),
        bccAddress(bcc, QString());
    message.setSender(&sender);
    message.addRecipient(&toAddress);
    // Cc and Bcc are added only when the row sets them.
    if (!cc.isEmpty())
        message.addRecipient(&ccAddress, MimeMessage::Cc);
    if (!bcc.isEmpty())
        message.addRecipient(&bccAddress, MimeMessage::Bcc);
    QVERIFY(!client->sendMail(message));
    // The composed headers carry no line break of the addresses either.
    MimeMessage composed(true);
    composed.setSender(&sender);
    composed.addRecipient(&toAddress);
    composed.addRecipient(&ccAddress, MimeMessage::Cc);
    const QString head = composed.toString();
    // From, To, Cc and Subject give exactly four CRLF before MIME-Version; a line break kept from
    // an address would add more.
    QCOMPARE(head.left(head.indexOf(QStringLiteral("MIME-Version"))).count(QStringLiteral("\r\n")), 4);

    // Nothing of that mail went out, and the session still serves a good one.
    RawMessage good(QStringLiteral("body"));
    EmailAddress s(QStringLiteral("s@x"), QString()), r(QStringLiteral("r@x"), QString());
    good.setSender(&s);
    good.addRecipient(&r);
    // The refused mail left the session usable, so the good one goes through on the same
    // connection.
    QVERIFY(client->sendMail(good));
    QCOMPARE(server.received(),
             QByteArray("EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<r@x>\r\nDATA\r\nbody\r\n.\r\n"));
}

void TestSmtp::commandWithLineBreakIsRefused()
{
    SmtpTest::ScriptedServer server({"220 hi\r\n", "250 ok\r\n", "250 ok\r\n"});
    auto client = scriptedClient(server);
    // A line break in the EHLO name makes connectToHost fail before EHLO is sent.
    client->setName(QStringLiteral("localhost\r\nMAIL FROM:<evil@x>"));
    QVERIFY(!client->connectToHost());
    QVERIFY(serverSawTheEnd(*client, server));
    QCOMPARE(server.received(), QByteArray());
}

void TestSmtp::slowReaderGetsTheWholeMessage()
{
    // 4 MB at about 1.3 MB/s: several reply time-outs of writing before the reply can come.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "354 go\r\n", "250 queued\r\n"}, 64 * 1024);
    auto client = scriptedClient(server);
    client->setResponseTimeout(1000);
    QSignalSpy spy(client.get(), &SmtpClient::smtpError);
    QVERIFY(client->connectToHost());

    // 74 bytes plus CRLF give 76-byte lines, repeated until the text reaches 4 MiB.
    QByteArray line(74, 'L');
    QByteArray text;
    while (text.size() < 4 * 1024 * 1024)
        text += line + "\r\n";
    RawMessage message(QString::fromLatin1(text));
    EmailAddress sender(QStringLiteral("s@x"), QString()), to(QStringLiteral("a@x"), QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QElapsedTimer timer;
    timer.start();
    QVERIFY(client->sendMail(message));
    // More than 2 s confirms the writing outlasted the 1000 ms reply wait.
    QVERIFY2(timer.elapsed() > 2000, qPrintable(QString::number(timer.elapsed()))); // it was slow indeed
    QCOMPARE(errorsOf(spy), Errors());
    QCOMPARE(client->getResponseText(), QStringLiteral("250 queued\r\n"));
    const QByteArray head = "EHLO localhost\r\nMAIL FROM:<s@x>\r\nRCPT TO:<a@x>\r\nDATA\r\n";
    // The size is the commands, the text, the CRLF added after it and the three bytes ".\r\n".
    QCOMPARE(server.received().size(), head.size() + text.size() + 2 + 3);
    QVERIFY(server.received().endsWith(line + "\r\n\r\n.\r\n"));
}

void TestSmtp::stalledReaderIsGivenUp()
{
    // The server takes the data command and then reads nothing more: the wait ends after
    // six reply time-outs without progress, long before the size would allow.
    SmtpTest::ScriptedServer server(
        {"220 hi\r\n", "250 ok\r\n", "250 ok\r\n", "250 ok\r\n", "<stall>|354 go\r\n"});
    auto client = scriptedClient(server);
    // Six waits of 300 ms, about 1.8 s, without progress are enough to give up.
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
    QCOMPARE(errorsOf(spy), Errors{SmtpClient::ReplyTimeout});
    // Well before what the size alone would have allowed (8 MB at 16 KB/s: minutes).
    QVERIFY2(timer.elapsed() < 60000, qPrintable(QString::number(timer.elapsed())));
    // After giving up, the client has closed its socket.
    QCOMPARE(client->getSocket()->state(), QAbstractSocket::UnconnectedState);
}

// ---------------------------------------------------------------- real server

void TestSmtp::deliver_data()
{
    QTest::addColumn<SmtpTest::Server::Mode>("mode");
    QTest::addColumn<SmtpClient::ConnectionType>("type");
    QTest::addColumn<SmtpClient::AuthMethod>("method");
    QTest::addColumn<QString>("host");

    // Rows cover each connection type and both login methods, connecting by host name or by
    // loopback address.
    QTest::newRow("implicit TLS, PLAIN")
        << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls << SmtpClient::AuthPlain << "localhost";
    QTest::newRow("implicit TLS, LOGIN, by address")
        << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls << SmtpClient::AuthLogin << "127.0.0.1";
    QTest::newRow("STARTTLS, PLAIN") << SmtpTest::Server::StartTls << SmtpClient::StartTls
                                     << SmtpClient::AuthPlain << "localhost";
    QTest::newRow("plain TCP, LOGIN")
        << SmtpTest::Server::Plain << SmtpClient::PlainTcp << SmtpClient::AuthLogin << "127.0.0.1";
}

void TestSmtp::deliver()
{
    QFETCH(SmtpTest::Server::Mode, mode);
    QFETCH(SmtpClient::ConnectionType, type);
    QFETCH(SmtpClient::AuthMethod, method);
    QFETCH(QString, host);

    // The server uses the certificate named "server" from m_certs and accepts only account and
    // password.
    SmtpTest::Server server(mode, m_certs.path(), QStringLiteral("server"), account, password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));

    QTemporaryDir dir;
    const QString logName = dir.filePath(QStringLiteral("vantorell.log"));
    // The log ends in a line holding a lone '.', which must arrive intact.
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
    // The text has lines of a lone '.' and of two dots, and ends in a '.' with no line break.
    MimeText text(QStringLiteral("first line\n.\n.. two dots\n\u0441\u0442\u0440\u043e\u043a\u0430\n."));
    message.addPart(&text);
    MimeAttachment attachment(new QFile(logName));
    attachment.setContentType(QStringLiteral("text/plain"));
    message.addPart(&attachment);

    SmtpClient client(host, server.port(), type);
    // The stored user, password and method are what login() without arguments uses.
    client.setUser(account);
    client.setPassword(password);
    client.setAuthMethod(method);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QVERIFY(client.connectToHost());
    QVERIFY(client.login());
    QVERIFY(client.sendMail(message));
    client.quit();
    QCOMPARE(errorsOf(spy), Errors());

    QCOMPARE(server.messageCount(), 1);
    // toString composes once, so it returns the same text that was sent.
    QCOMPARE(server.message(1), asDelivered(message.toString()));
    const QJsonObject envelope = server.envelope(1);
    QCOMPARE(envelope.value("mail_from").toString(), account);
    // The envelope lists To, Cc and Bcc in that order.
    QCOMPARE(envelope.value("rcpt_tos").toArray(), (QJsonArray{recipient, QStringLiteral("cc@vantorell.test"),
                                                               QStringLiteral("bcc@vantorell.test")}));
    const QJsonObject auth = envelope.value("auth").toObject();
    QCOMPARE(auth.value("mechanism").toString(),
             method == SmtpClient::AuthPlain ? QStringLiteral("PLAIN") : QStringLiteral("LOGIN"));
    QCOMPARE(auth.value("login").toString(), account);
}

void TestSmtp::wrongPassword()
{
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    SmtpClient client(QStringLiteral("localhost"), server.port(), SmtpClient::ImplicitTls);
    QSignalSpy spy(&client, &SmtpClient::smtpError);
    QVERIFY(client.connectToHost());
    QVERIFY(!client.login(account, QStringLiteral("wrong"), SmtpClient::AuthPlain));
    // A wrong password emits CommandRejected and then AuthFailed.
    QCOMPARE(errorsOf(spy), (Errors{SmtpClient::CommandRejected, SmtpClient::AuthFailed}));
    RawMessage message(QStringLiteral("Subject: x\r\n\r\nbody"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client.sendMail(message));
    // sendMail after the failed login stores no message on the server.
    QCOMPARE(server.messageCount(), 0);
}

void TestSmtp::untrustedCertificate_data()
{
    QTest::addColumn<QString>("cert");
    QTest::addColumn<SmtpTest::Server::Mode>("mode");
    QTest::addColumn<SmtpClient::ConnectionType>("type");
    QTest::addColumn<Errors>("errors");

    // With implicit TLS an untrusted certificate ends in ReplyTimeout, while with STARTTLS no
    // smtpError is emitted at all.
    QTest::newRow("unknown CA") << "untrusted" << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls
                                << Errors{SmtpClient::ReplyTimeout};
    QTest::newRow("other host name") << "other-host" << SmtpTest::Server::Implicit << SmtpClient::ImplicitTls
                                     << Errors{SmtpClient::ReplyTimeout};
    QTest::newRow("unknown CA after STARTTLS")
        << "untrusted" << SmtpTest::Server::StartTls << SmtpClient::StartTls << Errors();
}

void TestSmtp::untrustedCertificate()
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
    // The test casts the socket to QSslSocket for each row and expects it to hold handshake
    // errors.
    QVERIFY(!static_cast<QSslSocket*>(client.getSocket())->sslHandshakeErrors().isEmpty());
    QVERIFY(!client.login());
    RawMessage message(QStringLiteral("Subject: x\r\n\r\nbody"));
    EmailAddress sender(account, QString()), to(recipient, QString());
    message.setSender(&sender);
    message.addRecipient(&to);
    QVERIFY(!client.sendMail(message));
    client.quit();
    // The run must end below 5 s, so the refused handshake does not leave the client waiting.
    QVERIFY2(timer.elapsed() < 5000, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(server.messageCount(), 0);
}

void TestSmtp::credentialNotInDebugStream_data()
{
    QTest::addColumn<SmtpClient::AuthMethod>("method");
    QTest::newRow("PLAIN") << SmtpClient::AuthPlain;
    QTest::newRow("LOGIN") << SmtpClient::AuthLogin;
}

void TestSmtp::credentialNotInDebugStream()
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
    QVERIFY2(debug.contains("AUTH"), debug.constData()); // the dialogue is traced...
    // No form of the credential from credentialForms may appear anywhere in the captured trace.
    for (const QByteArray& secret : credentialForms())   // ...without the credential
        QVERIFY2(!debug.contains(secret), debug.constData());
}

void TestSmtp::hostileHeaderValuesSurvive_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("senderName");
    QTest::addColumn<QString>("recipientName");
    QTest::addColumn<QString>("fileName");

    const QString plainName = QStringLiteral("Vantorell");
    // Rows place CR, LF and blank lines in the subject, the names and the file name to test that
    // no extra header or part appears.
    QTest::newRow("subject with a header and a blank line")
        << "x\r\nReply-To: attacker@evil.test\r\n\r\nlost" << plainName << plainName << "vantorell.log";
    QTest::newRow("bare line feed in the subject")
        << "a\nBcc: b@evil.test" << plainName << plainName << "vantorell.log";
    // 150 copies of one non-ASCII letter, a line feed, a character outside the BMP and 80 ASCII
    // letters make one long subject.
    QTest::newRow("long subject with a line break")
        << QString(150, QChar(0x0416)) + "\n\U0001F600" + QString(80, QLatin1Char('z')) << plainName
        << plainName << "vantorell.log";
    QTest::newRow("sender name") << "s"
                                 << "Bug\r\nReply-To: attacker@evil.test" << plainName << "vantorell.log";
    QTest::newRow("recipient name") << "s" << plainName << "Support\nCc: c@evil.test"
                                    << "vantorell.log";
    QTest::newRow("attachment name") << "s" << plainName << plainName << "log\"\r\nX-Evil: 1\r\n\r\n.txt";
    QTest::newRow("attachment name with a quote") << "s" << plainName << plainName << "my \"log\".txt";
}

void TestSmtp::hostileHeaderValuesSurvive()
{
    QFETCH(QString, subject);
    QFETCH(QString, senderName);
    QFETCH(QString, recipientName);
    QFETCH(QString, fileName);

    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    QTemporaryDir dir;
    // The file is named from the row, so its name becomes the attachment name.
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
    const QJsonObject mail = server.parsed(1);
    QStringList names;
    // The top-level header names are collected in order, so a header injected from a value would
    // show up here.
    for (const QJsonValue& header : mail.value("headers").toArray())
        names << header.toArray().at(0).toString();
    QCOMPARE(names, QStringList({"From", "To", "Subject", "MIME-Version", "Content-Type",
                                 "Content-Transfer-Encoding"}));
    // The subject, line breaks included, must come back as it was given.
    QCOMPARE(mail.value("subject").toString(), subject);
    QCOMPARE(mail.value("from").toArray(), QJsonArray({QJsonArray{senderName, account}}));
    QCOMPARE(mail.value("to").toArray(), QJsonArray({QJsonArray{recipientName, recipient}}));
    const QJsonArray parts = mail.value("parts").toArray();
    QCOMPARE(parts.size(), 2);
    // The test reads the body of each part as base64 before comparing it.
    QCOMPARE(QByteArray::fromBase64(parts.at(0).toObject().value("body").toString().toLatin1()),
             QByteArray("the description"));
    const QJsonObject file = parts.at(1).toObject();
    QCOMPARE(file.value("disposition").toString(), QStringLiteral("attachment"));
    // The file name, quotes and line breaks included, must come back whole.
    QCOMPARE(file.value("filename").toString(), fileName);
    QCOMPARE(QByteArray::fromBase64(file.value("body").toString().toLatin1()), log);
}

// QTEST_MAIN supplies main; the moc include is needed because a Q_OBJECT class is declared in this
// source file.
QTEST_MAIN(TestSmtp)
#include "tst_smtp.moc"
