#include "Network/Xmpp/VisitorListStripper.h"

#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/XmlScan.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QDomDocument>
#include <QHash>
#include <QTextCodec>
#include <QXmlStreamReader>

#include <cstring>

const QString VisitorListStripper::markerNamespace = QStringLiteral("urn:x-vantorell:read-gate");
const QString VisitorListStripper::markerName = QStringLiteral("stripped");

namespace {

const QByteArray listNamespace = QByteArrayLiteral("consultant:visitorlistdiff");

// Who reads a run of records. The stream reader does, unless the bytes hold what it reads
// otherwise than the tree: a carriage return (a line feed to it) or a character reference
// (whole to it, cut to 16 bits by the tree). A control character has no place in XML at all,
// and whether the tree lets one through depends on what surrounds it: such records are
// refused, as a conforming server would have refused them.
enum class Reader
{
    Stream,
    Tree,
    Neither
};

Reader readerFor(const char* data, qint64 size)
{
    Reader reader = Reader::Stream;
    for (qint64 i = 0; i < size; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (byte == '\r' || (byte == '&' && i + 1 < size && data[i + 1] == '#'))
            reader = Reader::Tree;
        else if (byte < 0x20 && byte != '\t' && byte != '\n')
            return Reader::Neither;
    }
    return reader;
}

// Every attribute's name is a letter or an underscore followed by letters, digits, '_', '-'
// and '.', the names both readers agree on.
bool plainAttributeNames(const QXmlStreamAttributes& attributes)
{
    for (const QXmlStreamAttribute& attribute : attributes) {
        const QStringRef name = attribute.qualifiedName();
        for (int i = 0; i < name.size(); ++i) {
            const ushort c = name.at(i).unicode();
            const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
            const bool other = (c >= '0' && c <= '9') || c == '-' || c == '.';
            if (!letter && (i == 0 || !other))
                return false;
        }
        if (name.isEmpty())
            return false;
    }
    return true;
}

// Records read at a time: a batch stays small enough to stay in the cache.
constexpr int batchSize = 32;

enum class Scan
{
    Found,
    Incomplete, // the markup goes on past the bytes
    NoMore,     // no markup after pos
    Broken      // a declaration, which has no place inside a stanza
};

} // namespace

struct VisitorListStripper::Markup
{
    enum Kind
    {
        Start,
        End,
        Other // comment, CDATA, processing instruction
    };
    Kind kind = Other;
    qint64 begin = 0;           // at "<"
    qint64 end = 0;             // after ">"
    const char* name = nullptr; // within the bytes scanned, not a copy: most tags are only passed
    int nameSize = 0;
    bool empty = false;

    // Whether the local name (after a prefix) is text, as the tree names elements.
    bool named(const char* text) const
    {
        const char* colon = static_cast<const char*>(std::memchr(name, ':', size_t(nameSize)));
        const char* local = colon ? colon + 1 : name;
        const int localSize = int(nameSize - (local - name));
        return int(std::strlen(text)) == localSize && std::memcmp(local, text, size_t(localSize)) == 0;
    }
};

