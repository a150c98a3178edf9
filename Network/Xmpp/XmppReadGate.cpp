#include "Network/Xmpp/XmppReadGate.h"

#include "Base/Diagnostics.h"
#include "Base/LogLocation.h"
#include "Network/LogCategories.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/XmlScan.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QDebug>
#include <QRandomGenerator>
#include <QSslSocket>

#include <QXmppStream.h>

namespace {
QString tooLong()
{
    return QStringLiteral("went past %1 bytes").arg(XmppReadGate::maxUnitBytes);
}

QString forbidden()
{
    return QStringLiteral("an element with a character XML does not allow");
}

// Enough of a unit to read its first tags: the stanza's and its first child's.
constexpr int headBytes = 4096;
// The most bytes of a unit being taken out that are read from the socket at once.
constexpr qint64 takenSliceBytes = 64 * 1024;

// The name of the start tag at the beginning of bytes and the values of its "from" and "id"
// attributes, as written, for a log line about the element.
struct StartTag
{
    QString name, from, id;
};

StartTag startTagOf(const QByteArray& bytes)
{
    StartTag tag;
    const qint64 size = qMin(bytes.size(), headBytes);
    const char* data = bytes.constData();
    const qint64 nameStart = size > 0 && data[0] == '<' ? 1 : 0;
    const qint64 nameEnd = XmlScan::nameEnd(data, nameStart, size);
    tag.name = QString::fromUtf8(data + nameStart, int(nameEnd - nameStart));
    XmlScan::Attributes attributes(data, nameEnd, size);
    while (attributes.next()) {
        if (attributes.name() == "from")
            tag.from = QString::fromUtf8(attributes.value());
        else if (attributes.name() == "id")
            tag.id = QString::fromUtf8(attributes.value());
    }
    return tag;
}
} // namespace

XmppReadGate* XmppReadGate::install(QXmppClient* client, const char* readSlot, const char* endSlot)
{
    QObject* stream = QXmppInsides::streamOf(client);
    QSslSocket* socket = QXmppInsides::socketOf(client);
    const int readMethod = QXmppInsides::slotIndex(stream, readSlot);
    const int endMethod = QXmppInsides::slotIndex(stream, endSlot);
    if (!socket || readMethod < 0 || endMethod < 0)
        return nullptr;
    // The stream reads when the gate says so: what it reads must be whole.
    if (!QXmppInsides::detachReading(socket, stream))
        return nullptr;
    return new XmppReadGate(socket, stream, readMethod, endMethod);
}

XmppReadGate::XmppReadGate(QSslSocket* socket, QObject* stream, int readMethod, int endMethod)
    : QObject(socket), socket(socket), stream(stream), readMethod(readMethod), endMethod(endMethod),
      keptChars(Diagnostics::maxEntryLength), nonce(QRandomGenerator::system()->generate64())
{
    framer.setLimits(XmppStreamGuard::maxDepth, maxUnitBytes);
    connect(socket, &QIODevice::readyRead, this, &XmppReadGate::socketReadyRead);
    // After the stream's own handlers, which start their stream afresh on the same signals.
    connect(socket, &QAbstractSocket::connected, this, &XmppReadGate::restart);
    connect(socket, &QSslSocket::encrypted, this, &XmppReadGate::restart);
    connect(socket, &QAbstractSocket::disconnected, this, &XmppReadGate::restart);
    // The stream logs what it received once it has parsed it, and only then.
    if (auto* loggable = qobject_cast<QXmppLoggable*>(stream)) {
        connect(loggable, &QXmppLoggable::logMessage, this,
                [this](QXmppLogger::MessageType type, const QString&) {
                    if (type == QXmppLogger::ReceivedMessage)
                        ++streamReads;
                });
    }
}

XmppReadGate::~XmppReadGate()
{
    dropUnclaimed();
}

void XmppReadGate::restart()
{
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    framer.reset();
    held = 0;
    units.clear();
    unitBegin = 0;
    unitTooDeep = false;
    forbiddenHeld = false;
    unitStart = VisitorListStripper::Start::NeedMore;
    unitHead.clear();
    taking = Taking::None;
    reader.reset();
    ended = false;
    dropUnclaimed();
    ++generation;
}

