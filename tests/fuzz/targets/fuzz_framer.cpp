// The framer of the read gate: wherever the bytes are cut, the same units begin and end and
// the same ones are too deep or too long; and where a strict XML reader reads the bytes as
// elements, the units end where its top-level elements end, deep where they are deep, and the
// markup scanner reads each unit's start tag (its name, its attributes, its end) as the
// reader does.
//
// Input: one byte that picks the cuts, then the bytes of a stream.

#include "FuzzSupport.h"

#include "Network/Xmpp/XmlFramer.h"
#include "Network/Xmpp/XmlScan.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QXmlStreamReader>

#include <cstdint>

namespace {

constexpr qint64 maxBytes = 1000; // a small bound, so that inputs pass it

struct Units
{
    QVector<qint64> begins, ends, deep; // absolute offsets
    int longAfter = -1;                 // units ended before the bytes passed the bound
    QStringList tags;                   // each unit's start tag: name, where it ends, attributes
    QString text() const
    {
        QStringList parts;
        for (int i = 0; i < ends.size(); ++i)
            parts << QStringLiteral("%1-%2").arg(begins.value(i)).arg(ends.at(i));
        return parts.join(QLatin1Char(' ')) + QStringLiteral(" deep ") + QString::number(deep.size()) +
               QStringLiteral(" long after ") + QString::number(longAfter) + QStringLiteral(" tags ") +
               tags.join(QLatin1Char(' '));
    }
};

// The units of bytes read in pieces of the given sizes; with untilUnitEnds, each piece is read
// one unit at a time, the rest of it read again from where the last unit ended.
Units frame(const QByteArray& bytes, const QVector<qint64>& pieceSizes, bool untilUnitEnds = false)
{
    XmlFramer framer;
    framer.setLimits(XmppStreamGuard::maxDepth, maxBytes);
    Units units;
    qint64 from = 0;
    for (int piece = 0; from < bytes.size(); ++piece) {
        qint64 size = qMin(pieceSizes.at(piece % pieceSizes.size()), bytes.size() - from);
        QVector<XmlFramer::Mark> marks;
        const qint64 last = framer.feed(bytes.constData() + from, size, &marks, untilUnitEnds);
        if (untilUnitEnds && last >= 0)
            size = last; // the rest of the piece comes again
        qint64 previous = -2;
        qint64 lastEnd = -1;
        for (const XmlFramer::Mark& mark : qAsConst(marks)) {
            Fuzz::check(mark.at >= -1 && mark.at <= size && mark.at >= previous,
                        "marks in order, within the piece");
            previous = mark.at;
            const qint64 at = from + mark.at;
            switch (mark.kind) {
            case XmlFramer::Mark::Begins:
                Fuzz::check(units.begins.size() == units.ends.size(),
                            "a unit begins after the last one ended");
                units.begins << at;
                break;
            case XmlFramer::Mark::TooDeep:
                Fuzz::check(units.begins.size() == units.ends.size() + 1, "too deep inside a unit");
                units.deep << units.begins.last();
                break;
            case XmlFramer::Mark::TooLong:
                Fuzz::check(units.longAfter < 0, "too long once");
                units.longAfter = units.ends.size();
                break;
            case XmlFramer::Mark::Ends:
                Fuzz::check(units.begins.size() == units.ends.size() + 1, "a unit ends after it began");
                Fuzz::check(at > units.begins.last(), "a unit has bytes");
                units.ends << at;
                lastEnd = mark.at;
                break;
            }
        }
        Fuzz::check(last == lastEnd, "feed returns the end of the last unit in the piece");
        from += size;
    }
    return units;
}

// An attribute's value as the reader gives it, or "*" where the reader's value is not the one
// written (it resolves references and turns line ends and tabs into spaces).
QString asWritten(const QString& value)
{
    return value.contains(QLatin1Char('&')) || value.contains(QLatin1Char('\t')) ||
                   value.contains(QLatin1Char('\n')) || value.contains(QLatin1Char('\r'))
               ? QStringLiteral("*")
               : value;
}

// The start tag at the "<" at begin as the scanner reads it, written as strictUnits writes it.
QString scannedTag(const QByteArray& bytes, qint64 begin)
{
    const char* data = bytes.constData();
    const qint64 size = bytes.size();
    const qint64 nameEnd = XmlScan::nameEnd(data, begin + 1, size);
    XmlScan::TagEnd end;
    const qint64 gt = end.find(data, begin + 1, size);
    if (gt < 0)
        return QStringLiteral("(no end)");
    QStringList tag{QString::fromUtf8(data + begin + 1, int(nameEnd - begin - 1)), QString::number(gt + 1)};
    XmlScan::Attributes attributes(data, nameEnd, gt);
    while (attributes.next())
        tag << QString::fromUtf8(attributes.name()) + QLatin1Char('=') +
                   asWritten(QString::fromUtf8(attributes.value()));
    return tag.join(QLatin1Char(','));
}

// The ends of the top-level elements and the begins of the deep ones, as a strict reader
// reads the ASCII bytes inside a root of its own; false when it does not read them.
bool strictUnits(const QByteArray& bytes, Units* units)
{
    for (const char c : bytes) {
        if (static_cast<unsigned char>(c) >= 0x80)
            return false; // the reader counts characters, the framer bytes
    }
    if (bytes.contains("stream:stream"))
        return false; // the framer's restart of a stream
    const QByteArray root = "<r>";
    QXmlStreamReader reader(root + bytes + "</r>");
    reader.setNamespaceProcessing(false);
    int depth = 0;
    qint64 begin = -1;
    bool deep = false;
    qint64 before = 0; // where the token read last ended
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        const qint64 at = reader.characterOffset() - root.size();
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth == 2) {
                begin = before;
                deep = false;
                QStringList tag{reader.qualifiedName().toString(), QString::number(at)};
                for (const QXmlStreamAttribute& attribute : reader.attributes())
                    tag << attribute.qualifiedName().toString() + QLatin1Char('=') +
                               asWritten(attribute.value().toString());
                units->tags << tag.join(QLatin1Char(','));
            }
            if (depth - 1 > XmppStreamGuard::maxDepth && !deep) {
                deep = true;
                units->deep << begin;
            }
        } else if (token == QXmlStreamReader::EndElement) {
            if (depth == 2) {
                units->begins << begin;
                units->ends << at;
            }
            --depth;
        }
        before = at;
    }
    return !reader.hasError();
}

} // namespace

