// The bug-report window: what it sends, what it shows, and that the interface stays free.

#include "mail/MailTest.h"

#include "Base/CredentialStore.h"

// The tests run with QtTest, in the order the slots are declared. Each `_data` slot fills a table,
// and its namesake runs once for every row. Every test points the window at its own peer by
// setting VANTORELL_BUGREPORT_SMTP_PORT. A value set with qputenv lasts for the whole process, so
// each test sets the port again before it opens a window.
class TestBugReport : public QObject
{
    Q_OBJECT
private slots:
    // Creates and trusts the certificates in m_certs, writes the bug-report settings and saves the
    // account's password in the secret service. Every test below depends on this set-up.
    void initTestCase() { prepareMailTest(m_certs); }
    // Runs once, after the last test. WorkerThread::joinAll is called here for threads started
    // through WorkerThread::start, such as the "Mail" thread that noConnectionBeforeNow reaches.
    void cleanupTestCase() { WorkerThread::joinAll(); }

    // the window
    void emptyDescriptionWarns();
    void sendsReport_data();
    void sendsReport();
    // Cancel and the empty-description warning are checked the same way: a peer listens, and
    // noConnectionBeforeNow shows that no send reached it.
    void cancelOpensNoConnection();
    void failuresAreShown_data();
    void failuresAreShown();
    void serverReplyIsShownAsText_data();
    void serverReplyIsShownAsText();
    // The same window fails first and then succeeds. The second click must use the port that was
    // set after the first attempt.
    void failedReportIsSentAgain();
    void failureInTheWindowsLanguage_data();
    void failureInTheWindowsLanguage();
    void sendingLeavesTheInterfaceFree_data();
    void sendingLeavesTheInterfaceFree();
    // A multi-line header must not add headers or end the header block early.
    void headerWithLineBreaksStaysInTheSubject();

private:
    // Returns a shown window that the caller owns. Tests hold it in a QPointer because the window
    // can delete itself after sending or on Cancel, and the QPointer then turns null instead of
    // dangling.
    BugReportWindow* openWindow(const QString& header, const QString& description);
    // A scripted peer speaking TLS from the first byte with the test certificate of that name.
    std::unique_ptr<SmtpTest::ScriptedServer> tlsServer(const QList<QByteArray>& replies,
                                                        const QString& certificate = QStringLiteral("server"),
                                                        qint64 bytesPerTick = 0);
    // The peer of a table row: "plain" speaks no TLS, an empty name gives none (nothing
    // listens), any other speaks TLS with that certificate.
    std::unique_ptr<SmtpTest::ScriptedServer> scriptedServer(const QList<QByteArray>& replies,
                                                             const QString& certificate);

    // Holds the certificate and key files that tlsServer opens by name, such as "server" and
    // "untrusted", together with ca.crt. It lives as long as the test object.
    QTemporaryDir m_certs;
};

// ---------------------------------------------------------------- the window

