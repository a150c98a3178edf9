#include "Network/Xmpp/XmppReadGate.h"

#include "Base/Diagnostics.h"
#include "Network/LogCategories.h"
#include "Network/LogLocation.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/VisitorListStripper.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QDebug>
#include <QMetaMethod>
#include <QRandomGenerator>
#include <QSslSocket>

#include <QXmppClient.h>
#include <QXmppOutgoingClient.h>

namespace {
const QByteArray listNamespace = QByteArrayLiteral("consultant:visitorlistdiff");
constexpr int headBytes = 1024;

bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The name of the start tag at the beginning of bytes and the values of its "from" and "id"
// attributes, as written, for a log line about the element.
struct StartTag
{
    QString name, from, id;
};

StartTag startTagOf(const QByteArray& bytes)
{
    StartTag tag;
    const int size = qMin(bytes.size(), headBytes);
    const char* data = bytes.constData();
    int i = 0;
    if (i < size && data[i] == '<')
        ++i;
    const int nameStart = i;
    while (i < size && !isSpace(data[i]) && data[i] != '>' && data[i] != '/')
        ++i;
    tag.name = QString::fromUtf8(data + nameStart, i - nameStart);
    while (i < size && data[i] != '>') {
        while (i < size && (isSpace(data[i]) || data[i] == '/'))
            ++i;
        const int attributeStart = i;
        while (i < size && data[i] != '=' && !isSpace(data[i]) && data[i] != '>')
            ++i;
        const QByteArray attribute(data + attributeStart, i - attributeStart);
        while (i < size && (isSpace(data[i]) || data[i] == '='))
            ++i;
        if (i >= size || (data[i] != '"' && data[i] != '\''))
            break;
        const char quote = data[i];
        const int valueStart = ++i;
        while (i < size && data[i] != quote)
            ++i;
        const QString value = QString::fromUtf8(data + valueStart, i - valueStart);
        if (attribute == "from")
            tag.from = value;
        else if (attribute == "id")
            tag.id = value;
        ++i;
    }
    return tag;
}
} // namespace

