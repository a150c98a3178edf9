// The stream's read path against the stand-in, through a proxy that cuts what the server
// sends at chosen places: a visitor list must come out the same wherever it is cut, every
// other stanza must still reach its handler, and what reaches the log stays bounded and
// masked. What no parse may see (stanzas nested too deep, one that never ends) is kept out
// before the library parses it, against prosody as against the stand-in.

#include "support/ProtocolSession.h"

#include "Base/Diagnostics.h"
#include "Base/Endpoints.h"
#include "Base/Settings.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/VisitorListStripper.h"
#include "Network/Xmpp/XmlFramer.h"
#include "Network/Xmpp/XmppReadGate.h"
#include "Network/Xmpp/XmppStreamGuard.h"
#include "Network/XmppLogMask.h"
#include "support/ChunkingProxy.h"
#include "support/DebugCapture.h"
#include "support/FreePort.h"
#include "support/NetworkTest.h"
#include "support/ProsodyServer.h"
#include "support/Secrets.h"
#include "support/TestAuthority.h"
#include "support/TestFiles.h"
#include "support/VisitorDump.h"
#include "support/Xml.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QHash>
#include <QMetaProperty>
#include <QTemporaryDir>
#include <QXmppClient.h>
#include <QXmppIq.h>
#include <QXmppNonSASLAuth.h>
#include <QXmppOutgoingClient.h>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

using TestVisitors::dump;

// Both difference types render through the same dump, so the recorder's list and the extension's
// list compare as plain strings.
QString dump(const ProtocolRecorder::Difference& d)
{
    return dump(d.revision, d.ids, d.customFields, d.visitors);
}

QString dump(const VisitorRecords::Difference& d)
{
    return dump(d.revision, d.ids, d.customFields, d.visitors);
}

// Top-level elements as the library's stream reads them: inside its root, with its
// namespaces, in one tree (the element keeps it alive).
QDomElement asTheStreamReads(const QByteArray& elements)
{
    // Wrapping the bytes in the stream's root gives their elements the jabber:client default
    // namespace and the stream prefix, as the library sees a stanza.
    return TestXml::dom(
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>" + elements +
        "</stream:stream>");
}

// The visitor list in the bytes of a reply, as the extension reads it from the library's
// tree; "" when the stream could not read it.
QString listInTheTree(const QByteArray& reply)
{
    const QDomElement iq = asTheStreamReads(reply).firstChildElement();
    // A null first child means the wrapped bytes did not parse. The function then returns "", and
    // callers check that the result is not empty.
    if (iq.isNull())
        return QString();
    // The iq's first child is the query that readDifference reads.
    VisitorRecords::Difference d = VisitorRecords::readDifference(iq.firstChildElement());
    const QString text = dump(d);
    // The difference holds the visitors as raw pointers, so they are deleted once dumped.
    qDeleteAll(d.visitors);
    return text;
}

QByteArray listReply(const QByteArray& records)
{
    // A fixed reply with id q1, revision 5 and ids "a,,b". Only the records vary; they are spliced
    // between <visitors> and its end tag.
    return "<iq type='result' id='q1' from='chat.test' to='anna@chat.test/Vantorell'>"
           "<query xmlns='consultant:visitorlistdiff'><revision>5</revision><ids>a,,b</ids>"
           "<visitors>" +
           records + "</visitors></query></iq>";
}

using Cuts = std::function<QList<int>(const QByteArray&)>;

// The reply's last bytes. pollHeld and bigListCut wait for them to know the proxy holds the whole
// reply.
const QByteArray replyEnd = QByteArrayLiteral("</visitors></query></iq>");

// A message whose body is followed by elements nested to the given depth, the message
// counting 1.
QByteArray deepMessage(int depth, const QByteArray& attributes = QByteArray())
{
    // The message is level 1 and body sits at level 2, so depth-1 nested <a> reach the given
    // depth. deepMessage(3) is "<message type='chat'><body>deep</body><a><a></a></a></message>",
    // with its innermost <a> at level 3.
    const int levels = depth - 1;
    return "<message type='chat'" + attributes + "><body>deep</body>" + QByteArray("<a>").repeated(levels) +
           QByteArray("</a>").repeated(levels) + "</message>";
}

// The units the framer finds in bytes read in pieces of pieceSize (0: whole), each as its
// bytes, "refused:" before those of one nested too deep, "too long" where the bytes passed
// the bound.
QByteArrayList framedUnits(const QByteArray& bytes, int pieceSize, qint64 maxBytes = 0)
{
    XmlFramer framer;
    framer.setLimits(XmppStreamGuard::maxDepth, maxBytes);
    QByteArrayList units;
    // begin is an offset into the whole input, so a unit whose start and end fall in different
    // pieces is still cut out whole.
    qint64 begin = -1;
    bool deep = false;
    for (qint64 from = 0; from < bytes.size();) {
        // With pieceSize 7 and 20 bytes, pieces of 7, 7 and 6 bytes start at 0, 7 and 14.
        // pieceSize 0 feeds everything in one call.
        const qint64 size = pieceSize > 0 ? qMin<qint64>(pieceSize, bytes.size() - from) : bytes.size();
        QVector<XmlFramer::Mark> marks;
        framer.feed(bytes.constData() + from, size, &marks);
        for (const XmlFramer::Mark& mark : qAsConst(marks)) {
            if (mark.kind == XmlFramer::Mark::Begins) {
                // Mark offsets are relative to the piece just fed, so the piece's start is added.
                // A new unit also clears the deep flag left by the one before.
                begin = from + mark.at;
                deep = false;
            } else if (mark.kind == XmlFramer::Mark::TooDeep) {
                deep = true;
            } else if (mark.kind == XmlFramer::Mark::TooLong) {
                units << "too long";
            } else {
                units << (deep ? "refused:" : "") + bytes.mid(int(begin), int(from + mark.at - begin));
            }
        }
        from += size;
    }
    return units;
}

} // namespace

// Registers the cut picker so it can serve as a QTest data column.
Q_DECLARE_METATYPE(Cuts)

class TestReadPath : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void framedUnits_data();
    void framedUnits();
    void unitBound_data();
    void unitBound();
    void deepStanzasLeftOut_data();
    void deepStanzasLeftOut();
    void endlessStanzaEndsTheStream();
    void strippedAsTheTree_data();
    void strippedAsTheTree();
    void visitorListCut_data();
    void visitorListCut();
    void bigListCut_data();
    void bigListCut();
    void unreadableListsLeftOut_data();
    void unreadableListsLeftOut();
    void otherStanzas_data();
    void otherStanzas();
    void unreadableStanzaLeftOut_data();
    void unreadableStanzaLeftOut();
    void stanzaTheLibraryRefusesEndsTheStream();
    void unaskedListDropped_data();
    void unaskedListDropped();
    void recordsGoWithTheirReply_data();
    void recordsGoWithTheirReply();
    void gateStandsOnTheSession();
    void gateNeedsTheLibrarysSlot_data();
    void gateNeedsTheLibrarysSlot();
    void bigRepliesKeepTheLog();
    void hourOfPollsKeepsTheLog();
    void maskHidesThePayload_data();
    void maskHidesThePayload();
    void shortenedLineStillMasked();

private:
    // Asks for the visitor list with the proxy holding what comes back, then lets it go cut
    // at the places that cuts() picks in the held bytes.
    void pollHeld(const std::function<QList<int>(const QByteArray&)>& cuts, bool messageBefore,
                  bool messageAfter);

    // prosody with the console signed in, and a visitor of the visitors' host signed in too;
    // it serves the rows of one test function.
    bool startProsody();
    void stopProsody();

    // After initTestCase, this session's port is the proxy's, so every read the session makes
    // passes the proxy.
    ProtocolSession session;
    // Sits between the StandInServer and the session, and holds, cuts or injects bytes on their
    // way to the client.
    ChunkingProxy proxy;
    QString reference; // the visitor list read in one piece
    // The StandInServer's own port, for a client that must bypass the proxy.
    quint16 standInPort = 0;

    // Holds the certificate and key files the authority issues for prosody.
    QTemporaryDir certificates;
    std::unique_ptr<TestAuthority> authority;
    std::unique_ptr<ProsodyServer> prosody;
    Network* prosodyNetwork = nullptr;
    std::unique_ptr<ProtocolRecorder> prosodyRecorder;
    std::unique_ptr<NetworkRelay> prosodyRelay;
    std::unique_ptr<QXmppClient> prosodyVisitor;
};

