/*
 * Sorts what the chat server sends into notification records, first by a message's content
 * attribute and, for plain chat, by the prefix of its body. A live message goes through
 * MessageToNotification, which picks a kind and then stamps addresses, time and direction on it. A
 * history reply goes through parseHistory, which walks its message items with a stricter set of
 * filters in historyRecord and keeps at most historyLimit of them. An operator-list reply goes
 * through parseOperators. setDirection is shared by both message paths, so live and history
 * records name their visitor and operator the same way.
 */
#include "Network/NotificationParser.h"

#include "Base/Endpoints.h"
#include "Network/LogCategories.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/Visitor.h"
#include "Network/Xmpp/XmppMessage.h"

#include <QDebug>
#include <QJsonObject>
#include <QJsonValue>
#include <QXmppElement.h>
#include <QXmppIq.h>
#include <QXmppUtils.h>

namespace {

// Without an AM/PM part, hh and HH both read hours 00 to 23, so the live and history formats parse
// the same text.
const QString timeFormatLive = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString timeFormatHistory = QStringLiteral("yyyy-MM-dd HH:mm:ss");
// Control texts that operators exchange in chat bodies; both message paths test them before a text
// counts as chat.
const QString seizePrefix = QStringLiteral(":seize ");
const QString notifyRedirectPrefix = QStringLiteral(":notify redirect");
// With the trailing blank, removing it leaves just login and message: ":notify redirect op7 take
// over" becomes "op7 take over".
const QString notifyRedirectPrefixBlank = QStringLiteral(":notify redirect ");
const QString failRedirectPrefix = QStringLiteral(":fail redirect");
const QString okRedirectPrefix = QStringLiteral(":ok redirect");
const QString supervising = QStringLiteral("###supervising###");

// An operator's login in an address: its part before the first "@".
QString beforeAt(const QString& address)
{
    // "op7@chat" gives "op7"; an address with no "@" is returned whole.
    const int at = address.indexOf(QLatin1Char('@'));
    return at < 0 ? address : address.left(at);
}

FileNotification* makeFile(const QString& text)
{
    auto* file = new FileNotification;
    file->url = text;
    // lastIndexOf gives -1 when there is no slash, so adding 1 makes the name the whole text;
    // "a/b/report.pdf" gives "report.pdf".
    file->fileName = text.mid(text.lastIndexOf(QLatin1Char('/')) + 1);
    return file;
}

RedirectNotification* makeNotifyRedirect(const QString& text)
{
    auto* redirect = new RedirectNotification;
    redirect->type = RedirectNotification::Notify;
    const QString rest = QString(text).remove(notifyRedirectPrefixBlank);
    // The first blank splits login from message: "op7 take over" gives login "op7" and message
    // "take over"; with no blank, all of it is the login and message stays empty.
    const int blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        redirect->login = rest;
    } else {
        redirect->login = rest.left(blank);
        redirect->message = rest.mid(blank + 1);
    }
    return redirect;
}

// Who is on which side: a visitor's address decides the chat the record belongs to.
void setDirection(BaseNotification* record, const QString& from, const QString& to)
{
    // The from side is tested first, so a message between two visitor addresses counts as
    // incoming. When neither side is a visitor, vid and operatorLogin stay unset and only the
    // operator-to-operator fields are filled.
    if (NotificationParser::isVisitorAddress(from)) {
        record->incoming = true;
        record->vid = Visitor::idOf(from);
        record->operatorLogin = beforeAt(to);
    } else if (NotificationParser::isVisitorAddress(to)) {
        record->incoming = false;
        record->vid = Visitor::idOf(to);
        record->operatorLogin = beforeAt(from);
    } else {
        record->operatorToOperator = true;
        record->fromOperator = beforeAt(from);
        record->toOperator = beforeAt(to);
    }
}

