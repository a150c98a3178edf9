#pragma once

#include <QByteArray>

// A visitor-list difference of the given number of records, every field of a record filled
// as the service fills it (Cyrillic, escaped markup, custom fields), for the benchmarks and
// tests that measure or cut the visitor-list path.
namespace VisitorListSample {

// The query's content: revision, ids and visitors.
QByteArray content(int records);
// The whole reply to the console's query with that id, as the service writes it.
QByteArray reply(int records, const QByteArray& id);

} // namespace VisitorListSample