XmppReadGate* XmppReadGate::install(QXmppClient* client, const char* readSlot, const char* endSlot)
{
    auto* stream = client ? client->findChild<QXmppOutgoingClient*>() : nullptr;
    QSslSocket* socket = stream ? stream->socket() : nullptr;
    const QMetaObject* meta = stream ? stream->metaObject() : nullptr;
    const int readMethod = meta ? meta->indexOfSlot(QMetaObject::normalizedSignature(readSlot)) : -1;
    const int endMethod = meta ? meta->indexOfSlot(QMetaObject::normalizedSignature(endSlot)) : -1;
    if (!socket || readMethod < 0 || endMethod < 0)
        return nullptr;
    // The stream reads when the gate says so, no longer at every read of the socket. (Its
    // connection is made by function pointer, which only a disconnection of the whole pair
    // undoes; it is the stream's only one from this signal.)
    if (!QObject::disconnect(socket, &QIODevice::readyRead, stream, nullptr))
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
    unitHead.clear();
    ended = false;
    sawList = false;
    carry.clear();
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

void XmppReadGate::look(const QByteArray& fresh)
{
    const int overlap = listNamespace.size() - 1;
    if (!sawList)
        sawList = fresh.contains(listNamespace) || (carry + fresh.left(overlap)).contains(listNamespace);
    carry = (carry + fresh.right(overlap)).right(overlap);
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
    if (!socket->isTransactionStarted()) {
        socket->startTransaction();
        held = 0;
        units.clear();
        sawList = false;
        carry.clear();
    }
    // Only what arrived since the last look: the transaction keeps the rest in the socket.
    const QByteArray fresh = socket->read(socket->bytesAvailable());
    if (fresh.isEmpty()) {
        if (held == 0)
            socket->rollbackTransaction();
        return;
    }
    QVector<XmlFramer::Mark> marks;
    if (framer.inUnit() && unitHead.size() < headBytes)
        unitHead += fresh.left(headBytes - unitHead.size());
    framer.feed(fresh.constData(), fresh.size(), &marks);
    for (const XmlFramer::Mark& mark : qAsConst(marks)) {
        switch (mark.kind) {
        case XmlFramer::Mark::Begins:
            unitBegin = held + mark.at;
            unitTooDeep = false;
            unitHead = mark.at < 0 ? "<" + fresh.left(headBytes - 1) : fresh.mid(int(mark.at), headBytes);
            break;
        case XmlFramer::Mark::TooDeep:
            unitTooDeep = true;
            break;
        case XmlFramer::Mark::TooLong:
            endStream(unitHead);
            return;
        case XmlFramer::Mark::Ends:
            units.append({unitBegin, held + mark.at, unitTooDeep});
            unitTooDeep = false;
            unitHead.clear();
            break;
        }
    }
    held += fresh.size();
    look(fresh);

    bool refusing = false;
    for (const Unit& unit : qAsConst(units))
        refusing = refusing || unit.tooDeep;
    if (framer.restIsSpace() && !sawList && !refusing) {
        // Whole units (and white space, a keep-alive of the server's): all of it goes on.
        socket->rollbackTransaction();
        handOn();
        held = 0;
        units.clear();
        carry.clear();
        return;
    }
    const qint64 whole = framer.restIsSpace() ? held : (units.isEmpty() ? -1 : units.last().end);
    if (whole <= 0)
        return; // nothing whole yet: the stream is not bothered

    // The stream must see only the whole units (a visitor list without most of its records,
    // nothing of a unit nested too deep). The socket's buffer cannot be cut at its end, so it
    // is emptied and the units put back.
    socket->rollbackTransaction();
    QByteArray rest;
    {
        QByteArray all = socket->read(held);
        rest = all.mid(int(whole));
        const QByteArray handed = strippedUnits(all, whole);
        all.clear(); // the bytes of a list's records are not kept while the stream reads
        unget(handed);
    }
    const unsigned before = generation;
    if (socket->bytesAvailable() > 0)
        handOn();
    // What the extension did not claim (a reply the stream never handed it) is dropped.
    dropUnclaimed();
    unget(rest);
    if (generation != before) {
        // A new stream began meanwhile: what follows is read from its start.
        again = true;
        return;
    }
    // The rest has been looked at already.
    socket->startTransaction();
    socket->read(rest.size());
    held = rest.size();
    unitBegin -= whole;
    units.clear();
    sawList = rest.contains(listNamespace);
    carry = rest.right(listNamespace.size() - 1);
}

void XmppReadGate::endStream(const QByteArray& start)
{
    const StartTag tag = startTagOf(start);
    const QString line =
        QStringLiteral("Ended the stream: <%1> from \"%2\" id \"%3\" went past %4 bytes; connecting again")
            .arg(tag.name, tag.from, tag.id)
            .arg(maxUnitBytes);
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
    stream->metaObject()->method(endMethod).invoke(stream, Qt::QueuedConnection);
}

QByteArray XmppReadGate::strippedUnits(const QByteArray& all, qint64 size)
{
    QByteArray handed;
    qint64 from = 0;
    for (const Unit& unit : qAsConst(units)) {
        if (unit.end > size)
            break;
        if (unit.tooDeep) {
            // Left out whole; what came before it goes on.
            handed.append(all.constData() + from, int(unit.begin - from));
            const StartTag tag = startTagOf(all.mid(int(unit.begin), headBytes));
            const QString line = XmppStreamGuard::refusalLine(
                QStringLiteral("a stanza nested deeper than %1 levels").arg(XmppStreamGuard::maxDepth), tag.name,
                tag.from, tag.id);
            qCWarning(lcXmpp).noquote() << line;
            Diagnostics::Log(line + VANTORELL_LOG_LOCATION());
            from = unit.end;
            continue;
        }
        const char* bytes = all.constData() + from;
        const qint64 length = unit.end - from;
        VisitorListStripper::Result stripped;
        const QString serial = QStringLiteral("%1-%2").arg(nonce, 16, 16, QLatin1Char('0')).arg(++serials);
        if (VisitorListStripper::mayHold(bytes, length) &&
            VisitorListStripper::strip(bytes, length, keptChars, serial, &stripped)) {
            handed += stripped.shell;
            taken.append({serial, std::move(stripped.visitors), std::move(stripped.names)});
        } else {
            handed.append(bytes, int(length));
        }
        from = unit.end;
    }
    if (from < size)
        handed.append(all.constData() + from, int(size - from)); // white space after the units
    return handed;
}

bool XmppReadGate::takeRecords(const QString& serial, QVector<Visitor*>* visitors, QSet<QString>* names)
{
    for (int i = 0; i < taken.size(); ++i) {
        if (taken.at(i).serial == serial) {
            *visitors = std::move(taken[i].visitors);
            *names = std::move(taken[i].names);
            taken.removeAt(i);
            return true;
        }
    }
    return false;
}

void XmppReadGate::dropUnclaimed()
{
    for (const Taken& records : qAsConst(taken))
        qDeleteAll(records.visitors);
    taken.clear();
}

void XmppReadGate::handOn()
{
    stream->metaObject()->method(readMethod).invoke(stream, Qt::DirectConnection);
}

void XmppReadGate::unget(const QByteArray& bytes)
{
    for (int i = bytes.size() - 1; i >= 0; --i)
        socket->ungetChar(bytes.at(i));
}