// The chat text of a live message, after receipts and corrections were ruled out.
BaseNotification* chatText(const XmppMessage& message)
{
    // Without a body it is no chat message: ordinary clients send chat states and other
    // notices in messages of their own, with no body.
    if (!message.hasBody())
        return nullptr;
    const QString text = message.body();
    // Redirect requests, which OutgoingMessages::redirectRequest builds as ":r login message",
    // yield no record.
    if (text.startsWith(QLatin1String(":r ")))
        return nullptr;
    if (text.startsWith(seizePrefix)) {
        auto* seize = new SeizeNotification;
        const QString rest = QString(text).remove(seizePrefix);
        // Only the first word after the prefix is the login: ":seize op7 now" gives "op7".
        seize->login = rest.section(QLatin1Char(' '), 0, 0);
        return seize;
    }
    if (text.startsWith(notifyRedirectPrefix))
        return makeNotifyRedirect(text);
    if (text.startsWith(failRedirectPrefix)) {
        auto* redirect = new RedirectNotification;
        redirect->type = RedirectNotification::Fail;
        // trimmed drops the blank after the prefix, so ":fail redirect op7" gives "op7".
        redirect->login = QString(text).remove(failRedirectPrefix).trimmed();
        return redirect;
    }
    if (text.startsWith(okRedirectPrefix)) {
        auto* redirect = new RedirectNotification;
        redirect->type = RedirectNotification::Ok;
        redirect->login = QString(text).remove(okRedirectPrefix).trimmed();
        qCDebug(lcNetwork) << "Received incoming redirect from visitor";
        return redirect;
    }
    // The colon-led prefixes are tested first, so a control text is never taken for a file link.
    if (Endpoints::isFileLink(text))
        return makeFile(text);
    if (text.startsWith(supervising))
        return nullptr;
    auto* chat = new TextNotification;
    chat->text = text;
    // The sender's display name travels as a stanza attribute, not in the body.
    chat->operatorName = message.attribute(QStringLiteral("displayName"));
    return chat;
}

BaseNotification* chatMessage(const XmppMessage& message)
{
    const QXmppElementList extensions = message.extensions();
    ReplaceNotification* replace = nullptr;
    if (!extensions.isEmpty()) {
        // Logs the tag name of every extension on one debug line in the network category, before
        // they are searched.
        QDebug line =
            QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC).debug(lcNetwork());
        line << "debug";
        for (const QXmppElement& extension : extensions)
            line << ">" << extension.tagName();
        for (const QXmppElement& extension : extensions) {
            // The first extension tagged replace wins; its id attribute names the message being
            // corrected.
            if (extension.tagName() == QLatin1String("replace")) {
                replace = new ReplaceNotification;
                replace->text = message.body();
                replace->baseId = extension.attribute(QStringLiteral("id"));
                break;
            }
        }
    }
    // A correction in the standard namespace is taken out of the extensions by the XMPP
    // library; it is the same correction.
    if (!replace && !message.replaceId().isEmpty()) {
        replace = new ReplaceNotification;
        replace->text = message.body();
        replace->baseId = message.replaceId();
    }
    // A delivery receipt outranks a correction: any correction built above is deleted, so only the
    // receipt is returned.
    if (!message.receiptId().isEmpty()) {
        delete replace;
        auto* confirm = new ConfirmNotification;
        confirm->baseId = message.receiptId();
        return confirm;
    }
    if (replace)
        return replace;
    return chatText(message);
}

DesktopCommand* desktopCommand(const QString& body)
{
    auto* command = new DesktopCommand;
    // A body that is not a JSON object reads as an empty object, which gives an empty type and
    // sets neither document nor rawValue.
    const QJsonObject object = QJsonDocument::fromJson(body.toUtf8()).object();
    const QJsonValue type = object.value(QStringLiteral("type"));
    command->type = type.isString() ? type.toString() : QString();
    const QJsonValue value = object.value(QStringLiteral("value"));
    // The value travels as a string that holds JSON: "[1,2]" ends up in document and "abc" in
    // rawValue. A value that is not a string, such as the null that
    // OutgoingMessages::desktopCommandBody sends, sets neither.
    if (value.isString()) {
        const QString text = value.toString();
        const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
        if (document.isArray() || document.isObject())
            command->document = document;
        else
            command->rawValue = text;
    }
    return command;
}