namespace {
// Callers dereference the result directly, so every window is expected to have a label named
// lblStatus.
QLabel* statusOf(QWidget* window)
{
    return window->findChild<QLabel*>(QStringLiteral("lblStatus"));
}

// For example, notSent("No recipient is set for bug reports.") gives "The report was not sent. No
// recipient is set for bug reports.".
QString notSent(const QString& reason)
{
    return QStringLiteral("The report was not sent. ") + reason;
}

// The SASL PLAIN line of the test account, as it goes on the wire.
QByteArray authLine()
{
    // SASL PLAIN carries an empty authorization identity, a NUL, the account, a NUL and the
    // password, and the whole is base64 encoded. This is the same as the third form in
    // credentialForms.
    QByteArray plain;
    plain.append('\0').append(account.toUtf8()).append('\0').append(password.toUtf8());
    return "AUTH PLAIN " + plain.toBase64() + "\r\n";
}

// True when no connection reached server before one opened now, had a window started a
// send: a read of the secret service is answered after the window's own (its jobs run one
// at a time), the mail thread has then done all it was given (a send connects before it
// ends), and the server takes connections in order and greets only the first.
bool noConnectionBeforeNow(const SmtpTest::ScriptedServer& server)
{
    // The callback captures this flag by reference. The wait below either sees it set or makes the
    // function return false.
    bool answered = false;
    QObject context;
    // Uses the service name and user the window would use. The answer therefore comes only after
    // any read the window had already asked for.
    CredentialStore::read(CredentialStore::bugReportServiceName(), Settings::bugReportUser.value(), &context,
                          [&answered](const CredentialStore::Answer&) { answered = true; });
    // qWaitFor runs the event loop, which lets the answer be delivered. After 20 s the function
    // gives up and returns false.
    if (!QTest::qWaitFor([&answered] { return answered; }, 20000))
        return false;
    // The invoke below blocks until the Mail thread reaches it. By then the thread has handled
    // everything that was posted to it earlier, including any send, which connects before it ends.
    auto* onMailThread = new QObject;
    onMailThread->moveToThread(WorkerThread::start(QStringLiteral("Mail")));
    QMetaObject::invokeMethod(
        onMailThread, [] {}, Qt::BlockingQueuedConnection);
    // The helper object is deleted later on the thread that owns it.
    onMailThread->deleteLater();
    // A fresh connection, opened after everything above. It can be greeted only if no earlier
    // connection took the first place.
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, server.port());
    // Waits until either the greeting arrives or the socket is closed. After 10 s with neither,
    // the function returns false.
    if (!QTest::qWaitFor(
            [&probe] {
                return probe.bytesAvailable() > 0 || probe.state() == QAbstractSocket::UnconnectedState;
            },
            10000))
        return false;
    // The server greets only its first connection. A "220" on the probe together with a count of
    // one means the probe was the only connection, so no window reached the server.
    return probe.readAll().startsWith("220") && server.connections() == 1;
}
} // namespace

BugReportWindow* TestBugReport::openWindow(const QString& header, const QString& description)
{
    auto* window = new BugReportWindow(nullptr);
    // setWindowFlags hides a widget that is already visible, so it is called before show().
    window->setWindowFlags(Qt::Dialog);
    window->setWindowModality(Qt::ApplicationModal);
    window->setWindowTitle(QStringLiteral("Bug report"));
    // Sets the fields directly, so the tests do not depend on typing. openWindow dereferences the
    // children without checking for null.
    window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->setText(header);
    window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->setPlainText(description);
    window->show();
    return window;
}

// For example, "plain" gives an unencrypted peer and "untrusted" gives a TLS peer with that
// certificate. An empty name gives nullptr, and the caller then uses a free port where nothing
// listens.
std::unique_ptr<SmtpTest::ScriptedServer> TestBugReport::scriptedServer(const QList<QByteArray>& replies,
                                                                        const QString& certificate)
{
    if (certificate == QLatin1String("plain"))
        return std::make_unique<SmtpTest::ScriptedServer>(replies);
    if (certificate.isEmpty())
        return nullptr;
    return tlsServer(replies, certificate);
}

// Returns nullptr if either file cannot be opened. The key is read as an elliptic-curve key. Only
// sendingLeavesTheInterfaceFree passes a value for bytesPerTick; every other caller leaves it at
// 0.
std::unique_ptr<SmtpTest::ScriptedServer>
TestBugReport::tlsServer(const QList<QByteArray>& replies, const QString& certificate, qint64 bytesPerTick)
{
    // For example, "untrusted" opens m_certs/untrusted.crt and m_certs/untrusted.key.
    const QString base = m_certs.filePath(certificate);
    QFile certificateFile(base + QStringLiteral(".crt"));
    QFile keyFile(base + QStringLiteral(".key"));
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly))
        return nullptr;
    return std::make_unique<SmtpTest::ScriptedServer>(
        replies, bytesPerTick, QSslCertificate(&certificateFile), QSslKey(&keyFile, QSsl::Ec));
}