void XmppReadGate::socketReadyRead()
{
    // The stream's handling may make the socket read again (the TLS handshake does).
    if (busy) {
        again = true;
        return;
    }
    busy = true;
    do {
        again = false;
        step();
    } while (again);
    busy = false;
}

void XmppReadGate::step()
{
    if (!stream)
        return;
    if (ended) {
        // Until the stream is gone, what still comes is not looked at.
        socket->skip(socket->bytesAvailable());
        return;
    }
    if (taking != Taking::None)
        takeStep();
    else
        passStep();
}

void XmppReadGate::passStep()
{
    if (!socket->isTransactionStarted()) {
        socket->startTransaction();
        held = 0;
        units.clear();
        forbiddenHeld = false;
    }
    // Only what arrived since the last look: the transaction keeps the rest in the socket.
    const QByteArray fresh = socket->read(socket->bytesAvailable());
    if (fresh.isEmpty()) {
        if (held == 0)
            socket->rollbackTransaction();
        return;
    }
    if (framer.inUnit() && unitHead.size() < headBytes)
        unitHead += fresh.left(headBytes - unitHead.size());
    // Such bytes are rare: where they are, the whole units are looked at one by one.
    forbiddenHeld = forbiddenHeld || XmlScan::holdsForbidden(fresh.constData(), fresh.size());
    QVector<XmlFramer::Mark> marks;
    framer.feed(fresh.constData(), fresh.size(), &marks);
    bool special = forbiddenHeld; // a whole unit that is a list or too deep, or a forbidden byte
    for (const XmlFramer::Mark& mark : qAsConst(marks)) {
        switch (mark.kind) {
        case XmlFramer::Mark::Begins:
            unitBegin = held + mark.at;
            unitTooDeep = false;
            unitStart = VisitorListStripper::Start::NeedMore;
            unitHead = mark.at < 0 ? "<" + fresh.left(headBytes - 1) : fresh.mid(int(mark.at), headBytes);
            break;
        case XmlFramer::Mark::TooDeep:
            unitTooDeep = true;
            break;
        case XmlFramer::Mark::TooLong:
            endStream(unitHead, tooLong());
            return;
        case XmlFramer::Mark::Ends: {
            const bool list = VisitorListStripper::startOf(unitHead.constData(), unitHead.size()) ==
                              VisitorListStripper::Start::List;
            units.append({unitBegin, held + mark.at, unitTooDeep, list});
            special = special || unitTooDeep || list;
            unitTooDeep = false;
            unitHead.clear();
            break;
        }
        }
    }
    held += fresh.size();

    // The unit under way is taken out as it comes when it is too deep or a visitor list.
    if (framer.inUnit()) {
        if (unitStart == VisitorListStripper::Start::NeedMore) {
            unitStart = VisitorListStripper::startOf(unitHead.constData(), unitHead.size());
            if (unitStart == VisitorListStripper::Start::NeedMore && unitHead.size() >= headBytes)
                unitStart = VisitorListStripper::Start::NotAList; // tags that long: held and handed on whole
        }
        if (unitTooDeep || unitStart == VisitorListStripper::Start::List) {
            beginTaking(unitTooDeep ? Taking::Drop : Taking::List);
            return;
        }
    }

    if (framer.restIsSpace() && !special) {
        // Whole units (and white space, a keep-alive of the server's): all of it goes on.
        socket->rollbackTransaction();
        handOnHeld();
        held = 0;
        units.clear();
        return;
    }
    const qint64 whole = framer.restIsSpace() ? held : (units.isEmpty() ? -1 : units.last().end);
    if (whole <= 0)
        return; // nothing whole yet: the stream is not bothered

    // The stream must see only the whole units (a visitor list without most of its records,
    // nothing of a unit nested too deep): they are taken out of the socket and handed on, the
    // rest stays where it is.
    socket->rollbackTransaction();
    const qint64 rest = held - whole;
    {
        const QByteArray all = socket->read(whole);
        if (!handOn(strippedUnits(all, whole))) {
            skipOld(rest);
            return;
        }
    }
    // The rest has been looked at already.
    socket->startTransaction();
    socket->skip(rest);
    held = rest;
    unitBegin -= whole;
    units.clear();
    // Whether the forbidden byte was in the part handed on is not known: looked at again.
}