namespace {

using Markup = VisitorListStripper::Markup;

// The markup at or after pos in bytes that may end anywhere; text is jumped over.
Scan nextMarkup(const char* data, qint64 size, qint64 pos, Markup* m)
{
    const char* lt = static_cast<const char*>(std::memchr(data + pos, '<', size_t(size - pos)));
    if (!lt)
        return Scan::NoMore;
    m->begin = lt - data;
    m->name = nullptr;
    m->nameSize = 0;
    m->empty = false;
    qint64 body = 0;
    const XmlScan::Opening::Kind kind = XmlScan::Opening::of(data, m->begin + 1, size, &body);
    switch (kind) {
    case XmlScan::Opening::NeedMore:
        return Scan::Incomplete;
    case XmlScan::Opening::Declaration:
        return Scan::Broken; // a declaration has no place inside a stanza
    case XmlScan::Opening::Comment:
    case XmlScan::Opening::CData:
    case XmlScan::Opening::Instruction: {
        m->kind = Markup::Other;
        XmlScan::MarkupEnd closing(kind);
        const qint64 gt = closing.find(data, body, size);
        if (gt < 0)
            return Scan::Incomplete;
        m->end = gt + 1;
        return Scan::Found;
    }
    case XmlScan::Opening::EndTag: {
        m->kind = Markup::End;
        const char* gt = static_cast<const char*>(std::memchr(data + body, '>', size_t(size - body)));
        if (!gt)
            return Scan::Incomplete;
        m->name = data + body;
        m->nameSize = int(XmlScan::nameEnd(data, body, gt - data) - body);
        m->end = gt - data + 1;
        return Scan::Found;
    }
    case XmlScan::Opening::StartTag:
        break;
    }
    m->kind = Markup::Start;
    m->name = data + body;
    m->nameSize = int(XmlScan::nameEnd(data, body, size) - body);
    XmlScan::TagEnd tag;
    const qint64 gt = tag.find(data, body, size);
    if (gt < 0)
        return Scan::Incomplete;
    m->empty = tag.empty();
    m->end = gt + 1;
    return m->nameSize > 0 ? Scan::Found : Scan::Broken;
}

// Whether a start tag has the attribute name with the value as written (no entities in the
// values read here).
bool hasAttribute(const char* data, const Markup& tag, const char* name, const QByteArray& value)
{
    XmlScan::Attributes attributes(data, tag.begin + 1 + tag.nameSize, tag.end);
    while (attributes.next()) {
        if (attributes.name() == name)
            return attributes.value() == value;
    }
    return false;
}

bool isListStanza(const char* data, const Markup& m)
{
    return m.kind == Markup::Start && !m.empty && m.named("iq") && hasAttribute(data, m, "type", "result");
}

bool isListQuery(const char* data, const Markup& m)
{
    return m.kind == Markup::Start && !m.empty && !std::memchr(m.name, ':', size_t(m.nameSize)) &&
           hasAttribute(data, m, "xmlns", listNamespace);
}

// An element's name as the tree gives it: what follows the prefix.
QStringRef localName(const QStringRef& qualified)
{
    const int colon = qualified.indexOf(QLatin1Char(':'));
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// White space as the tree's reader sees it: a text of nothing else is not kept.
bool onlySpace(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isSpace())
            return false;
    }
    return true;
}

} // namespace

// The texts of a reply's records, each kept once: most fields repeat from one visitor to the
// next (browser, system, country, operator, page), and a record that shares them costs no
// allocation for them here, nor a release when the store replaces it.
class VisitorListStripper::Texts
{
public:
    QString get(QStringView text)
    {
        if (text.size() > maxLength)
            return text.toString();
        const auto found = pool.constFind(text);
        if (found != pool.cend())
            return found.value();
        QString value = text.toString();
        // The key looks into the value the table holds, which nothing changes.
        if (pool.size() < maxTexts)
            pool.insert(QStringView(value), value);
        return value;
    }

private:
    static constexpr int maxLength = 256;
    static constexpr int maxTexts = 16384;
    QHash<QStringView, QString> pool;
};

// The records read by one stream reader over all of them, the tree's way, given a run of
// whole records at a time as their bytes arrive.
class VisitorListStripper::Records
{
public:
    Records() { restart(); }

    // Reads the run's records into visitors; false, with nothing made and the reader ready
    // for the next run, when it cannot read them or finds another number of records.
    bool read(const char* data, qint64 size, int expected, Texts* texts, QVector<Visitor*>* visitors,
              QSet<QString>* names)
    {
        QVector<Visitor*> made;
        made.reserve(expected);
        reader->addData(QByteArray(data, int(size)));
        pull(texts, &made, names);
        if (unusualAttribute || reader->error() != QXmlStreamReader::PrematureEndOfDocumentError ||
            made.size() != expected || depth != 1) {
            qDeleteAll(made);
            restart();
            return false;
        }
        visitors->append(made);
        return true;
    }

private:
    void restart()
    {
        reader = std::make_unique<QXmlStreamReader>();
        reader->setNamespaceProcessing(false);
        reader->addData(QByteArrayLiteral("<b>"));
        depth = 0;
        inRecord = inKeys = inKey = false;
        target = nullptr;
        run.clear();
        runOpen = false;
        unusualAttribute = false;
    }

