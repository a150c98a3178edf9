#pragma once

// The fuzz properties, one function a target, each reading one input: libFuzzer runs each as
// a target of its own (FuzzMain.cpp, tools/fuzz.sh) and the unit test runs them all over the
// seeds in the normal build. What they share: the process set up once, a failed property
// reported the way the fuzzer keeps it (an abort with the reason) and the library's way of
// reading stanzas. Visitor records as comparable text come from the shared test library.

#include <QByteArray>
#include <QDomDocument>
#include <QSet>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace Fuzz {

// What the incoming stanzas of one input reached, so that a loop over many inputs can tell
// that they reach the readers and not only the XML parser.
struct Reached
{
    int stanzas = 0;     // read by the library's tree
    int records = 0;     // notification records made
    int visitors = 0;    // visitor records read
    int invitations = 0; // invitation records made
    QSet<QString> kinds; // of notification records
    QSet<int> replies;   // kinds of service replies
};

// The properties (the comment at the top of each fuzz_<target>.cpp says what it holds).
void framer(const uint8_t* data, size_t size);
void visitorlist(const uint8_t* data, size_t size);
void incoming(const uint8_t* data, size_t size, Reached* reached = nullptr);
void outgoing(const uint8_t* data, size_t size);

// The environment the readers expect and, where there is none yet, the application object,
// with debug output dropped.
void setUp();

// A property did not hold: the reason, then an abort for the fuzzer to keep the input.
[[noreturn]] void fail(const char* property, const QString& detail = QString());
inline void check(bool holds, const char* property, const QString& detail = QString())
{
    if (!holds)
        fail(property, detail);
}

// Whether the read gate lets the units of bytes through to the library's parser (none of
// them nested deeper than the stream guard's bound).
bool passesTheGate(const QByteArray& bytes);

// The top-level elements of bytes as the library's stream reads them: decoded as UTF-8 into
// one text, inside the stream's root with its namespaces, parsed with namespace processing;
// null when that text is not well-formed. Only for bytes that pass the gate.
QDomElement libraryTree(const QByteArray& bytes, QDomDocument* document);

} // namespace Fuzz
