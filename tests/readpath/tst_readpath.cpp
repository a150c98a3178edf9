// The stream's read path against the stand-in, through a proxy that cuts what the server
// sends at chosen places: a visitor list must come out the same wherever it is cut, every
// other stanza must still reach its handler, and what reaches the log stays bounded and
// masked.

#include "support/ProtocolSession.h"

#include "Network/Diagnostics.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/XmppLogMask.h"
#include "support/ChunkingProxy.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/Secrets.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QMetaProperty>
#include <QtTest>

namespace {

// Every field of a visitor, in one text, to compare records whole.
QString dump(const Visitor* v)
{
    QStringList parts;
    const QMetaObject* meta = v->metaObject();
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i)
        parts << QString::fromLatin1(meta->property(i).name()) + QLatin1Char('=') +
                     meta->property(i).read(v).toString();
    parts << v->browserVersion << v->cityEn << v->companyId << v->countryEn << v->inviteState << v->trigger;
    QStringList keys = v->customFields.keys();
    keys.sort();
    for (const QString& key : keys)
        parts << key + QLatin1Char(':') + v->customFields.value(key);
    return parts.join(QLatin1Char('|'));
}

QString dump(const ProtocolRecorder::Difference& d)
{
    QStringList parts{QString::number(d.revision), d.ids.join(QLatin1Char(','))};
    QStringList fields = d.customFields;
    fields.sort();
    parts << fields.join(QLatin1Char(','));
    for (const Visitor* v : d.visitors)
        parts << dump(v);
    return parts.join(QLatin1Char('\n'));
}

using Cuts = std::function<QList<int>(const QByteArray&)>;

const QByteArray replyEnd = QByteArrayLiteral("</visitors></query></iq>");

} // namespace

Q_DECLARE_METATYPE(Cuts)

class TestReadPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void visitorListCut_data();
    void visitorListCut();
    void otherStanzas_data();
    void otherStanzas();
    void unaskedListDropped();
    void bigRepliesKeepTheLog();
    void shortenedLineStillMasked();

private:
    // Asks for the visitor list with the proxy holding what comes back, then lets it go cut
    // at the places that cuts() picks in the held bytes.
    void pollHeld(const std::function<QList<int>(const QByteArray&)>& cuts, bool messageBefore,
                  bool messageAfter);

    ProtocolSession session;
    ChunkingProxy proxy;
    QString reference; // the visitor list read in one piece
};

void TestReadPath::initTestCase()
{
    // Every line of the debug stream, for their lengths and content; the long lines stay out
    // of the test's own output.
    DebugCapture::install(DebugCapture::ShortLines);
    // As the core registers it for the console.
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    QVERIFY(session.startServer());
    QVERIFY(proxy.listen(session.port));
    session.port = proxy.port();

    ServiceScenario::Visitor v1, v2, v3;
    v1.elements = {{"jid", ProtocolSession::visitor("v1")},
                   {"chatState", "  "},
                   {"os", " Windows 7 "},
                   {"timeOnSite", "3725"},
                   {"country_code", "RU"},
                   {"city_ru", "Москва"},
                   {"country_ru", "Россия"},
                   {"currentPageTitle", "Shop & more <b>"},
                   {"referrer", "https://search.example/?q=a&b='c'"}};
    v1.keys = {{"Order", "17"}, {"Phone", "<a href='tel:1'>1</a>"}};
    v2.elements = {{"jid", ProtocolSession::visitor("v2")},
                   {"chatState", "chat"},
                   {"timeOnSite", "90000"},
                   {"customName", "Вера 😀 ✓"}};
    v2.keys = {{"Order", "3"}, {"Город", "Тверь"}};
    v3.elements = {{"jid", "nobody"}, {"currentOperator", "ANNA"}};
    session.scenario->visitors = {v1, v2, v3};
    session.scenario->revision = 9123456789012;

    QVERIFY(session.signIn());
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    reference = dump(session.recorder->differences.first());
    QVERIFY(reference.contains(QStringLiteral("Москва")));
    QVERIFY(reference.contains(QStringLiteral("Вера 😀 ✓")));
    QCOMPARE(session.recorder->differences.first().visitors.size(), 3);
    QCOMPARE(session.recorder->differences.first().revision, 9123456789012);
    session.recorder->clear();
}

void TestReadPath::cleanup()
{
    proxy.setPieceSize(0);
    session.recorder->clear();
}

