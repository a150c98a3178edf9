// Feeds mutated stanzas through the message stanza and the parser, and the replies and
// messages through the protocol's readers (service replies, visitor records, invitation
// records): whatever arrives, they give a record or nothing and never crash. The mutations are deterministic
// (a fixed seed), so a failure found here is found again on every run.

#include "Network/InvitationRecords.h"
#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/XmppMessage.h"
#include "support/DebugCapture.h"

#include <QBuffer>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QSet>
#include <QXmlStreamWriter>
#include <QXmppIq.h>
#include <QtTest>

namespace {

// splitmix64: small, fast and the same on every platform.
class Random
{
public:
    explicit Random(quint64 seed) : state(seed) {}
    quint64 next()
    {
        quint64 z = (state += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int below(int n) { return n <= 0 ? 0 : int(next() % quint64(n)); }
    bool oneIn(int n) { return below(n) == 0; }

private:
    quint64 state;
};

// Pieces that steer the parser into its branches when spliced in.
const char* const tokens[] = {
    "<replace id='x'/>",
    "<replace xmlns='urn:xmpp:message-correct:0' id='y'/>",
    "<received xmlns='urn:xmpp:receipts' id='r'/>",
    "<received xmlns='urn:xmpp:receipts'/>",
    "<request xmlns='urn:xmpp:receipts'/>",
    "<body>",
    "</body>",
    "<body mid='q'>:seize bob</body>",
    " content='desktopcommand'",
    " content='partial'",
    " content='mouse'",
    " content='command'",
    " content=''",
    " time='2026-03-01 14:05:09'",
    " displayName='&amp;&lt;'",
    ":seize ",
    ":notify redirect ",
    ":ok redirect",
    ":fail redirect",
    ":r ",
    "###supervising###",
    "http://127.0.0.1:8601/",
    "http://127.0.0.1:8602",
    "@visitor.",
    "@visitor",
    "@",
    "{\"type\":\"t\",\"value\":\"[1,{\\\"a\\\":2}]\"}",
    "{\"value\":\"\\\"",
    "<![CDATA[",
    "]]>",
    "&amp;",
    "&#0;",
    "&#x10FFFF;",
    "&unknown;",
    "<?xml version='1.0'?>",
    "<!DOCTYPE x [<!ENTITY a 'aaaaaaaaaa'>]>",
    "\xef\xbb\xbf",
    "\xff\xfe",
    "\xc3",
    "\xed\xa0\x80",
    "<operator><login>Z</login><departments>1  2 x</departments></operator>",
    "<message from='a@visitor.b' to='c'><body mid='m'>t</body></message>",
    "<visitor><jid>v@visitor.x</jid></visitor>",
    "<query xmlns='consultant:history'>",
    "</query>",
    " xmlns='jabber:client'",
    " xml:lang='ru'",
    "\n",
    " ",
    "",
};

const char* const attributeNames[] = {"content", "time", "displayName", "from",  "to",   "id",
                                      "type",    "mid",  "xml:lang",    "store", "xmlns"};

QString interestingValue(Random& random)
{
    switch (random.below(8)) {
    case 0:
        return QString();
    case 1:
        return QString::fromLatin1(tokens[random.below(int(std::size(tokens)))]);
    case 2: { // a huge value, now and then
        const int size = random.oneIn(8) ? 100000 : 3000;
        return QString(size, QLatin1Char("a @:/{"[random.below(6)]));
    }
    case 3:
        return QStringLiteral("2026-03-01 14:05:09");
    case 4:
        return QStringLiteral("v%1@visitor.chat.example/web").arg(random.below(1000));
    case 5:
        return QString(QChar(0xD800)); // an unpaired surrogate
    case 6:
        return QStringLiteral("normal");
    default:
        return QString::number(random.next());
    }
}

QList<QDomElement> elementsOf(const QDomElement& root)
{
    QList<QDomElement> all;
    QList<QDomElement> pending{root};
    while (!pending.isEmpty() && all.size() < 5000) {
        const QDomElement element = pending.takeFirst();
        all.append(element);
        for (QDomElement child = element.firstChildElement(); !child.isNull();
             child = child.nextSiblingElement())
            pending.append(child);
    }
    return all;
}

// A mutation on the element tree: duplicate an element or an attribute, nest an element in
// copies of itself, or give an attribute or a text a huge or tricky value.
QByteArray mutateTree(const QByteArray& input, Random& random)
{
    QDomDocument document;
    if (!document.setContent(input, true))
        return input;
    const QList<QDomElement> elements = elementsOf(document.documentElement());
    QDomElement target = elements.at(random.below(elements.size()));
    switch (random.below(5)) {
    case 0: { // duplicate an element next to itself, some times over
        if (target.parentNode().isNull() || target == document.documentElement())
            break;
        const int copies = 1 + random.below(random.oneIn(20) ? 100 : 3);
        for (int i = 0; i < copies; ++i)
            target.parentNode().insertAfter(target.cloneNode(true), target);
        break;
    }
    case 1: { // nest the element inside copies of itself
        const int depth = 1 + random.below(20);
        QDomElement inner = target;
        for (int i = 0; i < depth; ++i) {
            QDomNode copy = inner.cloneNode(false);
            inner.appendChild(copy);
            inner = copy.toElement();
        }
        break;
    }
    case 2: { // an attribute with a tricky value
        const QString name =
            QString::fromLatin1(attributeNames[random.below(int(std::size(attributeNames)))]);
        target.setAttribute(name, interestingValue(random));
        break;
    }
    case 3: { // a text with a tricky value
        const QDomNode first = target.firstChild();
        const QDomText text = document.createTextNode(interestingValue(random));
        if (first.isText())
            target.replaceChild(text, first);
        else
            target.appendChild(text);
        break;
    }
    default: { // a new child element with the name of an existing one
        const QDomElement other = elements.at(random.below(elements.size()));
        target.appendChild(other.cloneNode(random.oneIn(2)));
        break;
    }
    }
    return document.toByteArray(-1);
}

QByteArray mutate(QByteArray data, Random& random)
{
    const int steps = 1 + random.below(3);
    for (int step = 0; step < steps; ++step) {
        const int size = data.size();
        switch (random.below(10)) {
        case 0: // flip a bit
            if (size > 0) {
                const int at = random.below(size);
                data[at] = char(data[at] ^ (1 << random.below(8)));
            }
            break;
        case 1: // truncate
            data.truncate(random.below(size + 1));
            break;
        case 2: { // drop a span
            const int from = random.below(size + 1);
            data.remove(from, random.below(64));
            break;
        }
        case 3: { // repeat a span
            const int from = random.below(size + 1);
            const QByteArray span = data.mid(from, random.below(80));
            const int at = random.below(data.size() + 1);
            data.insert(at, span.repeated(1 + random.below(3)));
            break;
        }
        case 4:
        case 5: { // splice in a token
            const int at = random.below(size + 1);
            data.insert(at, tokens[random.below(int(std::size(tokens)))]);
            break;
        }
        default: // most steps keep the XML well-formed, to reach the parser itself
            data = mutateTree(data, random);
            break;
        }
    }
    return data;
}

} // namespace

class TestFuzz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void seedsAreWellFormed();
    void mutatedStanzas();
    void hugeInputs();

private:
    void feed(const QByteArray& data);
    void feedMessage(const QDomElement& element);
    void feedIq(const QDomElement& element, int offset);
    void feedReply(const QXmppIq& iq);
    void feedVisitor(const QXmppElement& element);
    void check(BaseNotification* record);

