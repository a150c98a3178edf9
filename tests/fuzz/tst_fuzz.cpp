// The fuzz properties in the normal build: every target's property over each of its seeds
// (the inputs tools/fuzz.sh starts libFuzzer from), and the incoming stanzas' property over
// deterministic mutations of the corpus (a fixed seed, so that a failure found here is found
// again on every run), which must reach the readers and not only the XML parser. A failed
// property aborts with its reason; the test's output names the input. Inputs too big for the
// fuzzer are read here directly.

#include "fuzz/targets/FuzzSupport.h"

#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/Xmpp/XmppMessage.h"
#include "support/DebugCapture.h"

#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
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

using Property = void (*)(const uint8_t*, size_t);
Q_DECLARE_METATYPE(Property)

class TestFuzz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void corpusIsWellFormed();
    void seeds_data();
    void seeds();
    void mutatedStanzas();
    void hugeInputs();

private:
    NotificationParser parser;
    QVector<QByteArray> corpus;
};

namespace {

const QString fuzzFolder = QStringLiteral(VANTORELL_SOURCE_DIR "/tests/fuzz");

QByteArray contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void incomingOnly(const uint8_t* data, size_t size)
{
    Fuzz::incoming(data, size);
}

} // namespace

void TestFuzz::initTestCase()
{
    // The element tree keeps attributes in a hash: a fixed seed keeps the mutations the same.
    qSetGlobalQHashSeed(0);
    Fuzz::setUp();
    const QDir folder(fuzzFolder + QStringLiteral("/corpus"));
    for (const QString& name : folder.entryList({QStringLiteral("*.xml")}, QDir::Files, QDir::Name))
        corpus.append(contents(folder.filePath(name)));
    QVERIFY2(corpus.size() >= 10, qPrintable(folder.path()));
}

void TestFuzz::corpusIsWellFormed()
{
    for (const QByteArray& stanza : qAsConst(corpus)) {
        QDomDocument document;
        QString error;
        QVERIFY2(document.setContent(stanza, true, &error),
                 qPrintable(error + ": " + QString::fromUtf8(stanza)));
    }
}

void TestFuzz::seeds_data()
{
    QTest::addColumn<Property>("property");
    QTest::addColumn<QByteArray>("input");
    // The folders tools/fuzz.sh gives each target.
    const QList<QPair<const char*, Property>> targets{{"framer", &Fuzz::framer},
                                                      {"visitorlist", &Fuzz::visitorlist},
                                                      {"incoming", &incomingOnly},
                                                      {"outgoing", &Fuzz::outgoing}};
    for (const auto& target : targets) {
        QStringList folders{QStringLiteral("seeds/") + QLatin1String(target.first)};
        if (qstrcmp(target.first, "incoming") == 0)
            folders << QStringLiteral("corpus");
        int rows = 0;
        for (const QString& folder : qAsConst(folders)) {
            const QDir dir(fuzzFolder + QLatin1Char('/') + folder);
            for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
                QTest::addRow("%s %s/%s", target.first, qPrintable(folder), qPrintable(name))
                    << target.second << contents(dir.filePath(name));
                ++rows;
            }
        }
        QVERIFY2(rows > 0, target.first);
    }
}

void TestFuzz::seeds()
{
    QFETCH(Property, property);
    QFETCH(QByteArray, input);
    DebugCapture quiet(DebugCapture::QuietDebug);
    property(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
}

void TestFuzz::mutatedStanzas()
{
    Random random(20261215);
    const int iterations = 3000;
    Fuzz::Reached reached;
    QElapsedTimer timer;
    timer.start();
    {
        // Quiet while fuzzing: the parser's debug lines would run into the hundreds of thousands.
        DebugCapture quiet(DebugCapture::QuietDebug);
        for (int i = 0; i < iterations; ++i) {
            const QByteArray& seed = corpus.at(random.below(corpus.size()));
            const QByteArray input = random.oneIn(10) ? seed : mutate(seed, random);
            Fuzz::incoming(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()),
                           &reached);
            if (i % 100 == 0)
                DebugCapture::clear(); // nothing of it is read
        }
    }
    qInfo("%d inputs, %d stanzas read, %d records, %lld ms", iterations, reached.stanzas, reached.records,
          timer.elapsed());
    // The mutations must still reach the parser, not only the XML reader.
    QVERIFY(reached.stanzas > iterations / 4);
    QVERIFY(reached.records > iterations / 4);
    // Every kind the parser makes was reached.
    QCOMPARE(reached.kinds.size(), 10);
    // So were the visitor, invitation and reply readers: every kind of reply but a request.
    qInfo("%d visitors, %d invitation records, %d reply kinds", reached.visitors, reached.invitations,
          int(reached.replies.size()));
    QVERIFY(reached.visitors > 100);
    QVERIFY(reached.invitations > 10);
    QVERIFY(reached.replies.size() >= 9);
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

    // Long lists give the newest items asked for (the last ones), in order.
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
    QCOMPARE(history->size(), NotificationParser::historyLimit);
    QCOMPARE(history->first()->id, QString::number(5000 - NotificationParser::historyLimit));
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