void TestReadPath::initTestCase()
{
    // The long lines stay out of the test's own output.
    DebugCapture::install(DebugCapture::ShortLines);
    // As the core registers it for the console.
    qRegisterMetaType<QVector<Visitor*>>("QVector<Visitor*>");
    // The server starts first and the proxy listens toward its port. Only then is session.port
    // swapped for the proxy's, so signIn connects through the proxy.
    QVERIFY(session.startServer());
    QVERIFY(proxy.listen(session.port));
    standInPort = session.port;
    session.port = proxy.port();

    // The field values carry spaces, markup characters, Cyrillic and emoji, so any cut or strip
    // that mangles text changes the dump. v3 has the bare jid "nobody".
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
    // 9123456789012 is beyond 32 bits, so the revision must survive as a 64-bit number.
    session.scenario->revision = 9123456789012;

    QVERIFY(session.signIn());
    // One whole poll sets the reference that every cut read is compared with. The recorder is
    // cleared afterwards so that tests count from zero.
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
    // Later tests read whole unless they set a piece size again.
    proxy.setPieceSize(0);
    session.recorder->clear();
    if (QTest::currentTestFailed() && prosody)
        qWarning().noquote() << "prosody log (tail):" << prosody->log().right(3000);
}

void TestReadPath::init()
{
    // prosody serves one test function: it is stopped before every other function but kept across
    // the rows of deepStanzasLeftOut. There, startProsody returns at once while both sign-ins are
    // still up.
    if (prosody && QTest::currentTestFunction() != QLatin1String("deepStanzasLeftOut"))
        stopProsody();
}

void TestReadPath::cleanupTestCase()
{
    stopProsody();
}

void TestReadPath::stopProsody()
{
    // The visitor disconnects before its client, the recorder, the relay, the network and the
    // server are released, with the server last.
    if (prosodyVisitor)
        prosodyVisitor->disconnectFromServer();
    prosodyVisitor.reset();
    prosodyRecorder.reset();
    prosodyRelay.reset();
    NetworkTest::deleteNetwork(prosodyNetwork);
    prosody.reset();
}

bool TestReadPath::startProsody()
{
    // The running server is reused only when the visitor and the console session are both still
    // connected.
    if (prosodyVisitor && prosodyVisitor->isConnected() && prosodyNetwork->isConnected())
        return true;
    const QString visitors = QStringLiteral("visitor.") + Endpoints::chatDomain();
    authority = std::make_unique<TestAuthority>(certificates.path(), QStringLiteral("read path"));
    // Two certificates are issued: one for the chat domain and one for the visitors' host. Any
    // failure makes the start return false.
    if (!authority->isValid() || !authority->issue(Endpoints::chatDomain(), QStringLiteral("chat")) ||
        !authority->issue(visitors, QStringLiteral("visitors")))
        return false;
    authority->trustInThisProcess();
    // The server gets the console's operator account; the visitors' host gets the guest account
    // that the visitor client signs in with.
    prosody = std::make_unique<ProsodyServer>(
        Endpoints::chatDomain(), authority->certificateFile(QStringLiteral("chat")),
        authority->keyFile(QStringLiteral("chat")),
        QList<ProsodyServer::Account>{{ProtocolSession::login(), QStringLiteral("op-secret")}});
    prosody->addHost(visitors, authority->certificateFile(QStringLiteral("visitors")),
                     authority->keyFile(QStringLiteral("visitors")),
                     {{QStringLiteral("guest"), "guest-secret"}});
    if (!prosody->start()) {
        qWarning().noquote() << prosody->errorString();
        return false;
    }
    // The service's socket is made after the authority is trusted.
    prosodyNetwork = NetworkTest::makeNetwork();
    prosodyNetwork->setUiThread(QThread::currentThread());
    prosodyRecorder = std::make_unique<ProtocolRecorder>(prosodyNetwork);
    prosodyRelay = std::make_unique<NetworkRelay>(prosodyNetwork);
    NetworkTest::signIn(prosodyNetwork, ProtocolSession::login(), QStringLiteral("op-secret"),
                        QStringLiteral("127.0.0.1"), prosody->port());

    prosodyVisitor = std::make_unique<QXmppClient>();
    QXmppConfiguration configuration;
    configuration.setCaCertificates(authority->caCertificates());
    configuration.setJid(QStringLiteral("guest@") + visitors + QStringLiteral("/web"));
    configuration.setPassword(QStringLiteral("guest-secret"));
    configuration.setHost(QStringLiteral("127.0.0.1"));
    configuration.setPort(prosody->port());
    configuration.setStreamSecurityMode(QXmppConfiguration::TLSRequired);
    // TLS is required against the authority's CA, and reconnection is off, so a dropped visitor
    // connection stays dropped instead of being hidden by a new one.
    configuration.setAutoReconnectionEnabled(false);
    prosodyVisitor->connectToServer(configuration);
    // True only when both the visitor and the console session are connected within 30 seconds.
    return QTest::qWaitFor([this] { return prosodyVisitor->isConnected() && prosodyNetwork->isConnected(); },
                           30000);
}

void TestReadPath::framedUnits_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArrayList>("units");

    const QByteArray open =
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>";
    const QByteArray message = "<message to='a'><body>x &amp; y</body></message>";
    // The XML declaration yields no unit. The stream's open tag and its end tag are units of their
    // own, and the newline and space between units are skipped.
    QTest::newRow("the stream's tags and a stanza")
        << "<?xml version='1.0'?>" + open + "\n" + message + " </stream:stream>"
        << QByteArrayList{open, message, "</stream:stream>"};
    QTest::newRow("empty stanzas and white space")
        << open + "<a/> \r\n\t<b x='/>'/>" << QByteArrayList{open, "<a/>", "<b x='/>'/>"};
    // A stanza exactly at maxDepth passes; one level more is refused, and so are stanzas down to
    // 30,000 levels.
    QTest::newRow("at the bound") << deepMessage(XmppStreamGuard::maxDepth)
                                  << QByteArrayList{deepMessage(XmppStreamGuard::maxDepth)};
    QTest::newRow("one level beyond")
        << deepMessage(XmppStreamGuard::maxDepth + 1)
        << QByteArrayList{"refused:" + deepMessage(XmppStreamGuard::maxDepth + 1)};
    QTest::newRow("30,000 levels") << deepMessage(30000) << QByteArrayList{"refused:" + deepMessage(30000)};
    // The message plus maxDepth-1 <a> reach the bound, so <b/> sits one level beyond it and is
    // refused though empty.
    const QByteArray emptyDeep = "<message>" + QByteArray("<a>").repeated(XmppStreamGuard::maxDepth - 1) +
                                 "<b/>" + QByteArray("</a>").repeated(XmppStreamGuard::maxDepth - 1) +
                                 "</message>";
    QTest::newRow("an empty element beyond the bound") << emptyDeep << QByteArrayList{"refused:" + emptyDeep};
    // The 5000 siblings only ever reach level 3, which is within the bound.
    const QByteArray siblings = "<message>" + QByteArray("<a><b/></a>").repeated(5000) + "</message>";
    QTest::newRow("siblings are not levels") << siblings << QByteArrayList{siblings};
    // Three hundred tags are hidden in each of an escaped attribute value, CDATA, a comment and a
    // processing instruction. None of them counts as a level.
    const QByteArray hidden = "<message x='" + QByteArray("&lt;a>").repeated(300) + "'><body><![CDATA[" +
                              QByteArray("<a>").repeated(300) + "]]><!--" + QByteArray("<a>").repeated(300) +
                              "--><?pi " + QByteArray("<a>").repeated(300) + "?></body></message>";
    QTest::newRow("tags in values, CDATA, comments and instructions") << hidden << QByteArrayList{hidden};
    // Only the deep stanza is refused; the messages around it come out unchanged.
    QTest::newRow("a deep stanza between two others")
        << open + message + deepMessage(20000, " id='d'") + message
        << QByteArrayList{open, message, "refused:" + deepMessage(20000, " id='d'"), message};
    const QByteArray multiByte = "<message><body>\xd0\x92\xd0\xb5\xf0\x9f\x98\x80</body></message>";
    QTest::newRow("characters of several bytes") << multiByte << QByteArrayList{multiByte};
}

void TestReadPath::framedUnits()
{
    // Wherever the bytes are cut, the same units, and the same ones refused before anything
    // parses them.
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArrayList, units);
    QCOMPARE(::framedUnits(bytes, 0), units);
    // A piece of 4096 is larger than some inputs, and qMin in framedUnits then feeds the rest in
    // one call.
    for (int piece : {1, 2, 3, 7, 61, 4096})
        QCOMPARE(::framedUnits(bytes, piece), units);
}

void TestReadPath::unitBound_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("tooLong");
    // "<message><body>" is 15 bytes and "</body></message>" is 17, so 968 x's make a unit of
    // exactly 1000 bytes. The next row adds one x, for 1001.
    const QByteArray body = QByteArray(1000 - 32, 'x');
    const QByteArray atTheBound = "<message><body>" + body + "</body></message>";
    QTest::newRow("at the bound") << atTheBound << false;
    QTest::newRow("one byte more") << "<message><body>x" + body + "</body></message>" << true;
    // An unclosed unit of 5015 bytes must be caught without its end ever arriving.
    QTest::newRow("never closed") << "<message><body>" + QByteArray(5000, 'x') << true;
    QTest::newRow("white space before is not counted") << QByteArray(5000, ' ') + atTheBound << false;
    // After "<a/>" ends, 1001 x's of text outside any element go past the bound.
    QTest::newRow("text outside any element counts") << "<a/>" + QByteArray(1001, 'x') << true;
    QTest::newRow("many units, each within") << atTheBound.repeated(50) << false;
}