void XmppReadGate::beginTaking(Taking kind)
{
    // Everything held is taken out of the socket: the whole units before the one under way
    // go on now, the bytes of the one under way to where it is read or dropped.
    socket->rollbackTransaction();
    const QByteArray handed = strippedUnits(socket->read(unitBegin), unitBegin);
    {
        const QByteArray unit = socket->read(held - unitBegin);
        if (kind == Taking::List) {
            reader = std::make_unique<VisitorListStripper>(keptChars);
            reader->feed(unit.constData(), unit.size());
        }
    }
    held = 0;
    units.clear();
    forbiddenHeld = false;
    taking = kind;
    if (kind == Taking::Drop)
        logRefused(XmppStreamGuard::tooDeep(), unitHead);
    handOn(handed);
}

void XmppReadGate::takeStep()
{
    // Under a transaction, so that what follows the unit stays in the socket; a slice at a
    // time, so that a big read is not copied whole before the reader's first look.
    socket->startTransaction();
    const QByteArray fresh = socket->read(qMin(socket->bytesAvailable(), takenSliceBytes));
    if (fresh.isEmpty()) {
        socket->rollbackTransaction();
        return;
    }
    if (unitHead.size() < headBytes)
        unitHead += fresh.left(headBytes - unitHead.size());
    QVector<XmlFramer::Mark> marks;
    const qint64 unitEnd = framer.feed(fresh.constData(), fresh.size(), &marks, true);
    for (const XmlFramer::Mark& mark : qAsConst(marks)) {
        if (mark.kind == XmlFramer::Mark::TooLong) {
            reader.reset();
            taking = Taking::None;
            endStream(unitHead, tooLong());
            return;
        }
        if (mark.kind == XmlFramer::Mark::TooDeep && taking == Taking::List) {
            reader.reset();
            taking = Taking::Drop;
            logRefused(XmppStreamGuard::tooDeep(), unitHead);
        }
    }
    const qint64 unitBytes = unitEnd < 0 ? fresh.size() : unitEnd;
    if (reader)
        reader->feed(fresh.constData(), unitBytes);
    if (unitEnd < 0) {
        socket->commitTransaction();
        if (socket->bytesAvailable() > 0)
            again = true;
        return; // the unit goes on
    }
    socket->rollbackTransaction();
    socket->skip(unitBytes);
    const qint64 rest = fresh.size() - unitBytes;

    const QByteArray handed = reader ? finishList(*reader, unitHead) : QByteArray();
    reader.reset();
    taking = Taking::None;
    unitHead.clear();
    if (!handOn(handed)) {
        skipOld(rest);
        return;
    }
    // What follows is looked at afresh, the way every byte is before it is whole.
    if (rest > 0)
        again = true;
}

bool XmppReadGate::handOn(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return true;
    const unsigned before = generation;
    const quint64 reads = streamReads;
    QXmppInsides::parse(stream, bytes);
    // What the extension did not claim (a reply the stream never handed it) is dropped.
    dropUnclaimed();
    if (generation == before && !streamRead(reads, bytes))
        return false;
    if (generation != before) {
        // A new stream began meanwhile: what follows is read from its start.
        again = true;
        return false;
    }
    return true;
}

void XmppReadGate::handOnHeld()
{
    const unsigned before = generation;
    const quint64 reads = streamReads;
    const QByteArray start = socket->peek(headBytes);
    QXmppInsides::readSocket(stream, readMethod);
    if (generation == before)
        streamRead(reads, start);
}

bool XmppReadGate::streamRead(quint64 before, const QByteArray& start)
{
    if (streamReads != before || ended || !stream)
        return true;
    // Named by its first element, after any white space before it.
    const int first = start.indexOf('<');
    endStream(first > 0 ? start.mid(first) : start, QStringLiteral("could not be read by the XMPP library"));
    return false;
}

void XmppReadGate::skipOld(qint64 bytes)
{
    // Bytes of the stream that has ended stay unread by the new one; the socket's buffer
    // holds them at its start unless it was emptied.
    socket->skip(qMin(bytes, socket->bytesAvailable()));
}

QString XmppReadGate::nextSerial()
{
    return QStringLiteral("%1-%2").arg(nonce, 16, 16, QLatin1Char('0')).arg(++serials);
}