void TestReadPath::pollHeld(const std::function<QList<int>(const QByteArray&)>& cuts, bool messageBefore,
                            bool messageAfter)
{
    proxy.hold();
    if (messageBefore)
        session.scenario->sendMessage(ProtocolSession::visitor("v1"), QStringLiteral("before"));
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(proxy.holds(replyEnd), 20000);
    if (messageAfter) {
        session.scenario->sendMessage(ProtocolSession::visitor("v2"), QStringLiteral("after"));
        QTRY_VERIFY_WITH_TIMEOUT(proxy.held().endsWith("</message>"), 20000);
    }
    proxy.release(cuts(proxy.held()));
}

void TestReadPath::visitorListCut_data()
{
    QTest::addColumn<Cuts>("cuts");
    QTest::addColumn<bool>("messageBefore");
    QTest::addColumn<bool>("messageAfter");
    QTest::addColumn<int>("pieceSize");

    const auto after = [](const char* marker, int offset) {
        return Cuts([marker, offset](const QByteArray& held) {
            const int at = held.indexOf(marker);
            return at < 0 ? QList<int>{} : QList<int>{at + offset};
        });
    };
    QTest::newRow("inside a tag") << after("<visitors>", 5) << false << false << 0;
    QTest::newRow("inside an end tag") << after("</visitor>", 4) << false << false << 0;
    QTest::newRow("inside an attribute") << after("consultant:visitorlistdiff", 11) << false << false << 0;
    QTest::newRow("inside the iq's id") << after(" id=", 6) << false << false << 0;
    QTest::newRow("inside an escaped character") << after("&amp;", 2) << false << false << 0;
    QTest::newRow("inside a two-byte character") << after("\xd0\x9c", 1) << false << false << 0;
    QTest::newRow("inside a four-byte character") << after("\xf0\x9f\x98\x80", 2) << false << false << 0;
    QTest::newRow("at every character of a word") << Cuts([](const QByteArray& held) {
        const int at = held.indexOf("\xd0\x92\xd0\xb5\xd1\x80\xd0\xb0"); // Вера
        QList<int> cuts;
        for (int i = 1; at >= 0 && i < 8; ++i)
            cuts << at + i;
        return cuts;
    }) << false << false << 0;
    QTest::newRow("between stanzas") << Cuts([](const QByteArray& held) {
        return QList<int>{held.indexOf("</message>") + 10};
    }) << true << false << 0;
    QTest::newRow("two stanzas in one read")
        << Cuts([](const QByteArray&) { return QList<int>{}; }) << true << false << 0;
    QTest::newRow("the list and the start of the next stanza")
        << Cuts([](const QByteArray& held) { return QList<int>{held.lastIndexOf("<body") + 3}; }) << false
        << true << 0;
    QTest::newRow("a stanza, the list and the start of another") << Cuts([](const QByteArray& held) {
        return QList<int>{held.indexOf("<visitors") + 2, held.lastIndexOf("<message") + 4};
    }) << true << true << 0;
    QTest::newRow("pieces of 61 bytes")
        << Cuts([](const QByteArray&) { return QList<int>{}; }) << true << true << 61;
}

void TestReadPath::visitorListCut()
{
    QFETCH(Cuts, cuts);
    QFETCH(bool, messageBefore);
    QFETCH(bool, messageAfter);
    QFETCH(int, pieceSize);
    proxy.setPieceSize(pieceSize);
    pollHeld(cuts, messageBefore, messageAfter);

    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    QCOMPARE(dump(session.recorder->differences.first()), reference);
    const int messages = int(messageBefore) + int(messageAfter);
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->count("messageReceived"), messages, 20000);
    if (messageBefore)
        QCOMPARE(session.recorder->order.first(), QStringLiteral("messageReceived"));
    if (messageAfter)
        QCOMPARE(session.recorder->last<TextNotification>("messageReceived")->text, QStringLiteral("after"));
    // The stream goes on afterwards.
    proxy.setPieceSize(0);
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 2, 20000);
    QCOMPARE(dump(session.recorder->differences.last()), reference);
}