void TestReadPath::unitBound()
{
    // A bound of 1000 bytes here; the gate's is XmppReadGate::maxUnitBytes.
    QFETCH(QByteArray, bytes);
    QFETCH(bool, tooLong);
    // Pieces of 999 bytes are one less than the bound, so the count must carry over from one read
    // to the next.
    for (int piece : {0, 1, 100, 999}) {
        QCOMPARE(::framedUnits(bytes, piece, 1000).contains("too long"), tooLong);
    }
}

void TestReadPath::deepStanzasLeftOut_data()
{
    QTest::addColumn<int>("depth");
    QTest::addColumn<bool>("delivered");
    QTest::newRow("at the bound") << XmppStreamGuard::maxDepth << true;
    QTest::newRow("one level beyond") << XmppStreamGuard::maxDepth + 1 << false;
    QTest::newRow("20,000 levels") << 20000 << false;
    QTest::newRow("30,000 levels") << 30000 << false;
}

void TestReadPath::deepStanzasLeftOut()
{
    // A message nested far deeper than any parse of the library survives (prosody passes
    // it on under its stanza limit) is left out before anything parses it: the session goes
    // on and the next message arrives.
    QFETCH(int, depth);
    QFETCH(bool, delivered);
    QVERIFY2(startProsody(), "prosody or the sign-ins did not come up");
    // The messages go through prosody, which passes the deep one on, so the gate meets it as a
    // real server delivers it.
    ProtocolRecorder& r = *prosodyRecorder;
    r.clear();
    DebugCapture::clear();
    QSignalSpy states(prosodyNetwork, &Network::stateChanged);
    QSignalSpy xmppErrors(prosodyRelay.get(), &NetworkRelay::XmppError);
    QSignalSpy socketErrors(prosodyRelay.get(), &NetworkRelay::SocketError);

    const QString to = NetworkTest::ownAddress(ProtocolSession::login()) + QStringLiteral("/Vantorell");
    const QByteArray id = "deep-" + QByteArray::number(depth);
    const QByteArray deep = deepMessage(depth, " to='" + to.toUtf8() + "' id='" + id + "'");
    // Raw bytes go out through the visitor's stream, so the nested elements are sent exactly as
    // written.
    auto* stream = prosodyVisitor->findChild<QXmppOutgoingClient*>();
    QVERIFY(stream);
    QVERIFY(stream->sendData(deep));
    QXmppMessage after(QString(), to, QStringLiteral("after ") + QString::fromLatin1(id));
    after.setType(QXmppMessage::Chat);
    QVERIFY(prosodyVisitor->sendPacket(after));

    // Two messages arrive when the deep one is delivered, otherwise only the "after" one. Either
    // way the last text is "after", so the order holds.
    QTRY_COMPARE_WITH_TIMEOUT(r.count("messageReceived"), delivered ? 2 : 1, 30000);
    QCOMPARE(r.last<TextNotification>("messageReceived")->text,
             QStringLiteral("after ") + QString::fromLatin1(id));
    if (delivered)
        QCOMPARE(qobject_cast<TextNotification*>(r.received.first().second)->text, QStringLiteral("deep"));
    bool logged = false;
    // The refusal, with the visitor's address and this row's id, must be logged exactly when the
    // deep message was left out.
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        logged =
            logged || (line.text.startsWith(QStringLiteral("Refused a stanza nested deeper than 100 levels: "
                                                           "<message> from \"guest@visitor.")) &&
                       line.text.contains(QStringLiteral("id \"%1\"").arg(QString::fromLatin1(id))));
    QCOMPARE(logged, !delivered);
    // The same session all along.
    QVERIFY(prosodyNetwork->isConnected());
    QVERIFY(states.isEmpty());
    QVERIFY(xmppErrors.isEmpty());
    QVERIFY(socketErrors.isEmpty());
}

void TestReadPath::pollHeld(const std::function<QList<int>(const QByteArray&)>& cuts, bool messageBefore,
                            bool messageAfter)
{
    // With the proxy holding, the optional "before" message lands in the held bytes ahead of the
    // reply.
    proxy.hold();
    if (messageBefore)
        session.scenario->sendMessage(ProtocolSession::visitor("v1"), QStringLiteral("before"));
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(proxy.holds(replyEnd), 20000);
    if (messageAfter) {
        session.scenario->sendMessage(ProtocolSession::visitor("v2"), QStringLiteral("after"));
        // The "after" message is held behind the reply, so the release cuts can fall across both.
        QTRY_VERIFY_WITH_TIMEOUT(proxy.held().endsWith("</message>"), 20000);
    }
    // The cut positions are computed on the held bytes; then the proxy lets everything go.
    proxy.release(cuts(proxy.held()));
}

void TestReadPath::endlessStanzaEndsTheStream()
{
    // A stanza one byte past the gate's bound, still open: the stream is ended with the reason
    // told to the server, not held whole, and the session comes back by itself.
    DebugCapture::clear();
    QSignalSpy started(session.standIn.get(), &StandInServer::sessionStarted);
    QSignalSpy lines(session.network, &Network::logMessage);
    QSignalSpy xmppErrors(session.network, &Network::XmppError);
    const QByteArray start = "<message from='" + ProtocolSession::visitor("v1").toUtf8() + "' to='" +
                             session.scenario->clientJid.toUtf8() + "' type='chat' id='endless'><body>";
    // A buffer of maxUnitBytes+1 bytes. The start tag and <body> overwrite its start, the rest
    // stays 'x', and no end tag ever comes.
    QByteArray endless(int(XmppReadGate::maxUnitBytes) + 1, 'x');
    endless.replace(0, start.size(), start);
    // Sent straight to the client in 1 MiB pieces; the whole size must go out.
    QCOMPARE(proxy.sendToClient(endless, 1024 * 1024), qint64(endless.size()));
    // Releases the large buffer.
    endless.clear();

    // fileLogHolding returns the file log once it holds the line, and the reason is checked there.
    const QByteArray logged = TestFiles::fileLogHolding("Ended the stream");
    QVERIFY2(logged.contains(
                 "Ended the stream: <message> from \"v1@visitor.chat.test\" id \"endless\" went past " +
                 QByteArray::number(XmppReadGate::maxUnitBytes) + " bytes; connecting again"),
             logged.right(2000).constData());
    // A new session starts on its own, and the network must be connected again within 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && session.network->isConnected(), 30000);
    bool told = false;
    // Among the lines whose third argument is false, which these checks read as sent by the
    // client, one must carry <policy-violation.
    for (const QList<QVariant>& line : qAsConst(lines))
        told = told ||
               (!line.at(2).toBool() && line.at(0).toString().contains(QLatin1String("<policy-violation")));
    QVERIFY(told);
    // No XmppError is expected: the stream is ended on purpose, not lost.
    QVERIFY(xmppErrors.isEmpty());
    // The new stream reads as before.
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    QCOMPARE(dump(session.recorder->differences.first()), reference);
}