void TestBugReport::emptyDescriptionWarns()
{
    // A peer listens even though nothing should be sent, so that a wrongful connection could be
    // detected.
    SmtpTest::ScriptedServer server({"220 hi\r\n"});
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QString());
    // Collects the message boxes into boxes, whose title, text and buttons are checked below.
    MessageBoxAnswer watcher;
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    QCOMPARE(watcher.boxes.size(), 1);
    QCOMPARE(watcher.boxes.at(0).title, QStringLiteral("Warning"));
    QCOMPARE(watcher.boxes.at(0).text, QStringLiteral("Description could not be empty"));
    QCOMPARE(int(watcher.boxes.at(0).buttons), int(QMessageBox::Ok));
    // Runs pending deferred deletes. A window that had scheduled its own deletion would then be
    // gone before the QPointer check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(noConnectionBeforeNow(server));
    delete window;
}

// The log column works as follows: 0 removes vantorell.log, 1 writes 700 generated bytes, and 2
// lets Diagnostics::Log write the file.
void TestBugReport::sendsReport_data()
{
    QTest::addColumn<QString>("header");
    QTest::addColumn<QString>("description");
    QTest::addColumn<int>("log"); // 0 none, 1 bytes written here, 2 the file logger's file

    // Three spaces is not an empty description, so the window raises no warning and sends the
    // spaces as they are.
    QTest::newRow("three blanks") << "Crash on login"
                                  << "   " << 1;
    QTest::newRow("empty header") << ""
                                  << "text" << 1;
    QTest::newRow("no log file") << "h"
                                 << "text" << 0;
    // The lines "." and ".." test dot transparency. The delivered text must equal the description,
    // so the client has to double each leading dot and the server has to remove it again. A final
    // "." without a line end also ends the text.
    QTest::newRow("period line, utf-8")
        << QStringLiteral("\u0417\u0430\u0433\u043e\u043b\u043e\u0432\u043e\u043a")
        << QStringLiteral("first\n.\n..\n\u0441\u0442\u0440\u043e\u043a\u0430\n.") << 1;
    QTest::newRow("file logger's log") << "h"
                                       << "text" << 2;
}

void TestBugReport::sendsReport()
{
    QFETCH(QString, header);
    QFETCH(QString, description);
    QFETCH(int, log);

    // An aiosmtpd server through python that speaks TLS from the start with the "server"
    // certificate and accepts this account and password. It records each message and its envelope
    // as JSON.
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));

    // Removes any file left by an earlier row. The "no log file" row therefore starts with no
    // file.
    QFile::remove(QStringLiteral("vantorell.log"));
    if (log == 1) {
        QByteArray bytes;
        // The step 7 is odd, so i*7 % 256 passes through all 256 byte values, NUL, CR and LF
        // included. For example, i=37 gives 259 % 256 = 3. The 700 bytes become 936 base64
        // characters, which base64Lines splits into twelve lines of 76 and a last line of 24.
        for (int i = 0; i < 700; ++i)
            bytes.append(static_cast<char>(i * 7 % 256));
        QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), bytes));
    } else if (log == 2) {
        // Written through the file logger, so the line may reach the file later. QTRY waits until
        // it is there.
        Diagnostics::Log(QStringLiteral("before the report"));
        QTRY_VERIFY(TestFiles::read(QStringLiteral("vantorell.log")).contains("before the report\n"));
    }
    // Read only after the log is set up. This is what the attachment must contain.
    const QByteArray logBytes = TestFiles::read(QStringLiteral("vantorell.log"));

    QByteArray debug;
    {
        // Captures the debug output of this block only. The text is kept in debug and checked for
        // secrets after the block.
        DebugCapture capture(DebugCapture::Quiet);
        MessageBoxAnswer watcher;
        QPointer<BugReportWindow> window = openWindow(header, description);
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
        // The outcome is shown, then the window closes by itself.
        QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                                  QStringLiteral("The report has been sent."), 30000);
        QVERIFY(statusOf(window)->isVisible());
        // Allows closeAfterSentMs plus a 10 s margin for the window to close itself.
        QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
        QVERIFY(watcher.boxes.isEmpty());
        debug = DebugCapture::text();
    }

    QCOMPARE(server.messageCount(), 1);
    const QByteArray delivered = server.message(1);
    // The boundary is read from the delivered text, because it varies from send to send. It must
    // be one of the 256 values from possibleBoundaries. Building the expected text with that same
    // boundary lets the whole mail be compared byte for byte.
    const QString boundary = boundaryOf(QString::fromUtf8(delivered));
    QVERIFY(possibleBoundaries().contains(boundary));
    QCOMPARE(delivered, asDelivered(expectedReport(header, description, logBytes, boundary)));
    const QJsonObject envelope = server.envelope(1);
    QCOMPARE(envelope.value("mail_from").toString(), account);
    QCOMPARE(envelope.value("rcpt_tos").toArray(), QJsonArray{recipient});
    // The server saw a PLAIN sign-in.
    QCOMPARE(envelope.value("auth").toObject().value("mechanism").toString(), QStringLiteral("PLAIN"));

    // The version line shows that the captured text is the sending code's debug output.
    QVERIFY(debug.contains("Version: " + version.toUtf8() + "\n"));
    const QByteArray logAfter = TestFiles::read(QStringLiteral("vantorell.log"));
    // No form of the credential may appear in the debug output or in the log file as it is after
    // the send.
    for (const QByteArray& secret : credentialForms()) {
        QVERIFY2(!debug.contains(secret), debug.constData());
        QVERIFY(!logAfter.contains(secret));
    }
}

