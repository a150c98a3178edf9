// Whatever the server sends, along the console's read path: the read gate's framer, the
// library's tree, the stream guard, the visitor-list extension, then the message stanza and
// the notification parser for messages (each also as an item of a history reply), the
// service's replies for IQs. Every reader gives a record or nothing and never crashes, and
// what it gives holds together.
//
// Input: the bytes of the stanzas, as they come after the stream's own tag.

#include "FuzzSupport.h"

#include "Network/InvitationRecords.h"
#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/ServiceReplies.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/VisitorListExtension.h"
#include "Network/Xmpp/XmppMessage.h"
#include "Network/Xmpp/XmppStreamGuard.h"

#include <QBuffer>
#include <QDateTime>
#include <QXmlStreamWriter>
#include <QXmppElement.h>
#include <QXmppIq.h>

namespace {

// Made on the first call and kept for every later input. It is never deleted.
NotificationParser* parser = nullptr;
Fuzz::Reached* reached = nullptr; // of the input being read

void checkRecord(BaseNotification* record)
{
    if (!record)
        return;
    // A record with no QObject parent has this reader as its only owner, so the delete below is
    // the one place it is freed.
    Fuzz::check(record->parent() == nullptr, "a record is the receiver's");
    delete record;
}

// A record the parser made.
void checkParsed(BaseNotification* record)
{
    if (record) {
        // The class names collected here are counted by mutatedStanzas, which expects ten distinct
        // kinds.
        ++reached->records;
        reached->kinds.insert(QString::fromLatin1(record->metaObject()->className()));
    }
    checkRecord(record);
}

void checkVisitor(Visitor* visitor)
{
    ++reached->visitors;
    // This is checked before the dereferences below; a failed check aborts the run.
    Fuzz::check(visitor != nullptr, "a record gives a visitor");
    Fuzz::check(visitor->parent() == nullptr, "a visitor is the receiver's");
    Fuzz::check(!visitor->state.isEmpty(), "a visitor has a state");
    Fuzz::check(visitor->timeOnSite.isValid(), "a visitor's time on the site is a time");
    // " Linux " or "Linux" would fail this check; only "linux" passes.
    Fuzz::check(visitor->os == visitor->os.trimmed().toLower(), "the system is trimmed and in lower case");
    delete visitor;
}

void readMessage(const QDomElement& element)
{
    XmppMessage message;
    message.parse(element);
    BaseNotification* live = parser->MessageToNotification(message);
    if (auto* command = qobject_cast<DesktopCommand*>(live)) {
        bool known = false;
        // known reports whether the command was recognised. An unrecognised command that still
        // yields invitations breaks the property.
        const QList<InvitationNotification*> made = InvitationRecords::fromCommand(*command, 90, &known);
        Fuzz::check(known || made.isEmpty(), "invitations only from a known command");
        reached->invitations += made.size();
        for (InvitationNotification* invitation : made)
            checkRecord(invitation);
    }
    if (qobject_cast<TextNotification*>(live)) {
        for (const QXmppElement& extension : message.extensions()) {
            // Only the first visitor extension of a text message is read; the break skips any
            // others.
            if (extension.tagName() == QLatin1String("visitor")) {
                checkVisitor(VisitorRecords::parseVisitor(extension));
                break;
            }
        }
    }
    // This comes last because checkParsed deletes live, which the command and text branches above
    // still use.
    checkParsed(live);

    // What the stanza writes of what it read is read by the stanza again.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QXmlStreamWriter writer(&buffer);
    message.toXml(&writer);
    QDomDocument again;
    // Output that does not parse again is skipped without a check; only output that parses must
    // read back as a record.
    if (again.setContent(buffer.data(), true)) {
        XmppMessage reread;
        reread.parse(again.documentElement());
        checkParsed(parser->MessageToNotification(reread));
    }
}

void readIq(const QDomElement& element, int offset)
{
    QXmppIq iq;
    iq.parse(element);
    // mutatedStanzas needs at least nine distinct kinds recorded here.
    reached->replies.insert(int(ServiceReplies::kindOf(iq)));
    // With no extensions, value(0) gives an empty element, so every reader below also gets fed a
    // null query.
    const QXmppElement query = iq.extensions().value(0);
    // The results of these two readers are discarded; they only have to return without crashing.
    ServiceReplies::readInit(query, QDateTime::currentDateTime());
    QString vid;
    ServiceReplies::readSeize(iq, &vid);
    if (QList<QuickResponse*>* responses = ServiceReplies::readQuickResponses(query)) {
        for (QuickResponse* response : qAsConst(*responses)) {
            Fuzz::check(!response->tags.isEmpty(), "a quick response has a tag");
            Fuzz::check(response->shortText.size() <= 69, "a quick response's short text is short");
        }
        // Both the list and each response belong to this reader, so both are freed.
        qDeleteAll(*responses);
        delete responses;
    }
    const VisitorRecords::Difference difference = VisitorRecords::readDifference(query);
    Fuzz::check(!difference.ids.isEmpty(), "a difference has an id list");
    for (Visitor* visitor : difference.visitors) {
        // Each custom field a visitor carries must be one the difference names.
        for (const QString& name : visitor->customFields.keys())
            Fuzz::check(difference.customFields.contains(name), "every custom field is named");
        checkVisitor(visitor);
    }
    // A visitor-information reply's record.
    for (QXmppElement record = query.firstChildElement(QStringLiteral("visitor")); !record.isNull();
         record = record.nextSiblingElement(QStringLiteral("visitor")))
        checkVisitor(VisitorRecords::parseVisitor(record));
    // Every item is deleted by checkParsed, then the vector itself is deleted.
    QVector<BaseNotification*>* history = parser->parseHistory(&iq, offset);
    Fuzz::check(history != nullptr, "a history, empty or not");
    for (BaseNotification* record : qAsConst(*history)) {
        Fuzz::check(record != nullptr, "history items are records");
        checkParsed(record);
    }
    delete history;
    QVector<Operator*>* operators = parser->parseOperators(&iq);
    Fuzz::check(operators != nullptr, "an operator list, empty or not");
    for (Operator* op : qAsConst(*operators)) {
        Fuzz::check(op && op->parent() == nullptr, "operators are the receiver's");
        Fuzz::check(!op->departments.isEmpty(), "an operator has departments");
    }
    // The operators are freed first, then the vector that held them.
    qDeleteAll(*operators);
    delete operators;
}

// The element as an item of a history reply.
void readAsHistoryItem(const QDomElement& element)
{
    QDomDocument wrapper;
    // The reply is built with namespace processing on, so the query keeps its history namespace
    // and parseHistory takes the element as an item.
    wrapper.setContent(QByteArrayLiteral("<iq xmlns='jabber:client' type='result'>"
                                         "<query xmlns='consultant:history'/></iq>"),
                       true);
    QDomElement query = wrapper.documentElement().firstChildElement();
    // importNode makes a deep copy, because the element belongs to another document.
    query.appendChild(wrapper.importNode(element, true));
    readIq(wrapper.documentElement(), 0);
}

} // namespace

