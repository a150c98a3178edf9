#pragma once

#include "Network/Xmpp/QXmppInsides.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/VisitorListStripper.h"
#include "Network/Xmpp/XmlFramer.h"

#include <QObject>
#include <QPointer>
#include <QVector>

#include <memory>

class QSslSocket;
class QXmppClient;

// Stands between the client's socket and the library's stream. The stream parses all it has
// buffered each time the socket has read something, until that parses as whole elements:
// left to itself it would parse a reply of megabytes that arrives in small pieces anew for
// each piece, and decode a multi-byte character split between two reads as two broken halves.
// The gate hands the stream only whole top-level elements (the stream's own tags and whole
// stanzas), so the stream parses each byte once and handles each element as it handles any.
//
// The bytes the gate holds back stay in the socket (read under a transaction, so each new
// piece is looked at once); the stream reads them itself when they are all whole, or is
// handed the whole ones among them, the rest staying in the socket. Two kinds of unit
// leave the socket as their bytes arrive, so that they are never held whole:
//   - a visitor-list reply: its records are read here (VisitorListStripper), handed down to
//     the visitor-list extension (the record sink), and the stream gets the reply without
//     them; the extension joins them to the reply when the stream hands it on;
//   - a unit nested deeper than the stream guard's bound, which no parse may see: left out,
//     logged, and the session goes on.
// A unit that holds a byte XML allows nowhere (a NUL, a form feed, ...) is left out, logged,
// and the session goes on: the library's tree cannot read it, and the stream would keep it
// and everything after it unparsed, deaf to the server for good. A unit that grows past
// maxUnitBytes ends the stream (logged), as a lost keep-alive would: the library connects
// again; so does anything else handed on that the library still cannot read.
class XmppReadGate : public QObject
{
    Q_OBJECT
public:
    // The most bytes one top-level element may take: far above the biggest message body the
    // stream guard lets through and above the biggest visitor lists.
    static constexpr qint64 maxUnitBytes = 128 * 1024 * 1024;

    // Puts a gate on the client's stream; it lives as long as the client. Returns null, and
    // leaves the library as it was, when this library's stream cannot be gated (no slots of
    // those signatures, or its socket not connected to the first the way the gate undoes).
    // The slots are the library's (QXmppInsides); tests name others.
    static XmppReadGate* install(QXmppClient* client, const char* readSlot = QXmppInsides::streamReadSlot,
                                 const char* endSlot = QXmppInsides::streamEndSlot);
    ~XmppReadGate() override;

    // Where the records taken out of a visitor-list reply go, each batch before the reply's
    // stripped stanza is handed to the stream; what the sink has not matched to its stanza
    // once the stream has read it is dropped there. Without a sink they are freed at once.
    void setRecordSink(VisitorListExtension* extension) { sink = extension; }

private slots:
    void socketReadyRead();
    // A new stream on the socket (connected, encrypted or closed).
    void restart();

private:
    enum class Taking
    {
        None,
        List, // a visitor-list reply, read as it comes
        Drop  // a unit nested too deep, dropped as it comes
    };
    struct Unit
    {
        qint64 begin, end;
        bool tooDeep, list;
    };

    XmppReadGate(QSslSocket* socket, QObject* stream, int readMethod, int endMethod);
    void step();
    // Bytes that stay in the socket until they are whole.
    void passStep();
    // Bytes of the unit being taken out.
    void takeStep();
    void beginTaking(Taking kind);
    // Hands bytes to the stream; false when a new stream began meanwhile, or when the stream
    // could not read them (it is then ended).
    bool handOn(const QByteArray& bytes);
    void handOnHeld();
    // Whether the stream read what it was handed since the count was taken; when it did not,
    // it holds bytes it will never read and reads nothing after them: the stream is ended.
    bool streamRead(quint64 before, const QByteArray& start);
    // After a new stream began while the old one's bytes were handed on: the old one's
    // bytes still in the socket are dropped.
    void skipOld(qint64 bytes);
    // The whole units among the first bytes of all: visitor-list replies without their
    // records, units nested too deep left out.
    QByteArray strippedUnits(const QByteArray& all, qint64 size);
    QString nextSerial();
    // The bytes of a finished visitor-list reply that go on to the stream; its records go to
    // the sink. A list that cannot be read is refused (start: its first bytes, for the log
    // line) and nothing of it goes on.
    QByteArray finishList(VisitorListStripper& list, const QByteArray& start);
    // The records the sink holds whose stanza the stream has not handed it are freed.
    void dropUnclaimed();
    void logRefused(const QString& what, const QByteArray& start);
    // Ends the stream on a unit that grew past the bound; what follows until the next stream
    // is dropped unread.
    void endStream(const QByteArray& start, const QString& why);
    // The bytes between whole units, as they go on: none when they hold a byte XML forbids.
    QByteArray between(const char* data, qint64 size);

    QSslSocket* socket;
    QPointer<QObject> stream;
    int readMethod;
    int endMethod;
    XmlFramer framer;
    qint64 held = 0;      // bytes read under the open transaction
    QVector<Unit> units;  // the whole units among them
    qint64 unitBegin = 0; // where the unit under way began among them
    bool unitTooDeep = false;
    bool forbiddenHeld = false; // a byte XML forbids among the held ones
    VisitorListStripper::Start unitStart = VisitorListStripper::Start::NeedMore;
    QByteArray unitHead; // the first bytes of the unit under way
    Taking taking = Taking::None;
    std::unique_ptr<VisitorListStripper> reader;
    bool ended = false;      // the stream was ended: nothing more is read from it
    unsigned generation = 0; // counts the restarts, which may come while the stream reads
    bool busy = false;
    bool again = false;
    int keptChars;
    quint64 nonce;
    quint64 serials = 0;
    QPointer<VisitorListExtension> sink;
    quint64 streamReads = 0; // what the stream has read and parsed, counted as it logs it
};
