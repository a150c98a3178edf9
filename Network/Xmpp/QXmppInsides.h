#pragma once

// Everything the console takes from QXmpp's insides rather than from its public interface,
// and nothing else. It was written against QXmpp 1.4.0, whose stream reads its socket into
// one buffer and parses that whole buffer again at every read: the read gate
// (XmppReadGate) needs to hand the stream whole elements, which no public call allows.
// Configuring with another version stops (Network/CMakeLists.txt) unless
// VANTORELL_ALLOW_OTHER_QXMPP is set, and tst_readpath fails when the gate cannot install
// itself on a real session: before moving to another QXmpp, read each item here against
// that version's sources.

#include <QByteArray>

class QObject;
class QSslSocket;
class QTimer;
class QXmppClient;
class QXmppStream;

namespace QXmppInsides {

// The stream's private slot that reads its socket into its buffer and parses it, connected
// to the socket's readyRead by the stream, by function pointer.
constexpr const char* streamReadSlot = "_q_socketReadyRead()";
// The client stream's private slot that ends a stream whose server stopped answering its
// keep-alive pings; the client then connects again.
constexpr const char* streamEndSlot = "pingTimeout()";

// The client's stream, which the library makes as the client's child; null when there is
// none.
QXmppStream* streamOf(const QXmppClient* client);
// The socket of the client's stream, which the library makes as the stream's child.
QSslSocket* socketOf(const QXmppClient* client);

// The client's reconnection timer, which the library makes as the client's only timer child
// and starts after a socket or keep-alive error; null when there is not exactly one.
QTimer* reconnectionTimerOf(const QXmppClient* client);

// The index of the stream's slot of that signature; -1 when the library has none.
int slotIndex(const QObject* stream, const char* signature);
// Stops the stream reading at every readyRead of its socket. The stream's connection is
// made by function pointer, which only a disconnection of the whole pair undoes; it is the
// stream's only one from this signal. False when there was no such connection.
bool detachReading(QSslSocket* socket, QObject* stream);

// The stream reads what its socket holds, as at the socket's readyRead.
void readSocket(QObject* stream, int readSlot);
// The stream parses bytes taken out of its socket by someone else, as if it had read
// them: its read slot is its private parse given the socket's bytes decoded, nothing else,
// and that parse is reached as the friend the library names for its own tests.
void parse(QObject* stream, const QByteArray& bytes);
// Ends the stream as the library ends one whose server stopped answering, once the caller
// has returned (queued).
void endStream(QObject* stream, int endSlot);

} // namespace QXmppInsides