QByteArray XmppReadGate::strippedUnits(const QByteArray& all, qint64 size)
{
    QByteArray handed;
    qint64 from = 0;
    for (const Unit& unit : qAsConst(units)) {
        if (unit.end > size)
            break;
        // What came before the unit goes on as it is.
        handed += between(all.constData() + from, unit.begin - from);
        const char* bytes = all.constData() + unit.begin;
        const qint64 length = unit.end - unit.begin;
        from = unit.end;
        if (unit.tooDeep) {
            logRefused(XmppStreamGuard::tooDeep(), all.mid(int(unit.begin), headBytes));
            continue;
        }
        // A list's reader refuses such bytes itself (finishList).
        if (!unit.list && forbiddenHeld && XmlScan::holdsForbidden(bytes, length)) {
            logRefused(forbidden(), all.mid(int(unit.begin), headBytes));
            continue;
        }
        if (!unit.list) {
            handed.append(bytes, int(length));
            continue;
        }
        VisitorListStripper reader(keptChars);
        reader.feed(bytes, length);
        handed += finishList(reader, all.mid(int(unit.begin), headBytes));
    }
    if (from < size)
        handed += between(all.constData() + from, size - from); // white space after the units
    return handed;
}

QByteArray XmppReadGate::between(const char* data, qint64 size)
{
    if (size <= 0)
        return QByteArray();
    if (forbiddenHeld && XmlScan::holdsForbidden(data, size)) {
        const QString line =
            QStringLiteral("Refused text between stanzas with a character XML does not allow");
        qCWarning(lcXmpp).noquote() << line;
        Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
        return QByteArray();
    }
    return QByteArray(data, int(size));
}

QByteArray XmppReadGate::finishList(VisitorListStripper& list, const QByteArray& start)
{
    VisitorListStripper::Result result;
    const QString serial = nextSerial();
    const VisitorListStripper::Outcome outcome = list.finish(serial, &result);
    if (outcome != VisitorListStripper::Outcome::Broken &&
        XmlScan::holdsForbidden(result.shell.constData(), result.shell.size())) {
        // Not in its records (the reader refuses those) but around them.
        qDeleteAll(result.visitors);
        logRefused(forbidden(), start);
        return QByteArray();
    }
    switch (outcome) {
    case VisitorListStripper::Outcome::Taken:
        // Down to the extension ahead of their stanza, which it matches by the serial.
        if (sink)
            sink->holdRecords(serial, std::move(result.visitors), std::move(result.names));
        else
            qDeleteAll(result.visitors);
        return std::move(result.shell);
    case VisitorListStripper::Outcome::Untouched:
        return std::move(result.shell);
    case VisitorListStripper::Outcome::Broken:
        logRefused(QStringLiteral("a visitor list whose records cannot be read"), start);
        break;
    }
    return QByteArray();
}

void XmppReadGate::logRefused(const QString& what, const QByteArray& start)
{
    const StartTag tag = startTagOf(start);
    const QString line = XmppStreamGuard::refusalLine(what, tag.name, tag.from, tag.id);
    qCWarning(lcXmpp).noquote() << line;
    Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
}

void XmppReadGate::endStream(const QByteArray& start, const QString& why)
{
    const StartTag tag = startTagOf(start);
    const QString line = QStringLiteral("Ended the stream: <%1> from \"%2\" id \"%3\" %4; connecting again")
                             .arg(tag.name, tag.from, tag.id, why);
    qCWarning(lcXmpp).noquote() << line;
    Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
    ended = true;
    if (socket->isTransactionStarted())
        socket->rollbackTransaction();
    socket->skip(socket->bytesAvailable());
    held = 0;
    units.clear();
    unitHead.clear();
    // The server is told why; then the stream ends as the library ends one whose server
    // stopped answering, and the client connects again a moment later.
    if (auto* xmppStream = qobject_cast<QXmppStream*>(stream.data()))
        xmppStream->sendData(QByteArrayLiteral(
            "<stream:error><policy-violation xmlns='urn:ietf:params:xml:ns:xmpp-streams'/></stream:error>"));
    QXmppInsides::endStream(stream, endMethod);
}

void XmppReadGate::dropUnclaimed()
{
    if (sink)
        sink->dropHeldRecords();
}