void TestBugReport::cancelOpensNoConnection()
{
    SmtpTest::ScriptedServer server({"220 hi\r\n"});
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QStringLiteral("text"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
    // Cancel is expected to delete the window later. The deferred delete is run, and QTRY allows
    // for any remaining delay.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTRY_VERIFY(!window);
    QVERIFY(noConnectionBeforeNow(server));
}

// In each row, status is matched exactly unless it contains "*". If it does, only the text before
// the "*" is fixed, and something must follow it. A wire of "<any>" is not compared.
void TestBugReport::failuresAreShown_data()
{
    QTest::addColumn<QString>("setting");     // a bug-report setting left empty, or "user=..."
    QTest::addColumn<QString>("certificate"); // the scripted peer's; "plain": no TLS; empty: nothing listens
    QTest::addColumn<QList<QByteArray>>("replies");
    QTest::addColumn<QString>("status");  // the window's text, up to the first "*"
    QTest::addColumn<QByteArray>("wire"); // all that the peer received; "<any>": not looked at
    QTest::addColumn<bool>("connects");

    // Pieces of the expected wire. signedIn holds the replies to the greeting, to EHLO and to
    // AUTH.
    const QByteArray hello = "EHLO localhost\r\n";
    const QByteArray envelope =
        "MAIL FROM:<" + account.toUtf8() + ">\r\nRCPT TO:<" + recipient.toUtf8() + ">\r\n";
    const QList<QByteArray> signedIn{"220 hi\r\n", "250 ok\r\n", "235 ok\r\n"};

    // Nothing to send with: the operator is told before any connection.
    QTest::newRow("no mail server set")
        << "bugReportServer"
        << "server" << QList<QByteArray>{"220 hi\r\n"} << notSent("No mail server is set for bug reports.")
        << QByteArray() << false;
    // The settings rows fail before any connection, so connects is false even though a peer
    // listens.
    QTest::newRow("no account set") << "bugReportUser"
                                    << "server" << QList<QByteArray>{"220 hi\r\n"}
                                    << notSent("No mail account is set for bug reports.") << QByteArray()
                                    << false;
    QTest::newRow("no recipient set")
        << "bugReportRecipient"
        << "server" << QList<QByteArray>{"220 hi\r\n"} << notSent("No recipient is set for bug reports.")
        << QByteArray() << false;
    // Points the account at an address with no saved password. No sign-in may go out without one.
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
    // The TCP connection is made, but the handshake fails on the certificate. The peer therefore
    // counts a connection, yet the expected wire is empty: nothing was sent after a handshake that
    // failed.
    QTest::newRow("untrusted certificate")
        << ""
        << "untrusted" << QList<QByteArray>{"220 hi\r\n"}
        << notSent("The certificate of the mail server localhost could not be verified: *") << QByteArray()
        << true;
    // Plain SMTP where TLS was due: the handshake never reached a certificate.
    QTest::newRow("no TLS on the TLS port")
        << ""
        << "plain" << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "235 ok\r\n"}
        << notSent("The mail server localhost did not answer with TLS: *") << QByteArray("<any>") << true;
    // With an empty first reply the peer says nothing, and the window must give up with a timeout
    // text.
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
    // After the 535 the expected wire ends at the AUTH line: no MAIL and no QUIT. The extra "250
    // ok" in the script is never asked for.
    QTest::newRow("sign-in refused")
        << ""
        << "server"
        << QList<QByteArray>{"220 hi\r\n", "250 ok\r\n", "535 5.7.8 credentials invalid\r\n", "250 ok\r\n"}
        << notSent("The mail server refused the sign-in: 535 5.7.8 credentials invalid") << hello + authLine()
        << true;
    // The replies follow the steps in order: greeting, EHLO, AUTH, MAIL, and then the 550 to RCPT.
    // Here the client is expected to send QUIT after the refusal.
    QTest::newRow("recipient refused")
        << ""
        << "server" << signedIn + QList<QByteArray>{"250 ok\r\n", "550 5.1.1 no such user\r\n"}
        << notSent("The mail server refused the report: 550 5.1.1 no such user")
        << hello + authLine() + envelope + "QUIT\r\n"
        << true;
    // Refused after the data, so the whole message is on the wire and is not compared.
    QTest::newRow("message refused") << ""
                                     << "server"
                                     << signedIn + QList<QByteArray>{"250 ok\r\n", "250 ok\r\n", "354 go\r\n",
                                                                     "554 5.7.1 spam\r\n"}
                                     << notSent("The mail server refused the report: 554 5.7.1 spam")
                                     << QByteArray("<any>") << true;
    // The peer closes after the sign-in. The wire shows that MAIL FROM had gone out and nothing
    // followed it.
    QTest::newRow("connection closed") << ""
                                       << "server" << signedIn + QList<QByteArray>{"<close>"}
                                       << notSent("The connection to the mail server localhost was lost: *")
                                       << hello + authLine() + "MAIL FROM:<" + account.toUtf8() + ">\r\n"
                                       << true;
}