void TestReadPath::strippedAsTheTree_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("keptChars");
    QTest::addColumn<bool>("stripped"); // the records are taken out before the stream

    const QByteArray full =
        "<visitor><browserName>Firefox</browserName><browserType>desktop</browserType>"
        "<browserVersion>120</browserVersion><chatState> chat </chatState><city_en>Moscow</city_en>"
        "<city_ru>Москва</city_ru><companyId>17</companyId><country_en>Russia</country_en>"
        "<country_ru>Россия</country_ru><country_code>RU</country_code><currentOperator>Anna</"
        "currentOperator>"
        "<currentPageTitle>Shop &amp; more</currentPageTitle><currentUrl>https://shop.example/?a=1&amp;b=2"
        "</currentUrl><customName>Вера 😀</customName><inviteState>none</inviteState><ip>10.0.0.1</ip>"
        "<jid>v1@visitor.chat.test</jid><operatorDisplayName>Anna A</operatorDisplayName><org>ACME</org>"
        "<os> Windows 10 </os><referrer>https://search.example/</referrer><timeOnSite>3725</timeOnSite>"
        "<trigger>t</trigger><viewedPages>3</viewedPages><visits>2</visits>"
        "<keys><key><name>Order</name><value>17</value></key><key><name>Город</name><value>Тверь</value>"
        "</key></keys></visitor>";
    const QByteArray second = "<visitor><jid>v2@visitor.chat.test</jid><keys><key><name>Order</name>"
                              "<value>3</value></key></keys></visitor>";
    // Each row puts the full record first, then the row's records, then second, all in one reply.
    // kept defaults to 0 and stripped to true.
    const auto row = [&](const char* name, const QByteArray& records, int kept = 0, bool stripped = true) {
        QTest::newRow(name) << listReply(full + records + second) << kept << stripped;
    };
    row("whole records", "");
    // Fields of spaces, tabs and newlines only must come out as the tree reads them.
    row("white space only", "<visitor><jid>w</jid><city_ru>   </city_ru><chatState>\n\t</chatState>"
                            "<os> </os></visitor>");
    row("CDATA", "<visitor><jid>c</jid><currentPageTitle><![CDATA[a <b> & </visitor>]]></currentPageTitle>"
                 "<city_ru><![CDATA[  ]]></city_ru></visitor>");
    row("references", "<visitor><jid>r</jid><referrer>a&amp;b&lt;&#x41;&#1052;&quot;&apos;</referrer>"
                      "<city_en>&#32;</city_en><org> &amp; </org></visitor>");
    // A <visitor> inside a comment or a processing instruction is no record.
    row("comments and instructions", "<!-- <visitor><jid>no</jid></visitor> --><visitor><jid>p</jid>"
                                     "<os><!-- x -->Linux<?pi x?></os><?pi <visitor>?></visitor>");
    row("elements inside a field", "<visitor><jid>n</jid><currentUrl>a<b>c</b>d</currentUrl></visitor>");
    // Duplicate fields, duplicate values and a second keys element must resolve as the tree
    // resolves them.
    row("a field twice, a key twice", "<visitor><jid>first@x</jid><jid>second@x</jid><keys><key><name>K"
                                      "</name><value>1</value><value>2</value></key><key><name>K</name>"
                                      "<value>3</value></key></keys><keys><key><name>L</name></key></keys>"
                                      "</visitor>");
    row("an empty record", "<visitor/><visitor></visitor>");
    row("markup characters in attributes", "<visitor kind='a>b' other=\"c/>d\"><jid a='>'>q</jid></visitor>");
    // Text and a record wrapped in another element sit between records; whatever the tree reads of
    // them is the expected list.
    row("other things between the records", " text <other><visitor><jid>inside</jid></visitor></other>"
                                            "<visitor><jid>after</jid></visitor>\n");
    row("a record in a namespace of its own", "<visitor xmlns='urn:other'><jid>ns</jid></visitor>");
    QByteArray many;
    // 3000 records with key names N0 to N6, so stripping runs through many batches.
    for (int i = 0; i < 3000; ++i)
        many += "<visitor><jid>m" + QByteArray::number(i) +
                "@x</jid><city_ru>Тверь</city_ru><keys><key><name>N" + QByteArray::number(i % 7) +
                "</name><value>" + QByteArray::number(i) + "</value></key></keys>" + "</visitor>";
    row("records in many batches", many);
    // The same records, with the first 20000 characters kept for the log.
    row("the first records kept for the log", many, 20000);
    // Counted as the log decodes them: a lead byte with nothing after it is one character.
    const QByteArray brokenText = QByteArray("\xf0 ").repeated(200);
    // Eight records each hold 200 lead bytes with a space after each, followed by the full record,
    // with 700 characters kept. The kept prefix must match when counted in decoded characters, not
    // bytes.
    QTest::newRow("broken UTF-8 kept for the log")
        << listReply(("<visitor><jid>u</jid><os>" + brokenText + "</os></visitor>").repeated(8) + full) << 700
        << true;

    // Left as they are: the stream reads them its usual way.
    row("every record within the kept part", "", 1 << 20, false);
    // Not lists: they reach the stream whole.
    QTest::newRow("an error reply") << QByteArray(listReply(full).replace("'result'", "'error'")) << 0
                                    << false;
    QTest::newRow("the query not first")
        << QByteArray(listReply(full).replace("<query", "<other/><query")) << 0 << false;
    QTest::newRow("the query's namespace by prefix")
        << QByteArray(listReply(full)
                          .replace("<query xmlns='consultant:visitorlistdiff'",
                                   "<c:query xmlns:c='consultant:visitorlistdiff'")
                          .replace("</query>", "</c:query>"))
        << 0 << false;
    // Read by name, as the tree's records are: the prefix's declaration is not needed.
    QTest::newRow("a prefix declared outside the records")
        << QByteArray(listReply(full + "<visitor><p:jid>x</p:jid><jid>y</jid></visitor>")
                          .replace("<visitors>", "<visitors xmlns:p='urn:p'>"))
        << 0 << true;
    // The visitor already sits 4 levels down (iq, query, visitors, visitor), so maxDepth more <d>
    // levels push the record past the guard's bound. Such a reply is not stripped.
    QByteArray deep = "<visitor><jid>deep</jid>";
    for (int i = 0; i < XmppStreamGuard::maxDepth; ++i)
        deep += "<d>";
    for (int i = 0; i < XmppStreamGuard::maxDepth; ++i)
        deep += "</d>";
    row("nested beyond the guard's bound", deep + "</visitor>", 0, false);
}

void TestReadPath::strippedAsTheTree()
{
    // Whether the records are read here or by the stream, the list is the one the library's
    // tree of the whole reply gives.
    QFETCH(QByteArray, reply);
    QFETCH(int, keptChars);
    QFETCH(bool, stripped);
    // The expected list comes from the tree of the unchanged reply.
    const QString expected = listInTheTree(reply);
    QVERIFY(!expected.isEmpty());

    // Fed whole, as the gate feeds a reply that came in one piece.
    VisitorListStripper stripper(keptChars);
    stripper.feed(reply.constData(), reply.size());
    VisitorListStripper::Result result;
    // finish takes the key "s1", and holdRecords below uses the same key, so the extension can
    // match the records to this stanza.
    const VisitorListStripper::Outcome outcome = stripper.finish(QStringLiteral("s1"), &result);
    QCOMPARE(outcome == VisitorListStripper::Outcome::Taken, stripped);
    // An untouched reply is handed on byte for byte.
    if (outcome == VisitorListStripper::Outcome::Untouched)
        QCOMPARE(result.shell, reply);
    if (!stripped)
        QVERIFY(result.visitors.isEmpty());
    else
        QVERIFY(result.shell.size() < reply.size());
    if (keptChars > 0 && stripped) {
        // The log shows the reply as it came, up to its bound.
        const QString original = QString::fromUtf8(reply), shell = QString::fromUtf8(result.shell);
        // Compared as decoded strings, so the kept prefix is counted in characters, as with the
        // 700 of the broken UTF-8 row.
        QCOMPARE(shell.left(keptChars), original.left(keptChars));
    }

    // Handed down ahead of the stanza, as the gate hands them; the extension owns them now.
    VisitorListExtension extension;
    if (stripped)
        extension.holdRecords(QStringLiteral("s1"), std::move(result.visitors), std::move(result.names));
    QString got;
    connect(&extension, &VisitorListExtension::differenceReceived, this,
            [&got](const VisitorRecords::Difference& d) {
                got = dump(d);
                qDeleteAll(d.visitors);
            });
    // The stream sees the shell when records were taken out, otherwise the original reply.
    const QDomElement stanza = asTheStreamReads(stripped ? result.shell : reply).firstChildElement();
    QVERIFY(!stanza.isNull());
    const bool handled = extension.handleStanza(stanza);
    // Not a list at all: nothing taken out, and it goes on its way.
    QCOMPARE(handled, VisitorListExtension::isDifference(stanza));
    if (handled)
        QCOMPARE(got, expected);
}

void TestReadPath::visitorListCut_data()
{
    QTest::addColumn<Cuts>("cuts");
    QTest::addColumn<bool>("messageBefore");
    QTest::addColumn<bool>("messageAfter");
    QTest::addColumn<int>("pieceSize");

    // Builds a picker that cuts once, offset bytes past the first marker; without the marker there
    // is no cut. In "inside a tag", "<visitors>" plus 5 cuts between "<visi" and "tors>".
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
    // Offset 2 into "&amp;" cuts after "&a", inside the entity.
    QTest::newRow("inside an escaped character") << after("&amp;", 2) << false << false << 0;
    // The offsets land between the bytes of one character, so neither piece decodes alone.
    QTest::newRow("inside a two-byte character") << after("\xd0\x9c", 1) << false << false << 0;
    QTest::newRow("inside a four-byte character") << after("\xf0\x9f\x98\x80", 2) << false << false << 0;
    // The word's 8 bytes get cuts after bytes 1 to 7, at every byte boundary inside it.
    QTest::newRow("at every character of a word") << Cuts([](const QByteArray& held) {
        const int at = held.indexOf("\xd0\x92\xd0\xb5\xd1\x80\xd0\xb0"); // Вера
        QList<int> cuts;
        for (int i = 1; at >= 0 && i < 8; ++i)
            cuts << at + i;
        return cuts;
    }) << false << false << 0;
    QTest::newRow("between stanzas") << Cuts([](const QByteArray& held) {
        // "</message>" is 10 bytes long, so the cut falls just after the first message ends.
        return QList<int>{held.indexOf("</message>") + 10};
    }) << true << false << 0;
    QTest::newRow("two stanzas in one read")
        << Cuts([](const QByteArray&) { return QList<int>{}; }) << true << false << 0;
    // lastIndexOf finds the "after" message's body, so the cut splits its start tag.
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
    // Pieces of pieceSize apply on top of the cuts; 0 leaves the reads as the cuts make them.
    proxy.setPieceSize(pieceSize);
    pollHeld(cuts, messageBefore, messageAfter);

    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    QCOMPARE(dump(session.recorder->differences.first()), reference);
    const int messages = int(messageBefore) + int(messageAfter);
    // The messages must arrive as well as the list. When a message came first in the bytes, it
    // must be first in the recorder's order.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->count("messageReceived"), messages, 20000);
    if (messageBefore)
        QCOMPARE(session.recorder->order.first(), QStringLiteral("messageReceived"));
    if (messageAfter)
        QCOMPARE(session.recorder->last<TextNotification>("messageReceived")->text, QStringLiteral("after"));
    // The stream goes on afterwards.
    proxy.setPieceSize(0);
    // A second, whole poll shows the stream keeps reading.
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 2, 20000);
    QCOMPARE(dump(session.recorder->differences.last()), reference);
}

