// The operator's session through the real console executable against a real XMPP server
// (prosody, with TLS under an authority of the test's own): sign-in through the login
// dialog, the own presence confirmed by the server, a visitor's messages from an account of
// the visitors' domain shown in a chat tab, and the diagnostics window through a restart of
// the server, masked. prosody knows nothing of the service's queries and answers them with
// errors; the test plays the service only where a client can: the visitor's message
// carries the visitor's record, as the service's messages do.
#include "e2e/E2eSupport.h"
#include "support/ProsodyServer.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"

#include <QSignalSpy>

#include <QXmppClient.h>
#include <QXmppConfiguration.h>
#include <QXmppElement.h>
#include <QXmppMessage.h>

using namespace e2e;

class TestE2eProsody : public ConsoleTest
{
    Q_OBJECT

private:
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<ProsodyServer> prosody;
    QXmppClient visitor;
    const QString password = QStringLiteral("Pw-prosody-5t8W");
    bool signedIn = false;

    QString statusText() { return console->text(QStringLiteral("statusBar")); }
    // A visitor's chat message with the service's record of the visitor.
    bool say(const QString& text)
    {
        QXmppMessage message(QString(), QStringLiteral("demo@localhost/Vantorell"), text);
        message.setType(QXmppMessage::Chat);
        QXmppElement record;
        record.setTagName(QStringLiteral("visitor"));
        for (const auto& field : {std::pair<const char*, const char*>{"jid", "guest@visitor.localhost"},
                                  {"customName", "Guest"},
                                  {"chatState", "chat"},
                                  {"city_en", "Riga"},
                                  {"country_en", "Latvia"},
                                  {"country_code", "LV"}}) {
            QXmppElement e;
            e.setTagName(QString::fromLatin1(field.first));
            e.setValue(QString::fromLatin1(field.second));
            record.appendChild(e);
        }
        message.setExtensions({record});
        return visitor.sendPacket(message);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(folder.isValid());
        authority = std::make_unique<TestAuthority>(folder.path(), QStringLiteral("Vantorell e2e"));
        QVERIFY2(authority->isValid(), qPrintable(authority->errorString()));
        QVERIFY2(authority->issue(QStringLiteral("localhost"), QStringLiteral("chat")),
                 qPrintable(authority->errorString()));
        QVERIFY2(authority->issue(QStringLiteral("visitor.localhost"), QStringLiteral("visitors")),
                 qPrintable(authority->errorString()));
        prosody = std::make_unique<ProsodyServer>(
            QStringLiteral("localhost"), authority->certificateFile(QStringLiteral("chat")),
            authority->keyFile(QStringLiteral("chat")),
            QList<ProsodyServer::Account>{{QStringLiteral("demo"), password}});
        prosody->addHost(QStringLiteral("visitor.localhost"),
                         authority->certificateFile(QStringLiteral("visitors")),
                         authority->keyFile(QStringLiteral("visitors")),
                         {{QStringLiteral("guest"), QStringLiteral("guest-pw")}});
        QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
        QVERIFY2(display.start(), "Xvfb did not start");

        Settings::customServer.setValue(QStringLiteral("localhost:%1").arg(prosody->port()));
        Settings::alwaysShowNotifications.setValue(true);
        console = std::make_unique<Console>(folder.path());
        // The console verifies prosody's certificate against the chat domain, under the
        // test's authority only.
        console->environment.insert(QStringLiteral("VANTORELL_E2E_CA"), authority->caCertificateFile());
        QVERIFY2(console->start(display.display, QStringLiteral("http://127.0.0.1:9")),
                 "the console did not start or its hook did not answer");
    }