void TestBugReport::failuresAreShown()
{
    QFETCH(QString, setting);
    QFETCH(QString, certificate);
    QFETCH(QList<QByteArray>, replies);
    QFETCH(QString, status);
    QFETCH(QByteArray, wire);
    QFETCH(bool, connects);

    // A null server is allowed only for the empty certificate name. In that case a free port is
    // used, where the connection is refused.
    const std::unique_ptr<SmtpTest::ScriptedServer> server = scriptedServer(replies, certificate);
    QVERIFY(server || certificate.isEmpty());
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT",
            QByteArray::number(server ? server->port() : freeLoopbackPort()));
    // Restores all three settings when the test function ends, including when a QVERIFY returns
    // early, so the next row starts from the values set in initTestCase.
    const auto restore = qScopeGuard([] {
        Settings::bugReportServer.setValue(QStringLiteral("localhost"));
        Settings::bugReportUser.setValue(account);
        Settings::bugReportRecipient.setValue(recipient);
    });
    // "user=nobody@..." sets the account to the text after the 5-character prefix. Any other
    // non-empty value is used as a QSettings key and set to an empty string.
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
    // For example, "...could not be verified: *" keeps everything up to ": ". This is the fixed
    // part of the text.
    const QString shownUpTo = status.section(QLatin1Char('*'), 0, 0);
    QTRY_VERIFY_WITH_TIMEOUT(
        window && statusOf(window)->text().startsWith(QStringLiteral("The report was not sent.")), 30000);
    QVERIFY2(statusOf(window)->text().startsWith(shownUpTo), qPrintable(statusOf(window)->text()));
    if (!status.contains(QLatin1Char('*')))
        QCOMPARE(statusOf(window)->text(), status);
    else
        QVERIFY(statusOf(window)->text().size() > shownUpTo.size());

    // The window stays with the report, ready to send it again or to copy it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Gives a window that would wrongly close itself time to do so before the checks below.
    QTest::qWait(200);
    QVERIFY(window && window->isVisible());
    QVERIFY(statusOf(window)->isVisible());
    QVERIFY(send->isEnabled());
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->text(), header);
    QCOMPARE(window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->toPlainText(), description);
    QVERIFY(!window->findChild<QTextEdit*>(QStringLiteral("txtDescription"))->isReadOnly());
    QVERIFY(watcher.boxes.isEmpty());
    // There is no peer in the "nothing listens" row.
    if (server) {
        QCOMPARE(server->connections() > 0, connects);
        // QTRY is used because the peer may still be reading when the status appears.
        if (wire != "<any>")
            QTRY_COMPARE(server->received(), wire);
        // No credentials went anywhere but after a verified greeting.
        if (!server->received().startsWith("EHLO localhost\r\n"))
            QVERIFY(!server->received().contains("AUTH"));
    }
    delete window;
}