void TestReadPath::bigListCut_data()
{
    QTest::addColumn<Cuts>("cuts");
    QTest::addColumn<int>("pieceSize");
    // The search starts at a byte offset, so the cut lands in records well past the start of the
    // reply.
    const auto at = [](const char* marker, int from, int offset) {
        return Cuts([marker, from, offset](const QByteArray& held) {
            const int found = held.indexOf(marker, from);
            return found < 0 ? QList<int>{} : QList<int>{found + offset};
        });
    };
    QTest::newRow("in one piece") << Cuts([](const QByteArray&) { return QList<int>{}; }) << 0;
    QTest::newRow("inside a two-byte character of a record taken out") << at("\xd0\xa2", 60000, 1) << 0;
    QTest::newRow("inside a four-byte character of a record taken out")
        << at("\xf0\x9f\x98\x80", 60000, 3) << 0;
    QTest::newRow("inside a tag of a record taken out") << at("<visitor>", 70000, 4) << 0;
    // Cuts one byte before and one byte after Diagnostics::maxEntryLength of the held bytes.
    QTest::newRow("around the part kept for the log") << Cuts([](const QByteArray&) {
        return QList<int>{Diagnostics::maxEntryLength - 1, Diagnostics::maxEntryLength + 1};
    }) << 0;
    QTest::newRow("inside the last end tag")
        << Cuts([](const QByteArray& held) { return QList<int>{held.lastIndexOf("</iq>") + 2}; }) << 0;
    QTest::newRow("pieces of 16 KiB") << Cuts([](const QByteArray&) { return QList<int>{}; }) << 16 * 1024;
    QTest::newRow("pieces of 997 bytes") << Cuts([](const QByteArray&) { return QList<int>{}; }) << 997;
}

void TestReadPath::bigListCut()
{
    // A list far beyond what the log keeps: most records are read before the stream, and the
    // list is still the one the library's tree of the whole reply gives, wherever it is cut.
    QFETCH(Cuts, cuts);
    QFETCH(int, pieceSize);
    // The scenario's visitors are swapped for 800, and the scope guard restores them however the
    // test ends.
    const QList<ServiceScenario::Visitor> saved = session.scenario->visitors;
    const auto restore = qScopeGuard([this, saved] { session.scenario->visitors = saved; });
    QList<ServiceScenario::Visitor> many;
    for (int i = 0; i < 800; ++i) {
        ServiceScenario::Visitor v;
        v.elements = {{"jid", ProtocolSession::visitor(QStringLiteral("big%1").arg(i))},
                      {"city_ru", "Тверь"},
                      {"customName", "Вера 😀"},
                      {"chatState", i % 3 ? " chat " : "   "},
                      {"currentPageTitle", "Shop & <more>"},
                      {"timeOnSite", QString::number(i * 37)}};
        // Five key names repeat across the records, and each value holds markup that must be
        // escaped.
        v.keys = {{"Order", QString::number(i)}, {QStringLiteral("Поле%1").arg(i % 5), "<a href='x'>y</a>"}};
        many << v;
    }
    session.scenario->visitors = many;
    QSignalSpy lines(session.network, &Network::logMessage);

    proxy.setPieceSize(pieceSize);
    proxy.hold();
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_VERIFY_WITH_TIMEOUT(proxy.holds(replyEnd), 20000);
    const QByteArray held = proxy.held();
    // The reply starts at "<iq"; anything held before it is left out, and the expected list comes
    // from the tree of the reply alone.
    const QByteArray reply = held.mid(held.indexOf("<iq"));
    const QString expected = listInTheTree(reply);
    QVERIFY(expected.contains(QStringLiteral("big799")));
    proxy.release(cuts(held));

    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 30000);
    QCOMPARE(session.recorder->differences.first().visitors.size(), 800);
    QCOMPARE(dump(session.recorder->differences.first()), expected);
    // The stream got the reply without the records taken out; its log line starts as the
    // reply does.
    const QString original = QString::fromUtf8(reply);
    bool logged = false;
    for (const QList<QVariant>& line : qAsConst(lines)) {
        const QString text = line.at(0).toString();
        // Only lines whose third argument is true and that carry the list's namespace are checked.
        if (!text.contains(QLatin1String("consultant:visitorlistdiff")) || !line.at(2).toBool())
            continue;
        logged = true;
        // The logged line must start as the original reply does, in characters, up to the entry
        // length.
        QCOMPARE(text.left(Diagnostics::maxEntryLength), original.left(Diagnostics::maxEntryLength));
        const QRegularExpression all(QStringLiteral("\\[(\\d+) characters in all\\]$"));
        const QRegularExpressionMatch match = all.match(text);
        QVERIFY2(match.hasMatch(), qPrintable(text.right(100)));
        // The count at the line's end measures what the stream got. Being less than half the reply
        // shows that most records were taken out before the stream.
        QVERIFY(match.captured(1).toInt() < original.size() / 2);
    }
    QVERIFY(logged);
}

void TestReadPath::unreadableListsLeftOut_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("refusal");
    QTest::addColumn<bool>("inPieces"); // read as it comes, or in one read
    // The visitor sits at level 4, so 150 more levels go past the bound of 100.
    const QByteArray deep = "<visitor><jid>d</jid>" + QByteArray("<a>").repeated(150) +
                            QByteArray("</a>").repeated(150) + "</visitor>";
    const QString tooDeep =
        QStringLiteral("Refused a stanza nested deeper than 100 levels: <iq> from \"chat.test\" id \"bad\"");
    const QByteArray broken = "<visitor><jid>b</os></visitor>";
    const QString unreadable = QStringLiteral(
        "Refused a visitor list whose records cannot be read: <iq> from \"chat.test\" id \"bad\"");
    QTest::newRow("a record nested too deep, in pieces") << deep << tooDeep << true;
    QTest::newRow("a record nested too deep, in one read") << deep << tooDeep << false;
    QTest::newRow("a record with broken markup, in pieces") << broken << unreadable << true;
    QTest::newRow("a record with broken markup, in one read") << broken << unreadable << false;
    // XML has no place for a control character, whatever the library's tree lets through.
    const QByteArray control = "<visitor><jid>c\x01</jid></visitor>";
    QTest::newRow("a control character in a record, in pieces") << control << unreadable << true;
    QTest::newRow("a control character in a record, in one read") << control << unreadable << false;
    // What follows the last record is read with it, though it is no record.
    const QByteArray after = "<visitor><jid>z</jid></visitor><x>a & b</x>";
    QTest::newRow("broken markup after the last record, in pieces") << after << unreadable << true;
    QTest::newRow("broken markup after the last record, in one read") << after << unreadable << false;
}

void TestReadPath::unreadableListsLeftOut()
{
    // A list whose bad record comes long after the records the gate has read and let go: the
    // whole reply is left out, logged, and the next one is read as ever.
    QFETCH(QByteArray, record);
    QFETCH(QString, refusal);
    QFETCH(bool, inPieces);
    // 800 good records come before the bad one, so the gate has already read and let go many of
    // them when it meets the bad one.
    QByteArray records;
    for (int i = 0; i < 800; ++i)
        records += "<visitor><jid>r" + QByteArray::number(i) +
                   "@visitor.chat.test</jid><city_ru>\xd0\xa2\xd0\xb2"
                   "\xd0\xb5\xd1\x80\xd1\x8c</city_ru><keys><key><name>Order</name><value>" +
                   QByteArray::number(i) + "</value></key></keys></visitor>";
    const QByteArray bad =
        "<iq xmlns='jabber:client' type='result' id='bad' from='chat.test' to='" +
        session.scenario->clientJid.toUtf8() +
        "'><query xmlns='consultant:visitorlistdiff'><revision>1</revision><ids>x</ids><visitors>" + records +
        record + "</visitors></query></iq>";
    DebugCapture::clear();
    // Sent straight to the client, either in 16 KiB pieces or at once, with inPieces passed as
    // sendToClient's third argument.
    QCOMPARE(proxy.sendToClient(bad, inPieces ? 16 * 1024 : bad.size(), inPieces), qint64(bad.size()));
    QTRY_VERIFY_WITH_TIMEOUT(DebugCapture::contains(refusal), 20000);
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    // The next poll must be the first difference recorded, so nothing of the bad reply reached the
    // recorder.
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    QCOMPARE(dump(session.recorder->differences.first()), reference);
    QVERIFY(session.network->isConnected());
}