    void endRun()
    {
        if (target && !run.isEmpty() && !onlySpace(run)) {
            if (target->isEmpty())
                *target = run; // shared, as most texts are one run
            else
                *target += run;
        }
        run.clear();
        runOpen = false;
    }

    void pull(Texts* texts, QVector<Visitor*>* made, QSet<QString>* names)
    {
        while (!reader->atEnd()) {
            const QXmlStreamReader::TokenType token = reader->readNext();
            if (token == QXmlStreamReader::Characters && !reader->isCDATA()) {
                if (target && depth == targetDepth) {
                    if (!runOpen)
                        run = texts->get(reader->text());
                    else
                        run += reader->text();
                    runOpen = true;
                }
                continue;
            }
            if (token == QXmlStreamReader::Invalid)
                break; // more to come, or unreadable
            endRun();
            switch (token) {
            case QXmlStreamReader::Characters: // CDATA, kept as it is
                if (target && depth == targetDepth)
                    *target += reader->text();
                break;
            case QXmlStreamReader::StartElement:
                // The stream reader lets through attribute names that the tree refuses
                // ("~a"): any but the plainest is left to the tree to judge.
                if (!plainAttributeNames(reader->attributes())) {
                    unusualAttribute = true;
                    return;
                }
                startElement(localName(reader->qualifiedName()));
                break;
            case QXmlStreamReader::EndElement:
                endElement(made, names);
                break;
            default:
                break;
            }
        }
    }

    void startElement(const QStringRef& name)
    {
        // Levels: 1 the records, 2 a record, 3 its fields and keys, 4 a key, 5 its name and value.
        ++depth;
        if (depth == 2) {
            inRecord = name == QLatin1String("visitor");
            if (inRecord) {
                for (int i = 0; i < VisitorRecords::fieldCount; ++i) {
                    values[i].clear();
                    seen[i] = false;
                }
                keysSeen = false;
                keys.clear();
            }
        } else if (inRecord && depth == 3) {
            const int field = VisitorRecords::fieldIndex(name);
            if (field >= 0) {
                if (!seen[field]) {
                    seen[field] = true;
                    target = &values[field];
                    targetDepth = 3;
                }
            } else if (!keysSeen && name == QLatin1String("keys")) {
                keysSeen = true;
                inKeys = true;
            }
        } else if (inKeys && depth == 4 && name == QLatin1String("key")) {
            inKey = true;
            nameSeen = valueSeen = false;
            keyName.clear();
            keyValue.clear();
        } else if (inKey && depth == 5) {
            if (!nameSeen && name == QLatin1String("name")) {
                nameSeen = true;
                target = &keyName;
                targetDepth = 5;
            } else if (!valueSeen && name == QLatin1String("value")) {
                valueSeen = true;
                target = &keyValue;
                targetDepth = 5;
            }
        }
    }

    void endElement(QVector<Visitor*>* made, QSet<QString>* names)
    {
        if (target && depth == targetDepth)
            target = nullptr;
        if (inKey && depth == 4) {
            inKey = false;
            keys.append({keyName, keyValue});
        } else if (inKeys && depth == 3) {
            inKeys = false;
        } else if (inRecord && depth == 2) {
            inRecord = false;
            Visitor* visitor = VisitorRecords::makeVisitor(values);
            for (const auto& key : qAsConst(keys)) {
                visitor->customFields.insert(key.first, key.second);
                names->insert(key.first);
            }
            made->append(visitor);
        }
        --depth;
    }

    std::unique_ptr<QXmlStreamReader> reader;
    int depth = 0;
    bool inRecord = false;
    QString values[VisitorRecords::fieldCount];
    bool seen[VisitorRecords::fieldCount] = {};
    bool keysSeen = false, inKeys = false, inKey = false;
    bool nameSeen = false, valueSeen = false;
    QString keyName, keyValue;
    QVector<QPair<QString, QString>> keys;
    // Where the text goes: the field or key part being read (null: nowhere), its run of text
    // since the last markup.
    QString* target = nullptr;
    int targetDepth = 0;
    QString run;
    bool runOpen = false;
    bool unusualAttribute = false;
};