void Fuzz::incoming(const uint8_t* data, size_t size, Reached* reach)
{
    if (!parser)
        parser = new NotificationParser;
    const QByteArray bytes(reinterpret_cast<const char*>(data), int(size));
    // Input that the gate refuses is never read further.
    if (!Fuzz::passesTheGate(bytes))
        return;
    QDomDocument document;
    const QDomElement stream = Fuzz::libraryTree(bytes, &document);
    // A null element means the library reads nothing of the bytes.
    if (stream.isNull())
        return;
    Reached ignored;
    reached = reach ? reach : &ignored;
    XmppStreamGuard guard;
    // A stanza the guard handles goes no further; the continue below skips it.
    guard.setTlsRequired(true);
    VisitorListExtension lists;
    // Differences the extension emits are checked as they arrive, for as long as lists lives.
    QObject::connect(&lists, &VisitorListExtension::differenceReceived,
                     [](const VisitorRecords::Difference& d) {
                         Fuzz::check(!d.ids.isEmpty(), "a difference has an id list");
                         for (Visitor* visitor : d.visitors)
                             checkVisitor(visitor);
                     });
    // Any time correction, the same for the same input.
    const int offset = int(qHash(bytes) % 200) - 100;
    for (QDomElement stanza = stream.firstChildElement(); !stanza.isNull();
         stanza = stanza.nextSiblingElement()) {
        ++reached->stanzas;
        // depth is given the bound, so its result should never exceed it.
        Fuzz::check(XmppStreamGuard::depth(stanza, XmppStreamGuard::maxDepth) <= XmppStreamGuard::maxDepth,
                    "nothing deeper than the bound gets past the gate");
        if (guard.handleStanza(stanza))
            continue;
        // A list the extension took is still one more IQ for the service's readers.
        const bool list = lists.handleStanza(stanza);
        if (stanza.tagName() == QLatin1String("message")) {
            if (list)
                continue;
            readMessage(stanza);
            // Every message is also read as the sole item of a history reply.
            readAsHistoryItem(stanza);
        } else if (stanza.tagName() == QLatin1String("iq")) {
            readIq(stanza, offset);
            // History items are messages too.
            const QDomElement query = stanza.firstChildElement();
            for (QDomElement item = query.firstChildElement(QStringLiteral("message")); !item.isNull();
                 item = item.nextSiblingElement(QStringLiteral("message")))
                readMessage(item);
        }
    }
    // The pointer is cleared so it never outlives the local ignored counters it may point to.
    reached = nullptr;
}