void TestReadPath::otherStanzas_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("pieceSize");
    // Eight kinds, each sent whole and in pieces of 5 bytes, make 16 rows.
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
    // Five-byte pieces take many reads, so the pause between them is 1 ms here and is set back to
    // 20 ms when the test ends.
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
        // The list is also the stand-in's accounts: the session's own comes back afterwards.
        const QList<ServiceScenario::Operator> accounts = s.operators;
        const auto restoreAccounts = qScopeGuard([&s, accounts] { s.operators = accounts; });
        // The scenario's operators are also its accounts. This list replaces them, and the guard
        // restores them so the session can still sign in later.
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
        // The next state is whichever of Away and Dnd the network is not in, so the change is
        // visible.
        const Network::OnlineState next =
            session.network->state() == Network::Away ? Network::Dnd : Network::Away;
        emit session.network->setState(next);
        QTRY_COMPARE_WITH_TIMEOUT(session.network->state(), next, 20000);
    }
    // Whatever came in, the session must stay connected.
    QVERIFY(session.network->isConnected());
}

void TestReadPath::unreadableStanzaLeftOut_data()
{
    QTest::addColumn<QByteArray>("tagExtra"); // inside the message's start tag
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("pieceSize"); // 0: with the message after it, in one read
    // Built with an explicit size, since the "\0" literal alone would end at the NUL.
    const QByteArray nul("\0", 1);
    // pieceSize 0 sends all three stanzas in one read; 3 sends them three bytes at a time.
    for (const int pieceSize : {0, 3}) {
        const QByteArray how = pieceSize ? ", in pieces" : ", in one read";
        QTest::newRow("a NUL in the start tag" + how)
            << " x" + nul + "y='1'" << QByteArray("hidden") << pieceSize;
        QTest::newRow("a NUL in the body" + how) << QByteArray() << "hid" + nul + "den" << pieceSize;
        QTest::newRow("a form feed in the start tag" + how)
            << QByteArray(" x\fy='1'") << QByteArray("hidden") << pieceSize;
        QTest::newRow("a NUL between the attributes" + how)
            << " " + nul + " x='1'" << QByteArray("hidden") << pieceSize;
    }
}

void TestReadPath::unreadableStanzaLeftOut()
{
    // A stanza that no XML reader may read is left out and logged; what follows is read as
    // ever: messages, replies, the server's pings. (Handed on, it would stay in the stream's
    // buffer unparsed, with everything after it.)
    QFETCH(QByteArray, tagExtra);
    QFETCH(QByteArray, body);
    QFETCH(int, pieceSize);
    proxy.setPieceWait([] { QTest::qWait(1); });
    const auto restore = qScopeGuard([this] { proxy.setPieceWait([] { QTest::qWait(20); }); });
    ProtocolRecorder& r = *session.recorder;
    QSignalSpy started(session.standIn.get(), &StandInServer::sessionStarted);
    QSignalSpy lines(session.network, &Network::logMessage);
    DebugCapture::clear();
    const QByteArray to = session.scenario->clientJid.toUtf8();
    const QByteArray from = ProtocolSession::visitor("v1").toUtf8();
    const QByteArray bad = "<message from='" + from + "' to='" + to + "' type='chat' id='bad'" + tagExtra +
                           "><body>" + body + "</body></message>";
    const QByteArray after =
        "<message from='" + from + "' to='" + to + "' type='chat' id='after'><body>after it</body></message>";
    const QByteArray ping =
        "<iq from='chat.test' to='" + to + "' type='get' id='ping-after'><ping xmlns='urn:xmpp:ping'/></iq>";
    // The bad stanza, a message and a server ping go in one send, so what follows the refused
    // stanza arrives in the same bytes.
    const QByteArray all = bad + after + ping;
    QCOMPARE(proxy.sendToClient(all, pieceSize ? pieceSize : all.size(), pieceSize > 0), qint64(all.size()));

    // Not deaf: what follows arrives.
    QTRY_COMPARE_WITH_TIMEOUT(r.count("messageReceived"), 1, 20000);
    QCOMPARE(r.last<TextNotification>("messageReceived")->text, QStringLiteral("after it"));
    QTRY_VERIFY_WITH_TIMEOUT(
        DebugCapture::contains(
            QStringLiteral(
                "Refused an element with a character XML does not allow: <message> from \"%1\" id \"bad\"")
                .arg(QString::fromUtf8(from))),
        20000);
    // The server's ping is answered, and a query after all of it.
    QTRY_VERIFY_WITH_TIMEOUT(std::any_of(lines.cbegin(), lines.cend(),
                                         [](const QList<QVariant>& line) {
                                             return !line.at(2).toBool() && line.at(0).toString().contains(
                                                                                QLatin1String("ping-after"));
                                         }),
                             20000);
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(r.differences.size(), 1, 20000);
    QCOMPARE(dump(r.differences.first()), reference);
    // On the same stream all along.
    QVERIFY(session.network->isConnected());
    // No new session may start: the refusal leaves the stream up.
    QVERIFY(started.isEmpty());
    // Only "after it" is delivered; the bad message never is.
    QCOMPARE(r.count("messageReceived"), 1);
}

void TestReadPath::stanzaTheLibraryRefusesEndsTheStream()
{
    // A stanza whose markup the gate finds whole but the library's tree refuses (end tags
    // that do not match): the stream could not read anything after it, so it is ended and
    // the session comes back, never left up and deaf.
    QSignalSpy started(session.standIn.get(), &StandInServer::sessionStarted);
    DebugCapture::clear();
    const QByteArray to = session.scenario->clientJid.toUtf8();
    const QByteArray from = ProtocolSession::visitor("v1").toUtf8();
    // The body is closed by "</bodyx>", an end tag that does not match its start tag.
    const QByteArray bad =
        "<message from='" + from + "' to='" + to + "' type='chat' id='mismatched'><body>x</bodyx></message>";
    const QByteArray after =
        "<message from='" + from + "' to='" + to + "' type='chat' id='after'><body>after it</body></message>";
    // Both stanzas go in one send, so the message after the bad one is in the same read.
    QCOMPARE(proxy.sendToClient(bad + after, bad.size() + after.size()), qint64(bad.size() + after.size()));
    QTRY_VERIFY_WITH_TIMEOUT(
        DebugCapture::contains(QStringLiteral("Ended the stream: <message> from \"%1\" id "
                                              "\"mismatched\" could not be read by the XMPP "
                                              "library; connecting again")
                                   .arg(QString::fromUtf8(from))),
        20000);
    QTRY_VERIFY_WITH_TIMEOUT(!started.isEmpty() && session.network->isConnected(), 30000);
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    QCOMPARE(dump(session.recorder->differences.first()), reference);
}

void TestReadPath::unaskedListDropped_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<int>("records");
    // "never-asked" is an id no query ever used.
    QTest::newRow("a short list") << QStringLiteral("never-asked") << 1;
    // Most of its records are taken out before the stream: the extension that holds them
    // frees them (the sanitizer build tells) and the next list does not get them.
    QTest::newRow("a list beyond the part kept for the log") << QStringLiteral("never-asked-long") << 800;
}

void TestReadPath::unaskedListDropped()
{
    // Taken ahead of the library's IQ, a list still counts only as the answer to a query.
    QFETCH(QString, id);
    QFETCH(int, records);
    QString visitors;
    // Each record carries the key "Stray", so any of them showing up would change the dump.
    for (int i = 0; i < records; ++i)
        visitors +=
            QStringLiteral("<visitor><jid>x%1@visitor.chat.test</jid><city_ru>Тверь</city_ru><keys><key>"
                           "<name>Stray</name><value>%1</value></key></keys></visitor>")
                .arg(i);
    // The unasked list is sent before the poll; the recorder must see only the poll's answer.
    session.scenario->sendXml(
        QStringLiteral(
            "<iq xmlns='jabber:client' type='result' id='%1' from='chat.test' to='%2'>"
            "<query xmlns='consultant:visitorlistdiff'><revision>1</revision><ids>x</ids><visitors>%3"
            "</visitors></query></iq>")
            .arg(id, session.scenario->clientJid, visitors));
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 20000);
    // The stream's order: had the first been taken, it would be the first list here.
    QCOMPARE(dump(session.recorder->differences.first()), reference);
    // It went the usual way, which drops it with a note.
    const QByteArray note =
        QStringLiteral("Dropped a reply that was not asked for: consultant:visitorlistdiff "
                       "id \"%1\" from \"chat.test\"")
            .arg(id)
            .toUtf8();
    QVERIFY(TestFiles::fileLogHolding(note).contains(note));
}

