// The records that the read gate takes out of a visitor-list reply before the library's
// stream: with the records the shell still holds, they are exactly the list the library's
// own tree of the whole reply gives, and the shell begins as the reply does for the log.
//
// Input: one byte that picks how much stays for the log, then the bytes of one stanza.

#include "FuzzSupport.h"

#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/VisitorListStripper.h"

#include <cstdint>

namespace {

QString listOf(const VisitorRecords::Difference& d)
{
    return Fuzz::dump(d.revision, d.ids, d.customFields, d.visitors);
}

// The list the extension hands on for the stanza's tree, with the records of result (if any)
// offered under serial "s"; "" when it hands on none.
QString handedOn(const QDomElement& stanza, VisitorListStripper::Result* result)
{
    VisitorListExtension extension;
    bool offered = false;
    extension.setRecordSource([&](const QString& serial, QVector<Visitor*>* visitors, QSet<QString>* names) {
        if (!result || serial != QLatin1String("s") || offered)
            return false;
        offered = true;
        *visitors = std::move(result->visitors);
        *names = std::move(result->names);
        return true;
    });
    QString list;
    QObject::connect(&extension, &VisitorListExtension::differenceReceived,
                     [&list](const VisitorRecords::Difference& d) {
                         list = listOf(d);
                         qDeleteAll(d.visitors);
                     });
    extension.handleStanza(stanza);
    if (result)
        Fuzz::check(offered || result->visitors.isEmpty(), "the records taken out are claimed");
    return list;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Fuzz::setUp();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const int keptChars = (data[0] & 0x7f) * 8;
    const QByteArray reply(reinterpret_cast<const char*>(data) + 1, int(size - 1));
    if (!Fuzz::passesTheGate(reply))
        return 0;

    VisitorListStripper::Result result;
    const bool stripped =
        VisitorListStripper::mayHold(reply.constData(), reply.size()) &&
        VisitorListStripper::strip(reply.constData(), reply.size(), keptChars, QStringLiteral("s"), &result);
    if (!stripped)
        Fuzz::check(result.visitors.isEmpty() && result.shell.isEmpty(), "nothing made when nothing is taken");

    QDomDocument whole;
    const QDomElement tree = Fuzz::libraryTree(reply, &whole);
    if (tree.isNull()) {
        // The library would read nothing of it; whatever was taken out is dropped unread.
        qDeleteAll(result.visitors);
        return 0;
    }
    const QString expected = handedOn(tree.firstChildElement(), nullptr);
    if (!stripped)
        return 0;
    Fuzz::check(!expected.isEmpty(), "only a list is taken apart");
    Fuzz::check(Fuzz::passesTheGate(result.shell), "the shell passes the gate");
    QDomDocument shellDocument;
    const QDomElement shell = Fuzz::libraryTree(result.shell, &shellDocument);
    Fuzz::check(!shell.isNull(), "the shell of a well-formed reply is well-formed",
                QString::fromUtf8(result.shell.left(2000)));
    Fuzz::check(shell.childNodes().size() == tree.childNodes().size(), "the shell is one stanza as the reply");
    const QString got = handedOn(shell.firstChildElement(), &result);
    Fuzz::check(got == expected, "the records read as the library's tree reads them",
                expected + QStringLiteral("\n----\n") + got);
    const QString original = QString::fromUtf8(reply), kept = QString::fromUtf8(result.shell);
    Fuzz::check(kept.left(keptChars) == original.left(keptChars), "the shell begins as the reply does");
    return 0;
}
