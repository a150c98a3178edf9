// The records that the read gate takes out of a visitor-list reply before the library's
// stream: with the records the shell still holds, they are exactly the list the library's
// own tree of the whole reply gives, wherever the bytes are cut as they arrive; the shell
// begins as the reply does for the log; a reply the library's tree reads is never one the
// reader gives up on after taking records, and one it refuses is not made readable.
//
// Input: one byte that picks how much stays for the log, one that picks the cuts, then the
// bytes of one stanza.

#include "FuzzSupport.h"

#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/VisitorListStripper.h"
#include "support/VisitorDump.h"

#include <algorithm>
#include <cstdint>

namespace {

QString listOf(const VisitorRecords::Difference& d)
{
    return TestVisitors::dump(d.revision, d.ids, d.customFields, d.visitors);
}

// The list the extension hands on for the stanza's tree, with the records of result (if any)
// handed down to it under serial "s" first, as the gate hands them; "" when it hands on none.
QString handedOn(const QDomElement& stanza, VisitorListStripper::Result* result)
{
    VisitorListExtension extension;
    const QVector<Visitor*> taken = result ? result->visitors : QVector<Visitor*>();
    if (result)
        extension.holdRecords(QStringLiteral("s"), std::move(result->visitors), std::move(result->names));
    QString list;
    bool claimed = taken.isEmpty();
    QObject::connect(
        &extension, &VisitorListExtension::differenceReceived,
        [&list, &claimed, &taken](const VisitorRecords::Difference& d) {
            list = listOf(d);
            // After the records the stanza still held, where they were taken out.
            claimed = claimed || (d.visitors.size() >= taken.size() &&
                                  std::equal(taken.cbegin(), taken.cend(), d.visitors.cend() - taken.size()));
            qDeleteAll(d.visitors);
        });
    extension.handleStanza(stanza);
    Fuzz::check(claimed, "the records taken out are claimed");
    return list;
}

} // namespace

void Fuzz::visitorlist(const uint8_t* data, size_t size)
{
    if (size < 2)
        return;
    const int keptChars = (data[0] & 0x7f) * 8;
    const quint8 pick = data[1];
    const QByteArray reply(reinterpret_cast<const char*>(data) + 2, int(size - 2));
    if (!Fuzz::passesTheGate(reply))
        return;

    // Read whole, as the gate reads a reply that came in one piece.
    VisitorListStripper::Result result;
    bool stripped = false;
    if (VisitorListStripper::startOf(reply.constData(), reply.size()) == VisitorListStripper::Start::List) {
        VisitorListStripper whole(keptChars);
        whole.feed(reply.constData(), reply.size());
        VisitorListStripper::Result out;
        stripped = whole.finish(QStringLiteral("s"), &out) == VisitorListStripper::Outcome::Taken;
        if (stripped)
            result = std::move(out);
    }
    if (!stripped)
        Fuzz::check(result.visitors.isEmpty() && result.shell.isEmpty(),
                    "nothing made when nothing is taken");

    // Read as it arrives, in pieces.
    VisitorListStripper pieces(keptChars);
    quint32 state = pick * 2654435761u + quint32(size);
    for (qint64 from = 0; from < reply.size();) {
        state = state * 1103515245u + 12345u;
        const qint64 piece = qMin<qint64>(1 + (state >> 16) % (1 + pick % 251), reply.size() - from);
        pieces.feed(reply.constData() + from, piece);
        from += piece;
    }
    VisitorListStripper::Result cut;
    const VisitorListStripper::Outcome outcome = pieces.finish(QStringLiteral("s"), &cut);
    Fuzz::check((outcome == VisitorListStripper::Outcome::Taken) == stripped,
                "taken apart whole as in pieces");
    if (outcome == VisitorListStripper::Outcome::Untouched)
        Fuzz::check(cut.shell == reply, "untouched means every byte as it came");
    if (stripped) {
        Fuzz::check(cut.shell == result.shell, "the same shell whole as in pieces");
        Fuzz::check(cut.visitors.size() == result.visitors.size(), "the same records whole as in pieces");
        for (int i = 0; i < cut.visitors.size(); ++i)
            Fuzz::check(TestVisitors::dump(cut.visitors.at(i)) == TestVisitors::dump(result.visitors.at(i)),
                        "the same records whole as in pieces");
    }
    qDeleteAll(cut.visitors);

    QDomDocument whole;
    const QDomElement tree = Fuzz::libraryTree(reply, &whole);
    if (tree.isNull()) {
        // The library would read nothing of it; whatever was taken out is dropped unread, and
        // taking the records out must not make it readable.
        if (stripped) {
            QDomDocument shellDocument;
            Fuzz::check(Fuzz::libraryTree(result.shell, &shellDocument).isNull(),
                        "a reply the library refuses is refused without its records",
                        QString::fromUtf8(reply.left(3000)));
        }
        qDeleteAll(result.visitors);
        return;
    }
    const QString expected = handedOn(tree.firstChildElement(), nullptr);
    // The library's tree lets some control characters through; XML has no place for them, and
    // records holding them are refused.
    const bool controls = std::any_of(reply.cbegin(), reply.cend(), [](char c) {
        return static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r';
    });
    if (!expected.isEmpty() && tree.childNodes().size() == 1 && !controls)
        Fuzz::check(outcome != VisitorListStripper::Outcome::Broken, "a list the tree reads is not given up",
                    QString::fromUtf8(reply.left(3000)));
    if (!stripped)
        return;
    Fuzz::check(!expected.isEmpty(), "only a list is taken apart");
    Fuzz::check(Fuzz::passesTheGate(result.shell), "the shell passes the gate");
    QDomDocument shellDocument;
    const QDomElement shell = Fuzz::libraryTree(result.shell, &shellDocument);
    Fuzz::check(!shell.isNull(), "the shell of a well-formed reply is well-formed",
                QString::fromUtf8(result.shell.left(2000)));
    Fuzz::check(shell.childNodes().size() == tree.childNodes().size(),
                "the shell is one stanza as the reply");
    const QString got = handedOn(shell.firstChildElement(), &result);
    Fuzz::check(got == expected, "the records read as the library's tree reads them",
                expected + QStringLiteral("\n----\n") + got);
    const QString original = QString::fromUtf8(reply), kept = QString::fromUtf8(result.shell);
    Fuzz::check(kept.left(keptChars) == original.left(keptChars), "the shell begins as the reply does");
}