void TestReadPath::recordsGoWithTheirReply_data()
{
    QTest::addColumn<QStringList>("asked");  // the ids in the ledger
    QTest::addColumn<QStringList>("events"); // "a", "b": that reply's stanza comes; "drop": the
                                             // stream has read all it was handed
    QTest::addColumn<QStringList>("lists");  // for each stanza that comes: "whole", the list of the
                                             // whole reply; "kept", what stayed in the stanza alone;
                                             // "refused"
    const QStringList both{"qa", "qb"};
    QTest::newRow("in their order") << both << QStringList{"a", "b"} << QStringList{"whole", "whole"};
    QTest::newRow("the later one first") << both << QStringList{"b", "a"} << QStringList{"whole", "whole"};
    // b comes and gets its own batch. drop then frees the held records, so a, arriving later, gets
    // only the records that stayed in its stanza.
    QTest::newRow("the first never comes")
        << both << QStringList{"b", "drop", "a"} << QStringList{"whole", "kept"};
    // Only qb is in the ledger, so a is refused; b still gets its whole list.
    QTest::newRow("the first refused by the ledger")
        << QStringList{"qb"} << QStringList{"a", "b"} << QStringList{"refused", "whole"};
    // qa is asked twice and a comes twice: the first gets its batch, the second only what stayed
    // in the stanza.
    QTest::newRow("one stanza twice") << QStringList{"qa", "qa", "qb"} << QStringList{"a", "a", "b"}
                                      << QStringList{"whole", "kept", "whole"};
}

void TestReadPath::recordsGoWithTheirReply()
{
    // Two replies stripped in one read: the gate hands both batches of records down before the
    // stream reads either stanza. Each stanza gets its own batch, whatever came before it, and
    // a batch whose stanza is refused or never comes is freed (the sanitizer build tells).
    QFETCH(QStringList, asked);
    QFETCH(QStringList, events);
    QFETCH(QStringList, lists);
    QueryLedger ledger;
    for (const QString& id : qAsConst(asked)) {
        QXmppIq query;
        query.setId(id);
        query.setTo(QStringLiteral("chat.test"));
        // Each asked id is noted as sent to chat.test; the extension checks replies against this
        // ledger.
        ledger.noteSent(query);
    }
    VisitorListExtension extension;
    extension.setLedger(&ledger);

    QHash<QString, QDomElement> stanzas;
    QHash<QString, QString> whole, kept;
    for (const QString& name : {QStringLiteral("a"), QStringLiteral("b")}) {
        QByteArray records;
        for (int i = 0; i < 40; ++i)
            records +=
                "<visitor><jid>" + name.toUtf8() + QByteArray::number(i) +
                "@visitor.chat.test</jid><city_ru>\xd0\xa2\xd0\xb2\xd0\xb5\xd1\x80\xd1\x8c</city_ru><keys>"
                "<key><name>" +
                name.toUtf8() + "</name><value>" + QByteArray::number(i) + "</value></key></keys></visitor>";
        const QByteArray reply = listReply(records).replace("id='q1'", "id='q" + name.toUtf8() + "'");
        // With 300 characters kept, a few records stay in the stanza and the rest are taken out.
        VisitorListStripper stripper(300);
        stripper.feed(reply.constData(), reply.size());
        VisitorListStripper::Result result;
        // The keys "sa" and "sb" tie each batch to its stanza when the records are held below.
        QCOMPARE(stripper.finish(QStringLiteral("s") + name, &result), VisitorListStripper::Outcome::Taken);
        whole[name] = listInTheTree(reply);
        kept[name] = listInTheTree(result.shell);
        // Some records stay in the stanza, most are taken out.
        QVERIFY(kept[name].contains(name + QStringLiteral("0@")));
        QVERIFY(!kept[name].contains(name + QStringLiteral("39@")));
        stanzas[name] = asTheStreamReads(result.shell).firstChildElement();
        // Both batches are held before any stanza is handled.
        extension.holdRecords(QStringLiteral("s") + name, std::move(result.visitors),
                              std::move(result.names));
    }
    QStringList got;
    connect(&extension, &VisitorListExtension::differenceReceived, this,
            [&got](const VisitorRecords::Difference& d) {
                got << dump(d);
                qDeleteAll(d.visitors);
            });
    // next advances through lists only on stanza events; a drop takes no entry.
    int next = 0;
    for (const QString& event : qAsConst(events)) {
        if (event == QLatin1String("drop")) {
            extension.dropHeldRecords();
            continue;
        }
        const QString list = lists.at(next++);
        const int before = got.size();
        // handleStanza must return true unless the row expects a refusal, and a refused stanza
        // must emit no difference.
        QCOMPARE(extension.handleStanza(stanzas.value(event)), list != QLatin1String("refused"));
        if (list == QLatin1String("refused")) {
            QCOMPARE(got.size(), before);
            continue;
        }
        QCOMPARE(got.size(), before + 1);
        QCOMPARE(got.last(), list == QLatin1String("whole") ? whole.value(event) : kept.value(event));
    }
    // Every expected list must have been used.
    QCOMPARE(next, lists.size());
}

void TestReadPath::gateStandsOnTheSession()
{
    // The console's own signed-in session reads through the gate. Where the library's insides
    // moved (QXmppInsides), the stream would read the old way and nothing else would tell.
    QVERIFY(session.network->isConnected());
    QVERIFY(session.network->isReadGated());
}

void TestReadPath::gateNeedsTheLibrarysSlot_data()
{
    QTest::addColumn<QByteArray>("readSlot");
    QTest::addColumn<QByteArray>("endSlot");
    QTest::addColumn<bool>("gated");
    // These are the slot names the library really has; each other row swaps one of them for a name
    // or signature the library lacks.
    const QByteArray read = QXmppInsides::streamReadSlot, end = QXmppInsides::streamEndSlot;
    QTest::newRow("the library's slots") << read << end << true;
    QTest::newRow("a read slot this library lacks") << QByteArrayLiteral("_q_readSocket()") << end << false;
    QTest::newRow("a signature this library lacks")
        << QByteArrayLiteral("_q_socketReadyRead(int)") << end << false;
    QTest::newRow("an end slot this library lacks") << read << QByteArrayLiteral("_q_pingTimeout()") << false;
}

void TestReadPath::gateNeedsTheLibrarysSlot()
{
    // Without the slots the gate stays off and the stream reads as it always did: signing in
    // and the replies are not affected.
    QFETCH(QByteArray, readSlot);
    QFETCH(QByteArray, endSlot);
    QFETCH(bool, gated);
    QXmppClient client;
    // install gives a gate only when both slots are found, and null otherwise.
    QCOMPARE(XmppReadGate::install(&client, readSlot.constData(), endSlot.constData()) != nullptr, gated);

    const QString sessionJid = session.scenario->clientJid;
    const qlonglong revision = session.scenario->revision;
    // The probe signs in to the StandInServer directly. The guard disconnects it and puts back the
    // scenario's clientJid and revision for the later tests.
    const auto restore = qScopeGuard([&] {
        client.disconnectFromServer();
        session.scenario->clientJid = sessionJid;
        session.scenario->revision = revision;
    });
    QXmppConfiguration configuration;
    configuration.setDomain(ProtocolSession::domain());
    configuration.setHost(QStringLiteral("127.0.0.1"));
    configuration.setPort(standInPort);
    configuration.setUser(ProtocolSession::login());
    configuration.setPassword(QStringLiteral("secret"));
    configuration.setResource(QStringLiteral("Probe"));
    QList<QXmppIq> replies;
    connect(&client, &QXmppClient::iqReceived, this, [&replies](const QXmppIq& iq) { replies << iq; });
    QSignalSpy connected(&client, &QXmppClient::connected);
    client.connectToServer(configuration);
    // Signed in and bound: a query sent before the binding is the server's to drop.
    QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), 20000);

    // The revision 77 is set only for this query, so the answer shows the reply was read, with or
    // without a gate.
    session.scenario->revision = 77;
    QXmppIq query(QXmppIq::Get);
    QXmppElement list;
    list.setTagName(QStringLiteral("query"));
    list.setAttribute(QStringLiteral("xmlns"), QStringLiteral("consultant:visitorlistdiff"));
    query.setExtensions({list});
    QVERIFY(client.sendPacket(query));
    // Finds the reply carrying the query's id and reads the revision from its first extension; the
    // result is "" until that reply comes.
    const auto answer = [&] {
        for (const QXmppIq& reply : qAsConst(replies)) {
            if (reply.id() == query.id())
                return reply.extensions().value(0).firstChildElement(QStringLiteral("revision")).value();
        }
        return QString();
    };
    QTRY_COMPARE_WITH_TIMEOUT(answer(), QStringLiteral("77"), 20000);
}

