// The dispatch of arriving messages on its own: which signal each message reaches, which
// visitor records count, what is dropped, and the answer a redirect notice gets.

#include "Base/Endpoints.h"
#include "Network/DeliveryChecks.h"
#include "Network/HandOver.h"
#include "Network/IncomingDispatch.h"
#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/XmppMessage.h"
#include "support/Xml.h"

#include <QtTest>

// Builds message stanzas as XML text, parses them and runs them through a dispatch wired to stub
// links.
class TestIncomingDispatch : public QObject
{
    Q_OBJECT
private slots:
    void eachMessageToItsSignal_data();
    void eachMessageToItsSignal();
};

namespace {
QString visitorAddress(const QString& login)
{
    // A bare visitor address; rows add "/web" to make the sender's full address.
    return login + QLatin1Char('@') + Endpoints::visitorDomain();
}

QString message(const QString& from, const QString& attributes, const QString& children)
{
    // The stanza goes to the operator "op", the login the links report as their own; the
    // attributes are inserted raw, so each row chooses type and content.
    const QString to = QStringLiteral("op@") + Endpoints::chatDomain() + QStringLiteral("/Vantorell");
    return QStringLiteral("<message xmlns='jabber:client' id='m1' from='%1' to='%2' %3>%4</message>")
        .arg(from, to, attributes, children);
}

QString record(const QString& jid)
{
    // A visitor record carrying only a jid.
    return QStringLiteral("<visitor><jid>%1</jid></visitor>").arg(jid);
}
} // namespace

void TestIncomingDispatch::eachMessageToItsSignal_data()
{
    QTest::addColumn<QString>("xml");
    QTest::addColumn<QStringList>("emitted"); // in order, with what each carried
    QTest::addColumn<QStringList>("sent");    // the addresses of the stanzas sent
    const QString v1 = visitorAddress(QStringLiteral("v1"));
    const QString web = v1 + QStringLiteral("/web");
    const QString chat = QStringLiteral("type='chat' content='normal'");
    const QString hi = QStringLiteral("<body>hi</body>");
    QTest::newRow("text") << message(web, chat, hi) << QStringList{"message hi"} << QStringList();
    QTest::newRow("error") << message(web, QStringLiteral("type='error' content='normal'"), hi)
                           << QStringList() << QStringList();
    // A record naming the sender is emitted before the message it came with.
    QTest::newRow("record of the sender")
        << message(web, chat, hi + record(v1)) << QStringList{"visitor " + v1, "message hi"} << QStringList();
    QTest::newRow("record of another visitor")
        << message(web, chat, hi + record(visitorAddress(QStringLiteral("v2")))) << QStringList{"message hi"}
        << QStringList();
    // The record names v1, but it comes from another account and is dropped.
    QTest::newRow("record from another account")
        << message(QStringLiteral("bob@") + Endpoints::chatDomain() + QStringLiteral("/Vantorell"), chat,
                   hi + record(v1))
        << QStringList{"message hi"} << QStringList();
    // From the bare chat domain the record is accepted.
    QTest::newRow("record from the service") << message(Endpoints::chatDomain(), chat, hi + record(v1))
                                             << QStringList{"visitor " + v1, "message hi"} << QStringList();
    QTest::newRow("typing preview") << message(web, QStringLiteral("type='chat' content='partial'"),
                                               QStringLiteral("<body>h</body>"))
                                    << QStringList{"typing h"} << QStringList();
    // A partial message with no body emits nothing.
    QTest::newRow("empty typing preview")
        << message(web, QStringLiteral("type='chat' content='partial'"), QString()) << QStringList()
        << QStringList();
    // The seize signal carries the sender's login, v1, and the name after ":seize".
    QTest::newRow("seize") << message(web, chat, QStringLiteral("<body>:seize bob</body>"))
                           << QStringList{"seized v1 bob"} << QStringList();
    // Answered to each resource the visitor is known with.
    QTest::newRow("redirect notice") << message(web, chat,
                                                QStringLiteral("<body>:notify redirect bob please</body>"))
                                     << QStringList{"redirect bob"}
                                     << QStringList{web + QStringLiteral("/a"), web + QStringLiteral("/b")};
}

void TestIncomingDispatch::eachMessageToItsSignal()
{
    QFETCH(QString, xml);
    QFETCH(QStringList, emitted);
    QFETCH(QStringList, sent);
    NotificationParser parser;
    DeliveryChecks deliveries([](const XmppMessage&) {});
    // Deliveries are meant for the thread running the test itself.
    HandOver handOver([] { return QThread::currentThread(); });
    QStringList sentTo;
    IncomingDispatch::Links links;
    links.timeOffset = [] { return 0; };
    links.ownLogin = [] { return QStringLiteral("op"); };
    links.resourcesOf = [](const QString&) { return QStringList{QStringLiteral("a"), QStringLiteral("b")}; };
    // Only the address of each stanza sent is recorded.
    links.send = [&sentTo](const XmppMessage& message) { sentTo.append(message.to()); };
    IncomingDispatch dispatch(parser, deliveries, handOver, links);

    QStringList heard;
    connect(&dispatch, &IncomingDispatch::messageReceived, this,
            [&heard](TextNotification* text) { heard << QStringLiteral("message ") + text->text; });
    connect(&dispatch, &IncomingDispatch::typingReceived, this,
            [&heard](TypingNotification* typing) { heard << QStringLiteral("typing ") + typing->text; });
    connect(&dispatch, &IncomingDispatch::redirectReceived, this, [&heard](RedirectNotification* redirect) {
        heard << QStringLiteral("redirect ") + redirect->login;
    });
    connect(&dispatch, &IncomingDispatch::visitorSeized, this,
            [&heard](const QString& vid, const QString& login) { heard << "seized " + vid + ' ' + login; });
    // The receiver adopts the visitor.
    connect(&dispatch, &IncomingDispatch::udpateVisitorInfo, this, [&heard](Visitor* visitor) {
        heard << QStringLiteral("visitor ") + visitor->jid;
        delete visitor;
    });

    XmppMessage stanza;
    stanza.parse(TestXml::dom(xml));
    dispatch.dispatch(stanza);
    // Compared before any event is processed, so every expected signal must be emitted within
    // dispatch itself.
    QCOMPARE(heard, emitted);
    QCOMPARE(sentTo, sent);
    // The records the receivers read are released after them.
    QCoreApplication::sendPostedEvents();
    // Outside an event loop, deferred deletes run only when asked for by type.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QTEST_GUILESS_MAIN(TestIncomingDispatch)
#include "tst_incomingdispatch.moc"