void TestBugReport::serverReplyIsShownAsText_data()
{
    QTest::addColumn<QByteArray>("reply"); // the greeting, without its line end

    // The markup must appear as literal text, not be rendered as markup or load a file.
    QTest::newRow("markup") << QByteArray("554 <b><font color=\"green\" size=\"6\">The report has been "
                                          "sent.</font></b><br><img src=\"file:///etc/passwd\">");
    // A single 496-character word. With no space to break at, it must still wrap within the
    // window's width.
    QTest::newRow("one long run") << "554 " + QByteArray(496, 'x');
    // 55 copies of the 9-character piece give 495 characters without a space.
    QTest::newRow("long words") << "554 5.7.1 " + QByteArray("rejected-").repeated(55);
}

void TestBugReport::serverReplyIsShownAsText()
{
    QFETCH(QByteArray, reply);
    const std::unique_ptr<SmtpTest::ScriptedServer> server = tlsServer({reply + "\r\n"});
    QVERIFY(server);
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server->port()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QStringLiteral("text"));
    // Waits until the window is exposed, so the width read next is the shown one.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    const int width = window->width();
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    QLabel* status = statusOf(window);
    QTRY_VERIFY_WITH_TIMEOUT(status->text().startsWith(QStringLiteral("The report was not sent.")), 30000);

    // What the operator sees and copies is the reply's own text, markup and all.
    const QString shown = notSent(QStringLiteral("The mail server localhost refused the connection: ") +
                                  QString::fromUtf8(reply));
    // Selecting the whole label checks what the operator would copy. U+200B characters are removed
    // before the texts are compared.
    status->setSelection(0, status->text().size());
    QCOMPARE(status->selectedText().remove(QChar(0x200B)), shown);
    QCOMPARE(status->text().remove(QChar(0x200B)), shown);

    // Wrapped within the window, which keeps its width: Send and Cancel stay in it.
    QCoreApplication::processEvents();
    // The long reply must not widen the window.
    QCOMPARE(window->width(), width);
    QVERIFY2(window->minimumSizeHint().width() <= width,
             qPrintable(QString::number(window->minimumSizeHint().width())));
    QVERIFY(status->geometry().right() < width);
    // A label taller than two lines shows that the text wrapped.
    QVERIFY(status->height() > 2 * status->fontMetrics().height());
    for (const char* name : {"cmdSend", "cmdCancel"}) {
        auto* button = window->findChild<QPushButton*>(QLatin1String(name));
        QVERIFY(button->isVisible());
        // Maps the button's rectangle into window coordinates and checks that the window holds all
        // of it.
        QVERIFY(window->rect().contains(QRect(button->mapTo(window, QPoint(0, 0)), button->size())));
    }
    delete window;
}

void TestBugReport::failedReportIsSentAgain()
{
    // First nothing listens; then the server is there and the same window sends the report.
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(freeLoopbackPort()));
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), "the log\n"));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("Again"), QStringLiteral("second try"));
    auto* send = window->findChild<QPushButton*>(QStringLiteral("cmdSend"));
    QTest::mouseClick(send, Qt::LeftButton);
    // The first click fails because nothing listens on the free port.
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window)->text().startsWith(notSent("Could not connect")), 30000);

    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    // The new port is set before the second click. The window is expected to use it on this send.
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    QTRY_VERIFY(send->isEnabled());
    QTest::mouseClick(send, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                              QStringLiteral("The report has been sent."), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
    QCOMPARE(server.messageCount(), 1);
    // parsed gives the headers and parts as JSON. The body of the first part is base64 and decodes
    // to the description.
    const QJsonObject mail = server.parsed(1);
    QCOMPARE(mail.value("subject").toString(), "[QT BUGREPORT] " + version + " Again");
    QCOMPARE(QByteArray::fromBase64(
                 mail.value("parts").toArray().at(0).toObject().value("body").toString().toLatin1()),
             QByteArray("second try"));
}

