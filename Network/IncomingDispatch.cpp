#include "Network/IncomingDispatch.h"

#include "Base/Endpoints.h"
#include "Network/DeliveryChecks.h"
#include "Network/HandOver.h"
#include "Network/InvitationRecords.h"
#include "Network/LogCategories.h"
#include "Network/NotificationParser.h"
#include "Network/Notifications/Notifications.h"
#include "Network/OutgoingMessages.h"
#include "Network/Visitor.h"
#include "Network/VisitorRecords.h"
#include "Network/Xmpp/XmppMessage.h"

#include <QDebug>
#include <QXmlStreamReader>
#include <QXmppElement.h>
#include <QXmppUtils.h>

#include <utility>

namespace {
// The service's record of a visitor counts only from that visitor's own address or from the
// service itself (an address without a login on the chat or the visitors' domain): any
// account can put a record of somebody else into a message of its own.
bool recordFromItsSource(const Visitor& record, const QString& sender)
{
    const QString bareSender = QXmppUtils::jidToBareJid(sender);
    if (bareSender.compare(Endpoints::chatDomain(), Qt::CaseInsensitive) == 0 ||
        bareSender.compare(Endpoints::visitorDomain(), Qt::CaseInsensitive) == 0)
        return true;
    return NotificationParser::isVisitorAddress(sender) &&
           QXmppUtils::jidToBareJid(record.jid).compare(bareSender, Qt::CaseInsensitive) == 0;
}

// Received traffic as the log keeps it: every visitor's typing preview ('content'
// "partial") among the stanzas goes through limit, which lets a few a visitor a second
// through, cut short, and leaves the rest out; every other message is cut to its head (its
// addresses, ids and the start of its body: the tab host's line holds its text). Traffic
// without messages, or that does not read as whole elements (a stream's opening tag), stays
// as it came. Empty when nothing is left of it. previews: set when the traffic held any.
QString boundedPreviews(const QString& received, TypingLogLimit& limit, bool* previews)
{
    *previews = false;
    if (!received.contains(QLatin1String("<message")))
        return received;
    const QString wrapped = QStringLiteral("<x>") + received + QStringLiteral("</x>");
    constexpr int wrapperLength = 3;
    QXmlStreamReader xml(wrapped);
    xml.setNamespaceProcessing(false); // prefixes of the stream's own elements are undeclared
    QString kept;
    bool changed = false;
    int depth = 0;
    qint64 end = wrapperLength; // where the last top-level element ended
    qint64 begin = 0;
    bool preview = false;
    QString visitor;
    while (!xml.atEnd()) {
        const qint64 before = xml.characterOffset();
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (depth == 2) {
                begin = before;
                preview = xml.name() == QLatin1String("message") &&
                          xml.attributes().value(QLatin1String("content")) == QLatin1String("partial");
                visitor = QXmppUtils::jidToBareJid(xml.attributes().value(QLatin1String("from")).toString());
            }
        } else if (xml.isEndElement()) {
            if (depth == 2) {
                const qint64 after = xml.characterOffset();
                kept += wrapped.midRef(int(end), int(begin - end)); // what lies between elements
                const QString element = wrapped.mid(int(begin), int(after - begin));
                if (!preview) {
                    const bool message = wrapped.midRef(int(begin), 8) == QLatin1String("<message");
                    kept +=
                        message ? TypingLogLimit::clipped(element, 2 * TypingLogLimit::maxLength) : element;
                    changed = changed || (message && element.size() > 2 * TypingLogLimit::maxLength);
                } else {
                    changed = true;
                    *previews = true;
                    // The stanza's own attributes take about as much again as the text.
                    if (limit.admit(visitor))
                        kept += TypingLogLimit::clipped(element, 2 * TypingLogLimit::maxLength);
                }
                end = after;
            }
            --depth;
        }
    }
    if (xml.hasError() || !changed)
        return received;
    kept += wrapped.midRef(int(end), int(wrapped.size() - wrapperLength - end));
    return kept.trimmed().isEmpty() ? QString() : kept;
}
} // namespace

IncomingDispatch::IncomingDispatch(NotificationParser& parser, DeliveryChecks& deliveries, HandOver& handOver,
                                   Links links, QObject* parent)
    : QObject(parent), parser(parser), deliveries(deliveries), handOver(handOver), links(std::move(links))
{
}

