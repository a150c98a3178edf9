#pragma once

// What the libFuzzer targets share: the process set up once, a failed property reported the
// way the fuzzer keeps it (an abort with the reason) and the library's way of reading
// stanzas. Visitor records as comparable text come from the shared test library.

#include <QByteArray>
#include <QDomDocument>
#include <QString>

namespace Fuzz {

// The application object and the environment the readers expect; debug output dropped.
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