void TestBugReport::failureInTheWindowsLanguage_data()
{
    // Uses the same certificate names as scriptedServer: empty means nothing listens, and "plain"
    // means no TLS.
    QTest::addColumn<QString>("certificate"); // as in failuresAreShown
    QTest::addColumn<QString>("reason");      // the start of the reason, in Russian

    // "Could not connect to the mail server localhost: ..."
    QTest::newRow("nothing listens")
        << ""
        << QStringLiteral("\u041d\u0435 \u0443\u0434\u0430\u043b\u043e\u0441\u044c "
                          "\u043f\u043e\u0434\u043a\u043b\u044e\u0447\u0438\u0442\u044c\u0441\u044f "
                          "\u043a \u043f\u043e\u0447\u0442\u043e\u0432\u043e\u043c\u0443 "
                          "\u0441\u0435\u0440\u0432\u0435\u0440\u0443 localhost: ");
    // "The mail server localhost did not answer with TLS: ..."
    QTest::newRow("no TLS on the TLS port")
        << "plain"
        << QStringLiteral(
               "\u041f\u043e\u0447\u0442\u043e\u0432\u044b\u0439 \u0441\u0435\u0440\u0432\u0435\u0440 "
               "localhost \u043d\u0435 \u043e\u0442\u0432\u0435\u0442\u0438\u043b \u043f\u043e TLS: ");
}

void TestBugReport::failureInTheWindowsLanguage()
{
    QFETCH(QString, certificate);
    QFETCH(QString, reason);
    // Switches the interface language for this test only. The guard switches back to English even
    // if a check fails.
    Settings::language.setValue(QStringLiteral("ru"));
    Core::ui()->installLanguage();
    const auto english = qScopeGuard([] {
        Settings::language.setValue(QStringLiteral("en"));
        Core::ui()->installLanguage();
    });
    const std::unique_ptr<SmtpTest::ScriptedServer> server =
        scriptedServer({"220 hi\r\n", "250 ok\r\n", "235 ok\r\n"}, certificate);
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT",
            QByteArray::number(server ? server->port() : freeLoopbackPort()));
    QPointer<BugReportWindow> window = openWindow(QStringLiteral("h"), QStringLiteral("text"));
    // The translated Send caption shows that the window was built in the new language.
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("cmdSend"))->text(),
             QStringLiteral("\u041e\u0442\u043f\u0440\u0430\u0432\u0438\u0442\u044c"));
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    // "The report was not sent. " and the reason
    const QString expected = QStringLiteral("\u041e\u0442\u0447\u0451\u0442 \u043d\u0435 "
                                            "\u043e\u0442\u043f\u0440\u0430\u0432\u043b\u0435\u043d. ") +
                             reason;
    // The translated not-sent sentence must be followed by the row's reason. Only the start is
    // compared, because the socket's own text follows.
    QTRY_VERIFY_WITH_TIMEOUT(statusOf(window)->text().startsWith(expected), 30000);
    delete window;
}

void TestBugReport::sendingLeavesTheInterfaceFree_data()
{
    QTest::addColumn<bool>("closeWhileSending");
    QTest::newRow("sent") << false;
    QTest::newRow("closed while sending") << true;
}