void TestReadPath::bigRepliesKeepTheLog()
{
    // Polls whose replies together are far bigger than the file log: the file must keep its
    // history, and no line anywhere may carry a whole reply.
    ServiceScenario::Visitor big;
    const QList<ServiceScenario::Visitor> saved = session.scenario->visitors;
    QList<ServiceScenario::Visitor> many;
    // 4000 visitors with 600-character titles make each reply over 2.4 MB of titles alone, beyond
    // the 2 MiB the file must stay under.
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
    // A line written before the polls must still be in the file afterwards.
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
    // Each line is measured in decoded characters against the bound.
    for (const QByteArray& line : content.split('\n'))
        QVERIFY2(QString::fromUtf8(line).size() <= bound, QByteArray::number(line.size()));
    for (const QList<QVariant>& line : qAsConst(lines))
        QVERIFY(line.at(0).toString().size() <= bound);
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        QVERIFY(line.text.size() <= bound);
}

void TestReadPath::hourOfPollsKeepsTheLog()
{
    // The console asks for the list every polling period; an hour of polls of 10,000 visitors
    // must fit in the file log with room to spare, so that a bug report carries the last hour
    // and not the last few polls.
    const int records = 10000;
    const QList<ServiceScenario::Visitor> saved = session.scenario->visitors;
    const auto restore = qScopeGuard([this, saved] { session.scenario->visitors = saved; });
    QList<ServiceScenario::Visitor> many;
    for (int i = 0; i < records; ++i) {
        ServiceScenario::Visitor v;
        v.elements = {{"jid", ProtocolSession::visitor(QStringLiteral("h%1").arg(i))},
                      {"city_ru", "Москва"},
                      {"currentPageTitle", "Каталог: товары и услуги"},
                      {"currentUrl", QStringLiteral("https://shop.example/item/%1").arg(i)},
                      {"os", " Windows 10 "},
                      {"timeOnSite", QString::number(i)}};
        v.keys = {{"Order", QString::number(i)}};
        many << v;
    }
    session.scenario->visitors = many;
    QSignalSpy lines(session.network, &Network::logMessage);
    DebugCapture::clear();

    Diagnostics::Log(QStringLiteral("hour: before the poll"));
    // The file log's size before the poll; the growth per poll is measured from it.
    const qint64 before = TestFiles::fileLogHolding("hour: before the poll").size();
    emit session.network->sendVisitorListDiff(QStringLiteral("0"));
    QTRY_COMPARE_WITH_TIMEOUT(session.recorder->differences.size(), 1, 120000);
    QCOMPARE(session.recorder->differences.first().visitors.size(), records);
    Diagnostics::Log(QStringLiteral("hour: after the poll"));
    const QByteArray content = TestFiles::fileLogHolding("hour: after the poll");
    QVERIFY(content.contains(QByteArray::number(records) + " visitors updated."));
    QVERIFY(!QFile::exists(QStringLiteral("vantorell1.log")));

    const qint64 perPoll = content.size() - before;
    // Polls an hour, as 3600 divided by the setting: with 30 it is 120 polls. An hour's growth
    // must stay under half the file's maximum.
    const int pollsPerHour = 3600 / Settings::visitorListInterval.value();
    qInfo("the file log grows by %lld bytes a poll, %lld an hour", perPoll, perPoll * pollsPerHour);
    QVERIFY2(perPoll * pollsPerHour < Diagnostics::maxFileSize / 2,
             qPrintable(QStringLiteral("%1 bytes a poll").arg(perPoll)));

    // The same bound in the file, the debug stream and what the diagnostics window is given.
    const int bound = Diagnostics::maxEntryLength + 200; // the note of the whole length and the suffix
    // Only the lines added since the poll began are checked.
    for (const QByteArray& line : content.mid(int(before)).split('\n'))
        QVERIFY2(QString::fromUtf8(line).size() <= bound, QByteArray::number(line.size()));
    bool sawReply = false;
    for (const QList<QVariant>& line : qAsConst(lines)) {
        QVERIFY(line.at(0).toString().size() <= bound);
        // A line carrying the list's namespace shows the reply itself was logged, and within the
        // bound.
        sawReply = sawReply || line.at(0).toString().contains(QLatin1String("consultant:visitorlistdiff"));
    }
    QVERIFY(sawReply);
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        QVERIFY(line.text.size() <= bound);
}

void TestReadPath::maskHidesThePayload_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("masked");
    const QString mask = XmppLogMask::maskText();
    const QString auth =
        QStringLiteral("<auth xmlns=\"urn:ietf:params:xml:ns:xmpp-sasl\" mechanism=\"PLAIN\">");
    // The client's payload inside <auth> is replaced by the mask, while the element's tags stay.
    QTest::newRow("a SASL payload") << auth + "AGFubmEAc2VjcmV0</auth>" << auth + mask + "</auth>";
    // A line cut inside the payload is masked to its end.
    QTest::newRow("a line that ends inside the payload") << auth + "AGFubmEA" << auth + mask;
    QTest::newRow("a response in quotes of its own")
        << "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>Yz1iaXdz</response><iq/>"
        << "<response xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>" + mask + "</response><iq/>";
    // A <success> from the server keeps its payload.
    QTest::newRow("what the server says stays")
        << "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj1PTk</success>"
        << "<success xmlns='urn:ietf:params:xml:ns:xmpp-sasl'>dj1PTk</success>";
    const QString legacy =
        QStringLiteral("<iq id=\"a\" type=\"set\"><query xmlns=\"jabber:iq:auth\"><username>anna"
                       "</username><password>");
    QTest::newRow("a legacy password") << legacy + "secret</password><resource>r</resource></query></iq>"
                                       << legacy + mask + "</password><resource>r</resource></query></iq>";
    QTest::newRow("a line that ends inside the legacy password") << legacy + "sec" << legacy + mask;
    // QChar(0xD83D) is a high surrogate with no low half after it, where the line was cut; the
    // mask must still cover it.
    QTest::newRow("a line cut between the halves of a surrogate pair")
        << legacy + "sec" + QChar(0xD83D) << legacy + mask;
    // A password with a lone surrogate: the library's writer stops encoding there and writes
    // empty end tags after the part it did write.
    QXmppNonSASLAuthIq query;
    query.setType(QXmppIq::Set);
    query.setUsername(QStringLiteral("anna"));
    query.setPassword(QStringLiteral("secret") + QChar(0xD800));
    const QString written = QString::fromUtf8(TestXml::written(query));
    QVERIFY(written.contains(QStringLiteral("<password>secret")));
    // Only the written password text is replaced by the mask; everything else the writer produced
    // stays.
    QTest::newRow("a legacy password the writer left unfinished")
        << written << QString(written).replace(QStringLiteral("<password>secret"), "<password>" + mask);
}

void TestReadPath::maskHidesThePayload()
{
    QFETCH(QString, line);
    QFETCH(QString, masked);
    QCOMPARE(XmppLogMask::mask(line), masked);
}

void TestReadPath::shortenedLineStillMasked()
{
    // A password so long that its sign-in line is cut: the payload must be masked first.
    ProtocolSession second;
    // A second session with its own StandInServer, so the long password leaves the shared one
    // alone.
    second.standIn = std::make_unique<StandInServer>();
    // maxEntryLength 'p's plus "tail" make the sign-in line longer than a log entry keeps.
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
    // consultant:init reaching the server shows the sign-in got past authentication.
    QTRY_VERIFY_WITH_TIMEOUT(second.queries.contains(QStringLiteral("consultant:init")), 30000);

    // The SASL PLAIN payload produced from this login and password.
    const QByteArray payload = Secrets::saslPlain(ProtocolSession::login(), password);
    // Any stretch of the payload longer than the mask is a leak.
    const QString piece = QString::fromLatin1(payload.mid(payload.size() / 2, 24));
    bool sawAuth = false;
    for (const QList<QVariant>& line : qAsConst(lines)) {
        const QString text = line.at(0).toString();
        // No logged line may hold that piece or the password's end.
        QVERIFY2(!text.contains(piece) && !text.contains(QStringLiteral("ppppppppppppppppppppppptail")),
                 qPrintable(text.left(300)));
        sawAuth =
            sawAuth || (text.startsWith(QLatin1String("<auth")) && text.contains(XmppLogMask::maskText()));
    }
    QVERIFY(sawAuth);
    for (const DebugCapture::Entry& line : DebugCapture::entries())
        QVERIFY(!line.text.contains(piece));
    const QByteArray content = TestFiles::fileLogHolding("consultant:init");
    // The file log must hold the mask and no piece of the payload.
    QVERIFY(!content.contains(piece.toLatin1()));
    QVERIFY(content.contains(XmppLogMask::maskText().toUtf8()));
}

QTEST_GUILESS_MAIN(TestReadPath)
#include "tst_readpath.moc"
