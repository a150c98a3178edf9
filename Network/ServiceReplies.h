#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class QXmppElement;
class QXmppIq;
class QuickResponse;

// Reading the server's replies to the service's queries.
namespace ServiceReplies {

// What the reply dispatcher does with an IQ.
enum class Kind
{
    Ignored,     // an error reply, or a result without a child element
    Unsupported, // a get or set from the server
    VisitorListDifference,
    Init,
    History,
    OperatorList,
    Seize,
    VisitorInfo,
    QuickResponses,
    Unknown // a result in a namespace the console does not know
};

// Sorts an IQ by its type and by the namespace of its first child element.
Kind kindOf(const QXmppIq& iq);
// The "xmlns" of the IQ's first child element ("" when it has none).
QString namespaceOf(const QXmppIq& iq);

// The sign-in reply.
struct Init
{
    QString displayName;
    QDateTime serverTime;
    // Seconds from the server's clock to the local one (positive when the local clock is
    // ahead); added to every time received afterwards. 0 when the reply has no valid time.
    int timeOffset = 0;
};
Init readInit(const QXmppElement& query, const QDateTime& localNow);

// Whether the server gave this operator the visitor's chat; vid is then the visitor's id.
bool readSeize(const QXmppIq& iq, QString* vid);

// The responses of a quick-response reply, or null when the reply has no `responses`
// element. The list and the responses are new and without parent.
QList<QuickResponse*>* readQuickResponses(const QXmppElement& query);

// A quick-response list handed over queued is its receivers' once delivered. The call
// returned here is posted to the receiving thread just ahead of the receivers' calls: once it
// has run, the list is theirs; when it is dropped without having run (the receiving loop
// ended first, and the receivers' calls are dropped with it), its last copy frees the list
// and its responses, so that a list nobody took is never lost.
std::function<void()> handOverMark(QList<QuickResponse*>* responses);
// Frees the list and its responses.
void release(QList<QuickResponse*>* responses);

} // namespace ServiceReplies