void TestReadPath::otherStanzas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pieceSize");
    for (const char* kind : {"history", "operators", "quick responses", "seize", "visitor info", "message",
                             "typing", "availability"}) {
        QTest::newRow(qPrintable(QStringLiteral("%1, in one piece").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << 0;
        QTest::newRow(qPrintable(QStringLiteral("%1, in pieces of 5 bytes").arg(QLatin1String(kind))))
            << QString::fromLatin1(kind) << 5;
    }
}

void TestReadPath::otherStanzas()
{
    QFETCH(QString, kind);
    QFETCH(int, pieceSize);
    proxy.setPieceSize(pieceSize);
    proxy.setPieceWait([] { QTest::qWait(1); });
    const auto restore = qScopeGuard([this] { proxy.setPieceWait([] { QTest::qWait(20); }); });
    ProtocolRecorder& r = *session.recorder;
    ServiceScenario& s = *session.scenario;

    if (kind == QLatin1String("history")) {
        s.histories.insert(QStringLiteral("v1"),
                           {{ProtocolSession::visitor("v1"), ProtocolSession::operatorAddress("anna"), "text",
                             "Вера", "2026-03-01 14:05:09", "m1", "Привет", ""}});
        emit session.network->loadHistory(QStringLiteral("v1"));
        QTRY_COMPARE_WITH_TIMEOUT(r.histories.size(), 1, 20000);
        QCOMPARE(r.histories.first().first, QStringLiteral("v1"));
        QCOMPARE(r.histories.first().second->size(), 1);
    } else if (kind == QLatin1String("operators")) {
        s.operators = {{"bob", "Боб", "", "online", "", "true", "3,7"}};
        emit session.network->loadOperators();
        QTRY_COMPARE_WITH_TIMEOUT(r.operatorLists.size(), 1, 20000);
        QCOMPARE(r.operatorLists.first()->size(), 1);
        QCOMPARE(r.operatorLists.first()->first()->login, QStringLiteral("bob"));
    } else if (kind == QLatin1String("quick responses")) {
        s.quickResponses.insert(QStringLiteral("anna"), {{"u1", "Здравствуйте!", "a,b"}});
        emit session.network->loadQuickResponses();
        QTRY_COMPARE_WITH_TIMEOUT(r.ownResponses.size(), 1, 20000);
        QCOMPARE(r.ownResponses.first()->first()->text, QStringLiteral("Здравствуйте!"));
        QCOMPARE(r.ownResponses.first()->first()->tags, (QStringList{"a", "b"}));
    } else if (kind == QLatin1String("seize")) {
        emit session.network->sendSeizeVisitor(ProtocolSession::visitor("v7"), QStringLiteral("bob"));
        QTRY_COMPARE_WITH_TIMEOUT(r.seizedByYou, QStringList{"v7"}, 20000);
    } else if (kind == QLatin1String("visitor info")) {
        emit session.network->loadVisitorInfo(ProtocolSession::visitor("v2"));
        QTRY_COMPARE_WITH_TIMEOUT(r.infos.size(), 1, 20000);
        QCOMPARE(r.infos.first()->customName, QStringLiteral("Вера 😀 ✓"));
    } else if (kind == QLatin1String("message")) {
        s.sendMessage(ProtocolSession::visitor("v1"), QStringLiteral("Добрый день & <привет>"),
                      {{"displayName", "Вера"}});
        QTRY_COMPARE_WITH_TIMEOUT(r.count("messageReceived"), 1, 20000);
        QCOMPARE(r.last<TextNotification>("messageReceived")->text, QStringLiteral("Добрый день & <привет>"));
    } else if (kind == QLatin1String("typing")) {
        s.sendMessage(ProtocolSession::visitor("v1"), QStringLiteral("печатает"), {{"content", "partial"}});
        QTRY_COMPARE_WITH_TIMEOUT(r.count("typingReceived"), 1, 20000);
    } else if (kind == QLatin1String("availability")) {
        QSignalSpy changed(session.network, &Network::stateChanged);
        const Network::OnlineState next =
            session.network->state() == Network::Away ? Network::Dnd : Network::Away;
        emit session.network->setState(next);
        QTRY_COMPARE_WITH_TIMEOUT(session.network->state(), next, 20000);
    }
    QVERIFY(session.network->isConnected());
}

void TestReadPath::unaskedListDropped()
{
    // Taken ahead of the library's IQ, a list still counts only as the answer to a query.
    session.scenario->sendXml(
        QStringLiteral(
            "<iq xmlns='jabber:client' type='result' id='never-asked' from='chat.test' to='%1'>"
            "<query xmlns='consultant:visitorlistdiff'><revision>1</revision><ids>x</ids><visitors>"
            "<visitor><jid>x@visitor.chat.test</jid></visitor></visitors></query></iq>")
            .arg(session.scenario->clientJid));
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    // The stream's order: had the first been taken, it would be the first list here.
    QCOMPARE(dump(session.recorder->differences.first()), reference);
}

void TestReadPath::bigRepliesKeepTheLog()
{
    // Polls whose replies together are far bigger than the file log: the file must keep its
    // history, and no line anywhere may carry a whole reply.
    ServiceScenario::Visitor big;
    const QList<ServiceScenario::Visitor> saved = session.scenario->visitors;
    QList<ServiceScenario::Visitor> many;
    for (int i = 0; i < 4000; ++i) {
        ServiceScenario::Visitor v;
        v.elements = {{"jid", ProtocolSession::visitor(QStringLiteral("b%1").arg(i))},
                      {"currentPageTitle", QString(600, QLatin1Char('x'))}};
        many << v;
    }
    session.scenario->visitors = many;
    const auto restore = qScopeGuard([this, saved] { session.scenario->visitors = saved; });
    QSignalSpy lines(session.network, &Network::logMessage);
    DebugCapture::clear();
    Diagnostics::Log(QStringLiteral("before the polls"));
    for (int poll = 1; poll <= 5; ++poll) {
        emit session.network->sendVisitorListDiff(QStringLiteral("0"));
        QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), poll, 60000);
        QCOMPARE(session.recorder->differences.last().visitors.size(), 4000);
    }
    Diagnostics::Log(QStringLiteral("after the polls"));

    const QByteArray content = TestFiles::fileLogHolding("after the polls");
    QVERIFY(!QFile::exists(QStringLiteral("vantorell1.log")));
    QVERIFY(content.contains("before the polls"));
    QVERIFY(content.contains("4000 visitors updated."));
    QVERIFY2(content.size() < 2 * 1024 * 1024, QByteArray::number(content.size()));
    const int bound = Diagnostics::maxEntryLength + 200; // the note of the whole length and the suffix
    for (const QByteArray& line : content.split('\n'))
        QVERIFY2(QString::fromUtf8(line).size() <= bound, QByteArray::number(line.size()));
    for (const QList<QVariant>& line : qAsConst(lines))
        QVERIFY(line.at(0).toString().size() <= bound);
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        QVERIFY(line.text.size() <= bound);
}