namespace {

// The same by the tree itself, for bytes the stream reader would read otherwise.
bool readByTree(const char* data, qint64 size, int expected, QVector<Visitor*>* visitors,
                QSet<QString>* names)
{
    // Decoded as the library's stream decodes what it reads, parsed as it parses.
    const QString batch = QStringLiteral("<b>") + QString::fromUtf8(data, int(size)) + QStringLiteral("</b>");
    QDomDocument document;
    if (!document.setContent(batch, true))
        return false;
    QVector<Visitor*> made;
    QSet<QString> fieldNames;
    for (QDomElement record = document.documentElement().firstChildElement(QStringLiteral("visitor"));
         !record.isNull(); record = record.nextSiblingElement(QStringLiteral("visitor")))
        made.append(VisitorRecords::readListRecord(record, &fieldNames));
    if (made.size() != expected) {
        qDeleteAll(made);
        return false;
    }
    visitors->append(made);
    names->unite(fieldNames);
    return true;
}

} // namespace

VisitorListStripper::Start VisitorListStripper::startOf(const char* data, qint64 size)
{
    Markup m;
    qint64 pos = 0;
    int elements = 0;
    while (true) {
        const Scan scan = nextMarkup(data, size, pos, &m);
        if (scan == Scan::NoMore || scan == Scan::Incomplete)
            return Start::NeedMore;
        if (scan == Scan::Broken)
            return Start::NotAList;
        pos = m.end;
        if (m.kind == Markup::Other)
            continue;
        if (elements++ == 0) {
            if (!isListStanza(data, m))
                return Start::NotAList;
        } else {
            return isListQuery(data, m) ? Start::List : Start::NotAList;
        }
    }
}

VisitorListStripper::VisitorListStripper(int keepChars)
    : keepChars(keepChars), texts(std::make_unique<Texts>()), records(std::make_unique<Records>()),
      headDecoder(QTextCodec::codecForMib(106)->makeDecoder())
{
}

VisitorListStripper::~VisitorListStripper()
{
    qDeleteAll(visitors);
}

void VisitorListStripper::giveUp()
{
    if (phase == Phase::Head) {
        // Nothing taken yet: the bytes go on as they came.
        phase = Phase::Untouched;
        return;
    }
    phase = Phase::Broken;
    head.clear();
    buffer.clear();
    qDeleteAll(visitors);
    visitors.clear();
}

void VisitorListStripper::feed(const char* data, qint64 size)
{
    // A big piece is read a slice at a time: the buffers stay small enough to stay in the
    // cache and never need pages of their own.
    constexpr qint64 sliceBytes = 32 * 1024;
    for (qint64 at = 0; at < size; at += sliceBytes) {
        if (phase == Phase::Broken)
            return;
        const qint64 slice = qMin(sliceBytes, size - at);
        // A byte XML allows nowhere, wherever it stands: the reply is not taken apart, so that
        // taking out the records around it never makes readable what the tree refuses.
        if (phase != Phase::Untouched && XmlScan::holdsForbidden(data + at, slice)) {
            giveUp();
            if (phase == Phase::Broken)
                return;
        }
        buffer.append(data + at, int(slice));
        if (phase == Phase::Head || phase == Phase::Records)
            scan();
    }
}

void VisitorListStripper::scan()
{
    Markup m;
    while (phase == Phase::Head || phase == Phase::Records) {
        const Scan found = nextMarkup(buffer.constData(), buffer.size(), scanned, &m);
        if (found == Scan::NoMore) {
            scanned = buffer.size();
            return;
        }
        if (found == Scan::Incomplete) {
            scanned = m.begin; // read again once more has come
            return;
        }
        if (found == Scan::Broken) {
            giveUp();
            return;
        }
        scanned = m.end;
        if (m.kind == Markup::Start)
            startTag(m);
        else if (m.kind == Markup::End)
            endTag(m);
    }
}