void TestBugReport::sendingLeavesTheInterfaceFree()
{
    QFETCH(bool, closeWhileSending);

    // A log of 3 MB to a server that takes 32 KB every 50 ms: seconds of sending, more than
    // the system's buffers take in at once.
    QByteArray log;
    // At least 3 MiB. At 32 KiB a tick this is 96 ticks for the raw bytes, and at least 128 once
    // base64 adds a third, or over 6 s at 50 ms a tick.
    while (log.size() < 3 * 1024 * 1024)
        log += "09:05:03.007\tInfo: a line of the log that fills it up to a size worth waiting for\n";
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), log));
    // One reply for each step: greeting, EHLO, AUTH, MAIL, RCPT, DATA with 354, and 250 after the
    // end of the data.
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
    QVERIFY(!send->isEnabled());
    QVERIFY(progress->isVisible());

    // While the text goes out the window keeps up with it.
    QTRY_VERIFY_WITH_TIMEOUT(progress->maximum() == 100 && progress->value() > 0 && progress->value() < 100,
                             30000);
    QCOMPARE(statusOf(window)->text(), QStringLiteral("Sending the report..."));
    QVERIFY(!server->received().contains("\r\n.\r\n"));

    // Closing the window mid-send must stop the transfer.
    if (closeWhileSending) {
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdCancel")), Qt::LeftButton);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QTRY_VERIFY(!window);
        // The attempt stops: the connection goes without the end of the data, read once the
        // server has taken in everything sent before the close.
        QTRY_VERIFY_WITH_TIMEOUT(server->drained(), 10000);
        QVERIFY(!server->received().contains("\r\n.\r\n"));
        return;
    }
    QTRY_COMPARE_WITH_TIMEOUT(window ? statusOf(window)->text() : QStringLiteral("<closed>"),
                              QStringLiteral("The report has been sent."), 60000);
    // A finished send ends with the end-of-data line and then QUIT.
    QTRY_VERIFY(server->received().endsWith("\r\n.\r\nQUIT\r\n"));
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 10000);
}

void TestBugReport::headerWithLineBreaksStaysInTheSubject()
{
    // A real server, because the headers and parts are checked through its parsed JSON.
    SmtpTest::Server server(SmtpTest::Server::Implicit, m_certs.path(), QStringLiteral("server"), account,
                            password);
    QVERIFY2(server.isRunning(), qPrintable(server.errors()));
    qputenv("VANTORELL_BUGREPORT_SMTP_PORT", QByteArray::number(server.port()));
    const QByteArray log = "the log\n";
    QVERIFY(TestFiles::write(QStringLiteral("vantorell.log"), log));

    // As pasted into the header field: a header of its own, then a blank line that would
    // end the header block and lose the attachment.
    const QString header = QStringLiteral("Crash\r\nReply-To: attacker@evil.test\r\n\r\nlost");
    MessageBoxAnswer watcher;
    QPointer<BugReportWindow> window = openWindow(header, QStringLiteral("text"));
    // The field keeps the line breaks as set, so the send really starts from a multi-line header.
    QCOMPARE(window->findChild<QLineEdit*>(QStringLiteral("txtHeader"))->text(), header);
    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdSend")), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!window, BugReportWindow::closeAfterSentMs + 30000);

    QCOMPARE(server.messageCount(), 1);
    const QJsonObject mail = server.parsed(1);
    QStringList names;
    // Each header comes as a name and value pair. Exactly these six names, in this order, mean
    // that no header was added from the field.
    for (const QJsonValue& h : mail.value("headers").toArray())
        names << h.toArray().at(0).toString();
    QCOMPARE(names, QStringList({"From", "To", "Subject", "MIME-Version", "Content-Type",
                                 "Content-Transfer-Encoding"}));
    // The subject carries the whole header text, line breaks included.
    QCOMPARE(mail.value("subject").toString(), "[QT BUGREPORT] " + version + " " + header);
    const QJsonArray parts = mail.value("parts").toArray();
    // Two parts with the log attached show that the blank line did not end the header block.
    QCOMPARE(parts.size(), 2);
    QCOMPARE(parts.at(1).toObject().value("filename").toString(), QStringLiteral("vantorell.log"));
    QCOMPARE(QByteArray::fromBase64(parts.at(1).toObject().value("body").toString().toLatin1()), log);
}

// QTEST_MAIN creates the application object and runs TestBugReport.
QTEST_MAIN(TestBugReport)
#include "tst_bugreport.moc"