void IncomingDispatch::sendPlainMessage(const QString& jid, const QString& text)
{
    for (const XmppMessage& message : OutgoingMessages::plainMessages(jid, links.resourcesOf(jid), text))
        links.send(message);
}

QString IncomingDispatch::loggedTraffic(const QString& received, bool* previews)
{
    return boundedPreviews(received, typingLog, previews);
}

void IncomingDispatch::dispatch(const XmppMessage& message)
{
    BaseNotification* notification = parser.MessageToNotification(message);
    if (!notification)
        return;
    notification->time = notification->time.addSecs(links.timeOffset());

    if (auto* text = qobject_cast<TextNotification*>(notification)) {
        const QXmppElementList extensions = message.extensions();
        for (const QXmppElement& extension : extensions) {
            if (extension.tagName() == QLatin1String("visitor")) {
                QXmppElement element(extension);
                // Judged before it is handed to the interface thread.
                Visitor* record = VisitorRecords::parseVisitor(element);
                if (record && recordFromItsSource(*record, message.from())) {
                    handOver.moveToUiThread(record);
                    emit udpateVisitorInfo(record);
                } else {
                    qCWarning(lcNetwork).noquote()
                        << "Ignored a record of visitor" << (record ? record->jid : QString()) << "from"
                        << message.from();
                    delete record;
                }
                break;
            }
        }
        if (message.type() == QXmppMessage::Error)
            delete text;
        else
            handOver.emitAndRelease(this, &IncomingDispatch::messageReceived, text);
    } else if (auto* typing = qobject_cast<TypingNotification*>(notification)) {
        if (typing->text.isEmpty())
            delete typing;
        else
            handOver.emitAndRelease(this, &IncomingDispatch::typingReceived, typing);
    } else if (auto* mouse = qobject_cast<MouseNotification*>(notification)) {
        handOver.emitAndRelease(this, &IncomingDispatch::mouseReceived, mouse);
    } else if (auto* replace = qobject_cast<ReplaceNotification*>(notification)) {
        handOver.emitAndRelease(this, &IncomingDispatch::replaceReceived, replace);
    } else if (auto* cobrowse = qobject_cast<CobrowseNotification*>(notification)) {
        handOver.emitAndRelease(this, &IncomingDispatch::cobrowseReceived, cobrowse);
    } else if (auto* command = qobject_cast<DesktopCommand*>(notification)) {
        dispatchDesktopCommand(command);
    } else if (auto* seize = qobject_cast<SeizeNotification*>(notification)) {
        const QString vid = seize->vid;
        const QString login = seize->login;
        delete seize;
        emit visitorSeized(vid, login);
    } else if (auto* confirm = qobject_cast<ConfirmNotification*>(notification)) {
        if (!deliveries.confirm(confirm->baseId))
            qCDebug(lcNetwork) << "A receipt for no message waiting for one was dropped";
        delete confirm;
    } else if (auto* redirect = qobject_cast<RedirectNotification*>(notification)) {
        // Read before the hand-over: the record is the receivers' afterwards.
        const bool answer = redirect->type == RedirectNotification::Notify;
        const QString sender = redirect->from;
        handOver.emitAndRelease(this, &IncomingDispatch::redirectReceived, redirect);
        if (answer)
            sendPlainMessage(sender, OutgoingMessages::redirectAnswer(links.ownLogin()));
    } else if (auto* file = qobject_cast<FileNotification*>(notification)) {
        handOver.emitAndRelease(this, &IncomingDispatch::fileNotificationReceived, file);
    } else {
        qCDebug(lcNetwork) << "unknown message";
        delete notification;
    }
}

void IncomingDispatch::dispatchDesktopCommand(DesktopCommand* command)
{
    bool known = false;
    const QList<InvitationNotification*> records =
        InvitationRecords::fromCommand(*command, links.timeOffset(), &known);
    if (!known)
        qCDebug(lcNetwork) << "Unknown system type" << command->type;
    delete command;
    for (InvitationNotification* record : records)
        handOver.emitAndRelease(this, &IncomingDispatch::invitationShown, record);
}