    NotificationParser parser;
    QVector<QByteArray> seeds;
    int records = 0;
    int parsed = 0;
    QSet<QString> kinds;
    // What reached the protocol's readers.
    int visitors = 0;
    int invitations = 0;
    QSet<int> replyKinds;
};

void TestFuzz::initTestCase()
{
    // The element tree keeps attributes in a hash: a fixed seed keeps the mutations the same.
    qSetGlobalQHashSeed(0);
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:8601");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:8602/");
    const QDir corpus(QStringLiteral(VANTORELL_SOURCE_DIR "/tests/fuzz/corpus"));
    const QStringList names = corpus.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name);
    for (const QString& name : names) {
        QFile file(corpus.filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        seeds.append(file.readAll());
    }
    QVERIFY2(seeds.size() >= 10, qPrintable(corpus.path()));
}

void TestFuzz::seedsAreWellFormed()
{
    for (const QByteArray& seed : qAsConst(seeds)) {
        QDomDocument document;
        QString error;
        QVERIFY2(document.setContent(seed, true, &error), qPrintable(error + ": " + QString::fromUtf8(seed)));
    }
}

void TestFuzz::check(BaseNotification* record)
{
    if (!record)
        return;
    ++records;
    kinds.insert(QString::fromLatin1(record->metaObject()->className()));
    QCOMPARE(record->parent(), nullptr);
    delete record;
}