void Fuzz::framer(const uint8_t* data, size_t size)
{
    if (size < 1)
        return;
    const quint8 pick = data[0];
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1, int(size - 1));

    const Units whole = frame(bytes, {qMax<qint64>(1, bytes.size())});
    // Pieces of sizes from the picked byte, and one byte at a time.
    QVector<qint64> sizes;
    quint32 state = pick * 2654435761u + quint32(size);
    for (int i = 0; i < 16; ++i) {
        state = state * 1103515245u + 12345u;
        sizes << 1 + (state >> 16) % (1 + pick % 97);
    }
    for (const QVector<qint64>& pieces : {sizes, QVector<qint64>{1}}) {
        for (const bool untilUnitEnds : {false, true}) {
            const Units cut = frame(bytes, pieces, untilUnitEnds);
            Fuzz::check(cut.begins == whole.begins && cut.ends == whole.ends && cut.deep == whole.deep &&
                            cut.longAfter == whole.longAfter,
                        "the same units wherever the bytes are cut",
                        whole.text() + QStringLiteral(" / ") + cut.text());
        }
    }

    Units strict;
    if (strictUnits(bytes, &strict)) {
        Fuzz::check(strict.ends == whole.ends, "units end where the top-level elements end",
                    whole.text() + QStringLiteral(" / ") + strict.text());
        Fuzz::check(strict.deep == whole.deep, "units are deep where the elements are deep",
                    whole.text() + QStringLiteral(" / ") + strict.text());
        // A unit holding a byte XML allows nowhere is refused by the read gate before anything
        // reads it, and the reader is no reference for it (it takes a NUL or a form feed inside
        // a tag for part of a name): its tag is not compared, every other unit's is.
        QStringList scanned, read;
        for (int i = 0; i < whole.begins.size(); ++i) {
            const qint64 begin = whole.begins.at(i);
            if (XmlScan::holdsForbidden(bytes.constData() + begin, whole.ends.value(i, bytes.size()) - begin))
                continue;
            scanned << scannedTag(bytes, begin);
            read << strict.tags.value(i);
        }
        Fuzz::check(scanned == read, "start tags scanned as the reader reads them",
                    scanned.join(QLatin1Char(' ')) + QStringLiteral(" / ") + read.join(QLatin1Char(' ')));
    }
}