    void signInAndPresence()
    {
        const bool titled = signIn(*console, password);
        QVERIFY2(titled, qPrintable(console->text(QStringLiteral("txtError")) + QStringLiteral(" / ") +
                                    prosody->log().right(3000)));
        signedIn = true;
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 20000);
        // Online once the server echoed the own presence: the menu strip shows the confirmed state.
        QTRY_COMPARE_WITH_TIMEOUT(
            console->text(QStringLiteral("text"),
                          {{QStringLiteral("within"), QStringLiteral("OnlineStateSelector")}}),
            QStringLiteral("В сети"), 20000);
        QVERIFY(prosody->log().contains(QStringLiteral("demo@localhost/Vantorell")));
    }

    // A visitor writes from the visitors' domain: the first message opens the chat tab
    // behind the visitors' tab; the next one shows in its transcript.
    void visitorMessageInATab()
    {
        if (!signedIn)
            QSKIP("not signed in");
        // The visitor's client trusts the test's authority (its socket predates a change of
        // the process's default).
        QXmppConfiguration configuration;
        configuration.setCaCertificates(authority->caCertificates());
        configuration.setJid(QStringLiteral("guest@visitor.localhost/web"));
        configuration.setPassword(QStringLiteral("guest-pw"));
        configuration.setHost(QStringLiteral("127.0.0.1"));
        configuration.setPort(prosody->port());
        configuration.setStreamSecurityMode(QXmppConfiguration::TLSRequired);
        QSignalSpy connected(&visitor, &QXmppClient::connected);
        visitor.connectToServer(configuration);
        QVERIFY2(connected.wait(20000), qPrintable(prosody->log().right(2000)));

        QVERIFY(say(QStringLiteral("Hello from the visitors' domain")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->panelOf(QStringLiteral("Guest")).isEmpty(), 20000);
        QTRY_VERIFY_WITH_TIMEOUT(console->panelOf(QStringLiteral("Guest"))
                                     .value(QStringLiteral("properties"))
                                     .toObject()
                                     .value(QStringLiteral("highlighted"))
                                     .toBool(),
                                 10000);
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("label"),
                             {{QStringLiteral("within"), QStringLiteral("Bar")},
                              {QStringLiteral("text"), QStringLiteral("Guest")}}));
        QTRY_COMPARE_WITH_TIMEOUT(
            console->transcript(QStringLiteral("String(document.body.getAttribute('data-ready'))")),
            QStringLiteral("true"), 20000);
        QVERIFY(say(QStringLiteral("Are you there?")));
        QTRY_VERIFY_WITH_TIMEOUT(
            console->transcript(QStringLiteral("document.getElementById('transcript').textContent"))
                .contains(QStringLiteral("Are you there?")),
            20000);
    }

    // The diagnostics window shows the new sign-in after the server went away and came
    // back, with the credentials masked.
    void diagnosticsThroughAServerRestart()
    {
        if (!signedIn)
            QSKIP("not signed in");
        QVERIFY(console->act(QStringLiteral("click"), QStringLiteral("diagnosticsButton")));
        QTRY_VERIFY_WITH_TIMEOUT(!console->widget(QStringLiteral("DiagnosticsWindow")).isEmpty(), 10000);
        visitor.disconnectFromServer();
        // Lost, not shut down: a shutdown's stream error would end the session for good.
        prosody->kill();
        QTRY_VERIFY_WITH_TIMEOUT(statusText() != QStringLiteral("Подключено"), 30000);
        // Connecting again by itself: the availability selector says so too, not the state
        // the server confirmed for the session that is gone.
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключение"), 10000);
        QCOMPARE(console->text(QStringLiteral("text"),
                               {{QStringLiteral("within"), QStringLiteral("OnlineStateSelector")}}),
                 QStringLiteral("Подключение"));
        QVERIFY2(prosody->start(), qPrintable(prosody->errorString()));
        QTRY_COMPARE_WITH_TIMEOUT(statusText(), QStringLiteral("Подключено"), 120000);
        const auto lines = [this] {
            QStringList out;
            for (const QJsonValue& row :
                 console
                     ->ask({{QStringLiteral("cmd"), QStringLiteral("items")},
                            {QStringLiteral("name"), QStringLiteral("listXmpp")},
                            {QStringLiteral("within"), QStringLiteral("DiagnosticsWindow")}})
                     .value(QStringLiteral("rows"))
                     .toArray())
                out << row.toObject().value(QStringLiteral("texts")).toArray().first().toString();
            return out.join(QLatin1Char('\n'));
        };
        QTRY_VERIFY_WITH_TIMEOUT(lines().contains(QStringLiteral("<auth")), 20000);
        const QList<QByteArray> forms = secretForms(QStringLiteral("demo"), password);
        for (const QString& text : console->allTexts()) {
            for (const QByteArray& form : forms)
                QVERIFY2(!text.contains(QString::fromLatin1(form)),
                         qPrintable(QStringLiteral("a window shows ") + QString::fromLatin1(form)));
        }
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("DiagnosticsWindow")));
    }

    void leavesAndWroteNoPassword()
    {
        QVERIFY(console->act(QStringLiteral("close"), QStringLiteral("MainWindow")));
        QVERIFY2(console->process.waitForFinished(30000), "the console did not end after its window closed");
        QCOMPARE(console->process.exitStatus(), QProcess::NormalExit);
        QCOMPARE(console->process.exitCode(), 0);
        QVERIFY(QFile::exists(console->work + QStringLiteral("/vantorell.log")));
        const QStringList holding = TestFiles::filesHoldingAny({console->work, QDir::homePath()},
                                                               secretForms(QStringLiteral("demo"), password));
        QVERIFY2(holding.isEmpty(), qPrintable(holding.join(QLatin1Char('\n'))));
    }

    void cleanupTestCase()
    {
        visitor.disconnectFromServer();
        stopProcesses();
        if (prosody)
            prosody->stop();
    }
};

QTEST_GUILESS_MAIN(TestE2eProsody)
#include "tst_e2eprosody.moc"
