/*
 * Sets up the fuzz process once, reports a failed property by aborting, and gives the targets two
 * views of an input: whether the framer finds any unit nested past the stream guard's depth, and
 * the DOM tree the library's stream would build from it.
 */
#include "FuzzSupport.h"

#include "Network/Xmpp/XmlFramer.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>

namespace Fuzz {

void setUp()
{
    qputenv("VANTORELL_DATA_FILES", "http://127.0.0.1:8601");
    qputenv("VANTORELL_MEDIA_FILES", "http://127.0.0.1:8602/");
    if (QCoreApplication::instance())
        return;
    // Static, because the application object keeps argc and argv for its whole life.
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QCoreApplication(argc, argv);
    // The readers' notes on bad input would run into the millions.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& text) {
        if (type == QtFatalMsg) {
            std::fprintf(stderr, "%s\n", qPrintable(text));
            std::abort();
        }
    });
}

void fail(const char* property, const QString& detail)
{
    // The detail is cut to 4000 characters.
    std::fprintf(stderr, "property failed: %s\n%s\n", property, qPrintable(detail.left(4000)));
    std::abort();
}

bool passesTheGate(const QByteArray& bytes)
{
    XmlFramer framer;
    framer.setLimits(XmppStreamGuard::maxDepth, 0);
    QVector<XmlFramer::Mark> marks;
    framer.feed(bytes.constData(), bytes.size(), &marks);
    for (const XmlFramer::Mark& mark : qAsConst(marks)) {
        // One unit too deep is enough to refuse the whole input.
        if (mark.kind == XmlFramer::Mark::TooDeep)
            return false;
    }
    return true;
}

QDomElement libraryTree(const QByteArray& bytes, QDomDocument* document)
{
    // The root declares both namespaces, so prefixed stanzas read as they would inside a live
    // stream.
    const QString text = QString::fromUtf8(
        "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams'>" + bytes +
        "</stream:stream>");
    // Namespace processing is on, and text that is not well-formed gives a null element.
    if (!document->setContent(text, true))
        return QDomElement();
    return document->documentElement();
}

} // namespace Fuzz