void TestFuzz::feedVisitor(const QXmppElement& element)
{
    Visitor* visitor = VisitorRecords::parseVisitor(element);
    QVERIFY(visitor);
    QCOMPARE(visitor->parent(), nullptr);
    QVERIFY(!visitor->state.isEmpty());
    QVERIFY(visitor->timeOnSite.isValid());
    QCOMPARE(visitor->os, visitor->os.trimmed().toLower());
    ++visitors;
    delete visitor;
}

void TestFuzz::feedReply(const QXmppIq& iq)
{
    const ServiceReplies::Kind kind = ServiceReplies::kindOf(iq);
    replyKinds.insert(int(kind));
    const QXmppElement query = iq.extensions().value(0);
    ServiceReplies::readInit(query, QDateTime::currentDateTime());
    QString vid;
    ServiceReplies::readSeize(iq, &vid);
    if (QList<QuickResponse*>* responses = ServiceReplies::readQuickResponses(query)) {
        for (QuickResponse* response : qAsConst(*responses)) {
            QVERIFY(!response->tags.isEmpty());
            QVERIFY(response->shortText.size() <= 69);
        }
        qDeleteAll(*responses);
        delete responses;
    }
    const VisitorRecords::Difference difference = VisitorRecords::readDifference(query);
    QVERIFY(!difference.ids.isEmpty());
    visitors += difference.visitors.size();
    for (Visitor* visitor : difference.visitors) {
        for (const QString& name : visitor->customFields.keys())
            QVERIFY(difference.customFields.contains(name));
    }
    qDeleteAll(difference.visitors);
    for (QXmppElement record = query.firstChildElement(QStringLiteral("visitor")); !record.isNull();
         record = record.nextSiblingElement(QStringLiteral("visitor")))
        feedVisitor(record);
}

void TestFuzz::feedMessage(const QDomElement& element)
{
    XmppMessage message;
    message.parse(element);
    BaseNotification* live = parser.MessageToNotification(message);
    // What the network service does with a record beside routing it.
    if (auto* command = qobject_cast<DesktopCommand*>(live)) {
        bool known = false;
        const QList<InvitationNotification*> made = InvitationRecords::fromCommand(*command, 90, &known);
        QVERIFY(known || made.isEmpty());
        invitations += made.size();
        qDeleteAll(made);
    }
    if (qobject_cast<TextNotification*>(live)) {
        for (const QXmppElement& extension : message.extensions()) {
            if (extension.tagName() == QLatin1String("visitor")) {
                feedVisitor(extension);
                break;
            }
        }
    }
    check(live);

    // What the stanza writes must be readable by the stanza again, or at least not crash it.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    message.toXml(&writer);
    QDomDocument again;
    if (again.setContent(buffer.data(), true)) {
        XmppMessage reread;
        reread.parse(again.documentElement());
        check(parser.MessageToNotification(reread));
    }
}

void TestFuzz::feedIq(const QDomElement& element, int offset)
{
    QXmppIq iq;
    iq.parse(element);
    feedReply(iq);
    QVector<BaseNotification*>* history = parser.parseHistory(&iq, offset);
    QVERIFY(history);
    for (BaseNotification* record : qAsConst(*history)) {
        QVERIFY(record);
        check(record);
    }
    delete history;
    QVector<Operator*>* operators = parser.parseOperators(&iq);
    QVERIFY(operators);
    for (Operator* op : qAsConst(*operators)) {
        QVERIFY(op);
        QCOMPARE(op->parent(), nullptr);
        QVERIFY(!op->departments.isEmpty());
    }
    qDeleteAll(*operators);
    delete operators;
}

void TestFuzz::feed(const QByteArray& data)
{
    QDomDocument document;
    if (!document.setContent(data, true))
        return;
    ++parsed;
    const QDomElement root = document.documentElement();
    if (root.tagName() == QLatin1String("iq")) {
        feedIq(root, int(qHash(data) % 200) - 100);
        const QDomElement query = root.firstChildElement();
        for (QDomElement item = query.firstChildElement(QStringLiteral("message")); !item.isNull();
             item = item.nextSiblingElement(QStringLiteral("message")))
            feedMessage(item);
        return;
    }
    feedMessage(root);
    // The same element as a history item and as an operator list.
    QDomDocument wrapper;
    wrapper.setContent(QByteArrayLiteral("<iq xmlns='jabber:client' type='result'>"
                                         "<query xmlns='consultant:history'/></iq>"),
                       true);
    QDomElement query = wrapper.documentElement().firstChildElement();
    query.appendChild(wrapper.importNode(root, true));
    feedIq(wrapper.documentElement(), 0);
}