void TestReadPath::shortenedLineStillMasked()
{
    // A password so long that its sign-in line is cut: the payload must be masked first.
    ProtocolSession second;
    second.standIn = std::make_unique<StandInServer>();
    const QString password = QString(Diagnostics::maxEntryLength, QLatin1Char('p')) + QStringLiteral("tail");
    second.standIn->scenario().addOperator(ProtocolSession::login(), password, QStringLiteral("Long"));
    second.scenario = &second.standIn->scenario();
    QObject::connect(second.standIn.get(), &StandInServer::queryReceived,
                     [&second](const QString& xmlns, const QString&) { second.queries << xmlns; });
    second.port = freeLoopbackPort();
    QVERIFY(second.standIn->listen(QHostAddress::LocalHost, second.port));
    second.network = new Network;
    second.network->setUiThread(QThread::currentThread());
    second.recorder = std::make_unique<ProtocolRecorder>(second.network);
    QSignalSpy lines(second.network, &Network::logMessage);
    QTRY_VERIFY_WITH_TIMEOUT(second.network->isInitialized(), 20000);
    second.network->editLoginFields([&](Network::LoginFields& fields) {
        fields.user = ProtocolSession::login();
        fields.password = password;
        fields.host = QStringLiteral("127.0.0.1");
        fields.port = second.port;
        fields.jid = ProtocolSession::login() + QLatin1Char('@') + ProtocolSession::domain();
    });
    emit second.network->login();
    QTRY_VERIFY_WITH_TIMEOUT(second.queries.contains(QStringLiteral("consultant:init")), 30000);

    const QByteArray payload = Secrets::saslPlain(ProtocolSession::login(), password);
    // Any stretch of the payload longer than the mask is a leak.
    const QString piece = QString::fromLatin1(payload.mid(payload.size() / 2, 24));
    bool sawAuth = false;
    for (const QList<QVariant>& line : qAsConst(lines)) {
        const QString text = line.at(0).toString();
        QVERIFY2(!text.contains(piece) && !text.contains(QStringLiteral("ppppppppppppppppppppppptail")),
                 qPrintable(text.left(300)));
        sawAuth =
            sawAuth || (text.startsWith(QLatin1String("<auth")) && text.contains(XmppLogMask::maskText()));
    }
    QVERIFY(sawAuth);
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        QVERIFY(!line.text.contains(piece));
    const QByteArray content = TestFiles::fileLogHolding("consultant:init");
    QVERIFY(!content.contains(piece.toLatin1()));
    QVERIFY(content.contains(XmppLogMask::maskText().toUtf8()));
}

QTEST_GUILESS_MAIN(TestReadPath)
#include "tst_readpath.moc"
