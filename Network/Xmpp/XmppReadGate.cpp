#include "Network/Xmpp/XmppReadGate.h"

#include "Network/Diagnostics.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/VisitorListStripper.h"

#include <QMetaMethod>
#include <QRandomGenerator>
#include <QSslSocket>

#include <QXmppClient.h>
#include <QXmppOutgoingClient.h>

namespace {
const QByteArray listNamespace = QByteArrayLiteral("consultant:visitorlistdiff");
} // namespace

XmppReadGate* XmppReadGate::install(QXmppClient* client, const char* readSlot)
{
    auto* stream = client ? client->findChild<QXmppOutgoingClient*>() : nullptr;
    QSslSocket* socket = stream ? stream->socket() : nullptr;
    const int readMethod =
        stream ? stream->metaObject()->indexOfSlot(QMetaObject::normalizedSignature(readSlot)) : -1;
    if (!socket || readMethod < 0)
        return nullptr;
    // The stream reads when the gate says so, no longer at every read of the socket. (Its
    // connection is made by function pointer, which only a disconnection of the whole pair
    // undoes; it is the stream's only one from this signal.)
    if (!QObject::disconnect(socket, SIGNAL(readyRead()), stream, nullptr))
        return nullptr;
    return new XmppReadGate(socket, stream, readMethod);
}

XmppReadGate::XmppReadGate(QSslSocket* socket, QObject* stream, int readMethod)
    : QObject(socket), socket(socket), stream(stream), readMethod(readMethod),
      keptChars(Diagnostics::maxEntryLength), nonce(QRandomGenerator::system()->generate64())
{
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
    ends.clear();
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
    if (!socket->isTransactionStarted()) {
        socket->startTransaction();
        held = 0;
        ends.clear();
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
    framer.feed(fresh.constData(), fresh.size(), &ends, held);
    held += fresh.size();
    look(fresh);

    if (framer.restIsSpace() && !sawList) {
        // Whole units (and white space, a keep-alive of the server's): all of it goes on.
        socket->rollbackTransaction();
        handOn();
        held = 0;
        ends.clear();
        carry.clear();
        return;
    }
    const qint64 whole = framer.restIsSpace() ? held : (ends.isEmpty() ? -1 : ends.last());
    if (whole <= 0)
        return; // nothing whole yet: the stream is not bothered

    // The stream must see only the whole units (a visitor list without most of its records).
    // The socket's buffer cannot be cut at its end, so it is emptied and the units put back.
    socket->rollbackTransaction();
    QByteArray rest;
    {
        QByteArray all = socket->read(held);
        rest = all.mid(int(whole));
        const QByteArray units = sawList ? strippedUnits(all, whole) : all.left(int(whole));
        all.clear(); // the bytes of a list's records are not kept while the stream reads
        unget(units);
    }
    const unsigned before = generation;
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
    ends.clear();
    sawList = rest.contains(listNamespace);
    carry = rest.right(listNamespace.size() - 1);
}

QByteArray XmppReadGate::strippedUnits(const QByteArray& all, qint64 size)
{
    QByteArray units;
    qint64 from = 0;
    const auto add = [&](qint64 end) {
        const char* unit = all.constData() + from;
        VisitorListStripper::Result stripped;
        const QString serial = QStringLiteral("%1-%2").arg(nonce, 16, 16, QLatin1Char('0')).arg(++serials);
        if (VisitorListStripper::mayHold(unit, end - from) &&
            VisitorListStripper::strip(unit, end - from, keptChars, serial, &stripped)) {
            units += stripped.shell;
            taken.append({serial, std::move(stripped.visitors), std::move(stripped.names)});
        } else {
            units.append(unit, int(end - from));
        }
        from = end;
    };
    for (const qint64 end : qAsConst(ends)) {
        if (end > size)
            break;
        add(end);
    }
    if (from < size)
        units.append(all.constData() + from, int(size - from)); // white space after the units
    return units;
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