void TestFuzz::mutatedStanzas()
{
    Random random(20261215);
    const int iterations = 3000;
    records = 0;
    parsed = 0;
    QElapsedTimer timer;
    timer.start();
    {
        // Quiet while fuzzing: the parser's debug lines would run into the hundreds of thousands.
        DebugCapture quiet(DebugCapture::QuietDebug);
        for (int i = 0; i < iterations && !QTest::currentTestFailed(); ++i) {
            const QByteArray& seed = seeds.at(random.below(seeds.size()));
            feed(random.oneIn(10) ? seed : mutate(seed, random));
            if (i % 100 == 0)
                DebugCapture::clear(); // nothing of it is read
        }
    }
    qInfo("%d inputs, %d well-formed, %d records, %lld ms", iterations, parsed, records, timer.elapsed());
    // The mutations must still reach the parser, not only the XML reader.
    QVERIFY(parsed > iterations / 4);
    QVERIFY(records > iterations / 4);
    // Every kind the parser makes was reached.
    QCOMPARE(kinds.size(), 10);
    // So were the visitor, invitation and reply readers: every kind of reply but a request.
    qInfo("%d visitors, %d invitation records, %d reply kinds", visitors, invitations,
          int(replyKinds.size()));
    QVERIFY(visitors > 100);
    QVERIFY(invitations > 10);
    QVERIFY(replyKinds.size() >= 9);
}

void TestFuzz::hugeInputs()
{
    DebugCapture quiet(DebugCapture::QuietDebug);
    const QString huge(4 * 1024 * 1024, QLatin1Char('x'));
    for (const QString& body :
         {huge, ":seize " + huge, ":notify redirect " + huge + " " + huge,
          ":ok redirect" + QString(100000, QLatin1Char(' ')), QStringLiteral("http://127.0.0.1:8601/") + huge,
          QString(500000, QLatin1Char('/'))}) {
        XmppMessage message(QStringLiteral("v1@visitor.x"), QStringLiteral("alice@x"), body);
        BaseNotification* record = parser.MessageToNotification(message);
        QVERIFY(record);
        delete record;
    }
    XmppMessage command(QStringLiteral("v1@visitor.x"), QStringLiteral("alice@x"),
                        QStringLiteral("{\"type\":\"t\",\"value\":\"") + QString(100000, QLatin1Char('[')) +
                            QStringLiteral("\"}"));
    command.setAttribute(QStringLiteral("content"), QStringLiteral("desktopcommand"));
    BaseNotification* record = parser.MessageToNotification(command);
    auto* desktop = qobject_cast<DesktopCommand*>(record);
    QVERIFY(desktop);
    QVERIFY(desktop->document.isNull());
    delete record;

    // Long lists come back whole and in order.
    QByteArray items;
    for (int i = 0; i < 5000; ++i)
        items += "<message from='v1@visitor.x' to='a@x'><body mid='" + QByteArray::number(i) +
                 "'>t</body></message>";
    QDomDocument document;
    QVERIFY(document.setContent(
        "<iq type='result'><query xmlns='consultant:history'>" + items + "</query></iq>", true));
    QXmppIq iq;
    iq.parse(document.documentElement());
    QVector<BaseNotification*>* history = parser.parseHistory(&iq, 0);
    QCOMPARE(history->size(), 5000);
    QCOMPARE(history->last()->id, QStringLiteral("4999"));
    qDeleteAll(*history);
    delete history;

    QDomDocument operators;
    QVERIFY(operators.setContent("<iq type='result'><query><operator><departments>" +
                                     QByteArray(" 1").repeated(100000) +
                                     "</departments></operator></query></iq>",
                                 true));
    QXmppIq operatorsIq;
    operatorsIq.parse(operators.documentElement());
    QVector<Operator*>* list = parser.parseOperators(&operatorsIq);
    QCOMPARE(list->size(), 1);
    QCOMPARE(list->at(0)->departments.size(), 100001);
    qDeleteAll(*list);
    delete list;
}

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