void VisitorListStripper::startTag(const Markup& m)
{
    const char* data = buffer.constData();
    // The stanza: an IQ result whose first child is the list's query.
    if (elements++ == 0) {
        if (!isListStanza(data, m))
            giveUp();
        open = 1;
        return;
    }
    if (elements == 2 && (open != 1 || !isListQuery(data, m))) {
        giveUp();
        return;
    }
    if (open > XmppStreamGuard::maxDepth - 1) {
        giveUp(); // the guard refuses it on the usual path
        return;
    }
    if (!inRecords && open == 2 && !m.empty && m.named("visitors")) {
        inRecords = true;
    } else if (inRecords && open == 3 && m.named("visitor")) {
        qint64 end = m.end;
        if (phase == Phase::Head) {
            // Counted as the log decodes them, broken sequences included; a sequence still
            // open at the cut is counted with what follows, so the count never runs ahead.
            counted += headDecoder->toUnicode(data + countedTo, int(m.begin - countedTo)).size();
            countedTo = m.begin;
            if (counted < keepChars) {
                // Stays where it is, for the log.
                inRecord = !m.empty;
                if (!m.empty)
                    ++open;
                return;
            }
            // The records from here on are taken: what came before is the shell's start.
            phase = Phase::Records;
            head = buffer.left(int(m.begin));
            buffer.remove(0, int(m.begin));
            scanned -= m.begin;
            end -= m.begin;
        }
        if (m.empty) {
            recordEnded(end);
        } else {
            inRecord = true;
            ++open;
        }
        return;
    }
    if (!m.empty)
        ++open;
}

void VisitorListStripper::recordEnded(qint64 end)
{
    inRecord = false;
    ++batchRecords;
    batchEnd = end;
    // Read a fixed number of records at a time, wherever the network cut them: which records
    // go to the tree, and whether a broken one is found, is then the same however they came.
    // The bytes of records read are not kept.
    if (batchRecords == batchSize && !readBatch())
        giveUp();
}

void VisitorListStripper::endTag(const Markup& m)
{
    if (elements == 0) {
        giveUp(); // the element begins with the stanza's start tag or is none of this
        return;
    }
    --open;
    if (open < 2 && elements >= 2 && !inRecords) {
        giveUp(); // the query ended without records
        return;
    }
    if (!inRecords)
        return;
    if (open == 3 && inRecord) {
        if (phase == Phase::Records)
            recordEnded(m.end);
        else
            inRecord = false;
        return;
    }
    if (open == 2) {
        // The records end.
        inRecords = false;
        if (phase == Phase::Head) {
            giveUp(); // every record within the part kept
            return;
        }
        // What stands after the last record is read with it, as the tree would read it: the
        // marker takes the place of all of it.
        batchEnd = m.begin;
        if (!readBatch()) {
            giveUp();
            return;
        }
        // What follows the records is the rest of the shell, as it comes.
        scanned = 0;
        phase = Phase::Tail;
        return;
    }
}

bool VisitorListStripper::readBatch()
{
    const char* data = buffer.constData();
    const Reader reader = readerFor(data, batchEnd);
    if (reader == Reader::Neither)
        return false;
    if (!(reader == Reader::Stream &&
          records->read(data, batchEnd, batchRecords, texts.get(), &visitors, &names)) &&
        !readByTree(data, batchEnd, batchRecords, &visitors, &names))
        return false;
    buffer.remove(0, int(batchEnd));
    scanned -= batchEnd;
    batchEnd = 0;
    batchRecords = 0;
    return true;
}

VisitorListStripper::Outcome VisitorListStripper::finish(const QString& serial, Result* result)
{
    switch (phase) {
    case Phase::Head:
    case Phase::Untouched:
        result->shell = std::move(buffer);
        buffer.clear();
        return Outcome::Untouched;
    case Phase::Records:
    case Phase::Broken:
        giveUp();
        return Outcome::Broken;
    case Phase::Tail:
        break;
    }
    const QByteArray marker = "<" + markerName.toLatin1() + " xmlns='" + markerNamespace.toLatin1() +
                              "' serial='" + serial.toLatin1() + "' records='" +
                              QByteArray::number(visitors.size()) + "'/>";
    result->shell.clear();
    result->shell.reserve(head.size() + marker.size() + buffer.size());
    result->shell.append(head).append(marker).append(buffer);
    result->visitors = std::move(visitors);
    result->names = std::move(names);
    visitors.clear();
    names.clear();
    head.clear();
    buffer.clear();
    phase = Phase::Broken; // finished: nothing more to take
    return Outcome::Taken;
}