// The query element of a reply, or a null element when the reply has none.
QXmppElement queryOf(QXmppIq* iq)
{
    if (!iq)
        return QXmppElement();
    const QXmppElementList extensions = iq->extensions();
    // The reply's first extension is taken as its query.
    return extensions.isEmpty() ? QXmppElement() : extensions.first();
}

// One item of a history reply, or null for what the transcript never shows.
BaseNotification* historyRecord(const QXmppElement& item, const QString& text)
{
    // Stricter than the live path: any text led by ":seize", ":fail" or ":ok" is dropped whatever
    // follows it, while notify redirects are kept.
    if (text.startsWith(QLatin1String(":r ")) || text.startsWith(QLatin1String(":seize")))
        return nullptr;
    if (text.startsWith(notifyRedirectPrefix))
        return makeNotifyRedirect(text);
    if (text.startsWith(QLatin1String(":fail")) || text.startsWith(QLatin1String(":ok")) ||
        text.startsWith(supervising))
        return nullptr;
    // In history, a correction is known only by a replace child of the item.
    const QXmppElement replaceElement = item.firstChildElement(QStringLiteral("replace"));
    if (!replaceElement.isNull()) {
        auto* replace = new ReplaceNotification;
        replace->text = text;
        replace->baseId = replaceElement.attribute(QStringLiteral("id"));
        return replace;
    }
    if (Endpoints::isFileLink(text))
        return makeFile(text);
    auto* chat = new TextNotification;
    chat->text = text;
    return chat;
}

QString childText(const QXmppElement& element, const QString& name)
{
    return element.firstChildElement(name).value();
}

} // namespace

NotificationParser::NotificationParser(QObject* parent) : QObject(parent) {}

bool NotificationParser::isVisitorAddress(const QString& address)
{
    const QString bare = QXmppUtils::jidToBareJid(address);
    const int at = bare.indexOf(QLatin1Char('@'));
    // at > 0 requires a non-empty login before "@", and the rest must equal
    // Endpoints::visitorDomain() in full, ignoring case. The resource is stripped first, so
    // "x@other/y@" followed by that domain fails, because its bare domain is "other".
    return at > 0 && bare.mid(at + 1).compare(Endpoints::visitorDomain(), Qt::CaseInsensitive) == 0;
}

BaseNotification* NotificationParser::MessageToNotification(const XmppMessage& message)
{
    // A missing content attribute means ordinary chat.
    QString content = message.attribute(QStringLiteral("content"));
    if (content.isEmpty())
        content = QStringLiteral("normal");

    BaseNotification* record = nullptr;
    // "command" shares the co-browsing kind; an unknown content leaves record null, and the
    // message is dropped below.
    if (content == QLatin1String("partial")) {
        auto* typing = new TypingNotification;
        typing->text = message.body();
        record = typing;
    } else if (content == QLatin1String("cobrowse") || content == QLatin1String("command")) {
        auto* cobrowse = new CobrowseNotification;
        cobrowse->data = message.body();
        record = cobrowse;
    } else if (content == QLatin1String("mouse")) {
        auto* mouse = new MouseNotification;
        mouse->data = message.body();
        record = mouse;
    } else if (content == QLatin1String("desktopcommand")) {
        record = desktopCommand(message.body());
    } else if (content == QLatin1String("normal")) {
        record = chatMessage(message);
    }
    if (!record)
        return nullptr;

    record->id = message.id();
    record->from = message.from();
    record->to = message.to();
    // A time that does not match the live format gives an invalid QDateTime; unlike history, no
    // clock offset is added.
    record->time = QDateTime::fromString(message.attribute(QStringLiteral("time")), timeFormatLive);
    setDirection(record, record->from, record->to);
    return record;
}

QVector<BaseNotification*>* NotificationParser::parseHistory(QXmppIq* iq, int offset)
{
    // The caller owns the list and every record in it.
    auto* records = new QVector<BaseNotification*>;
    const QXmppElement query = queryOf(iq);
    for (QXmppElement item = query.firstChildElement(QStringLiteral("message")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("message"))) {
        QString content = item.attribute(QStringLiteral("content"));
        if (content.isEmpty())
            content = QStringLiteral("normal");
        // Co-browsing, command and mouse items never reach a transcript; every other content,
        // typing previews included, goes through the text filters.
        if (content == QLatin1String("command") || content == QLatin1String("mouse") ||
            content == QLatin1String("cobrowse"))
            continue;
        const QXmppElement body = item.firstChildElement(QStringLiteral("body"));
        // Items without a body element, or with empty text, yield nothing.
        if (body.isNull())
            continue;
        const QString text = body.value();
        if (text.isEmpty())
            continue;
        BaseNotification* record = historyRecord(item, text);
        if (!record)
            continue;
        // The request asks for the last items, and the reply lists them oldest first: of a
        // reply with more, the newest are kept (and only as many are ever held).
        if (records->size() == historyLimit) {
            // With 9 kept items and a limit of 7, the 8th and 9th each push out the oldest,
            // leaving items 3 to 9. The list owns its records, so a pushed-out record is deleted.
            delete records->first();
            records->removeFirst();
        }
        records->append(record);

        // The id comes from the body's mid attribute, not from the item.
        record->id = body.attribute(QStringLiteral("mid"));
        record->from = item.attribute(QStringLiteral("from"));
        record->to = item.attribute(QStringLiteral("to"));
        // setDirection below sets incoming again whenever one side is a visitor, so this line
        // decides it only for operator-to-operator items, where it is false.
        record->incoming = isVisitorAddress(record->from);
        record->operatorName = item.attribute(QStringLiteral("displayName"));
        // offset is in seconds: with 3600, an item stamped 10:00:00 shows 11:00:00.
        record->time =
            QDateTime::fromString(item.attribute(QStringLiteral("time")), timeFormatHistory).addSecs(offset);
        setDirection(record, record->from, record->to);
        // Operator-to-operator items get a fixed masked login instead of an empty one.
        if (record->operatorToOperator)
            record->operatorLogin = QStringLiteral("*****");
    }
    return records;
}

QVector<Operator*>* NotificationParser::parseOperators(QXmppIq* iq)
{
    auto* operators = new QVector<Operator*>;
    const QXmppElement query = queryOf(iq);
    for (QXmppElement item = query.firstChildElement(QStringLiteral("operator")); !item.isNull();
         item = item.nextSiblingElement(QStringLiteral("operator"))) {
        auto* op = new Operator;
        // Logins are kept in lower case.
        op->login = childText(item, QStringLiteral("login")).toLower();
        op->name = childText(item, QStringLiteral("displayName"));
        op->avatar = childText(item, QStringLiteral("avatar"));
        op->state = childText(item, QStringLiteral("status"));
        op->description = childText(item, QStringLiteral("description"));
        // Only the exact text "false" clears the flag; any other text, empty included, counts as
        // on the desktop.
        op->isOnDesktop = childText(item, QStringLiteral("onDesktop")) != QLatin1String("false");
        // Departments are blank-separated numbers: "3 5" gives 3 and 5. A part that is not a
        // number, an empty text included, becomes 0.
        const QStringList parts =
            childText(item, QStringLiteral("departments")).split(QLatin1Char(' '), Qt::KeepEmptyParts);
        for (const QString& part : parts)
            op->departments.append(part.toInt(nullptr, 10));
        operators->append(op);
    }
    qCDebug(lcNetwork) << "Loaded" << operators->size() << "operators";
    return operators;
}
