#include "tools/standin/StandInControl.h"

#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QDomDocument>
#include <QTcpSocket>
#include <QXmppUtils.h>

namespace {
// One stanza a line: the line breaks inside texts are written as character references.
QString oneLine(const QDomElement& element)
{
    // Importing into a fresh document lets the element be serialized on its own; an indent of -1
    // adds no line breaks of its own.
    QDomDocument document;
    document.appendChild(document.importNode(element, true));
    return document.toString(-1)
        .replace(QLatin1Char('\n'), QStringLiteral("&#10;"))
        .replace(QLatin1Char('\r'), QStringLiteral("&#13;"));
}

// A backslash followed by n gives a line break, and followed by any other character gives that
// character alone; a backslash at the very end is kept.
QString unescape(const QString& text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size()) {
            const QChar next = text.at(++i);
            out += next == QLatin1Char('n') ? QChar(QLatin1Char('\n')) : next;
        } else {
            out += text.at(i);
        }
    }
    return out;
}
} // namespace

StandInControl::StandInControl(StandInServer& server, QObject* parent) : QTcpServer(parent), standIn(server)
{
    ServiceScenario* service = &standIn.scenario();
    connect(service, &ServiceScenario::queryReceived, this,
            [this](const QString&, const QDomElement& iq) { write(QStringLiteral("iq"), oneLine(iq)); });
    connect(service, &ServiceScenario::messageReceived, this,
            [this](const QDomElement& message) { write(QStringLiteral("message"), oneLine(message)); });
    connect(&standIn, &StandInServer::presenceReceived, this, [this](const QXmppPresence& presence) {
        // Presence lines carry the sender and the numeric values of the library's type and show
        // enums.
        write(QStringLiteral("presence"), QStringLiteral("%1 %2 %3")
                                              .arg(presence.from())
                                              .arg(int(presence.type()))
                                              .arg(int(presence.availableStatusType())));
    });
    connect(&standIn, &StandInServer::sessionStarted, this,
            [this](const QString& jid) { write(QStringLiteral("session-started"), jid); });
    connect(&standIn, &StandInServer::sessionEnded, this,
            [this](const QString& jid) { write(QStringLiteral("session-ended"), jid); });
    connect(this, &QTcpServer::newConnection, this, [this] {
        // Drains every pending connection, since one newConnection may stand for several.
        while (QTcpSocket* socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

bool StandInControl::record(const QString& fileName)
{
    log.setFileName(fileName);
    return log.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool StandInControl::listenOn(const QHostAddress& address, quint16 port)
{
    return address.isLoopback() && listen(address, port);
}

void StandInControl::write(const QString& kind, const QString& line)
{
    if (!log.isOpen())
        return;
    log.write((kind + QLatin1Char(' ') + line + QLatin1Char('\n')).toUtf8());
    // Flushed after each line, so a test reading the file sees it at once.
    log.flush();
}

void StandInControl::serve(QTcpSocket* socket)
{
    // Only whole lines are run; a partial line waits in the socket for the next readyRead.
    while (socket->canReadLine()) {
        const QString command = QString::fromUtf8(socket->readLine()).trimmed();
        socket->write((run(command) + QLatin1Char('\n')).toUtf8());
    }
}

QString StandInControl::run(const QString& command)
{
    ServiceScenario* service = &standIn.scenario();
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString visitor = command.section(QLatin1Char(' '), 1, 1);
    // Example: "say ann hi there" gives verb say, visitor ann and rest "hi there"; a section with
    // no end keeps the inner spaces of the rest.
    const QString rest = unescape(command.section(QLatin1Char(' '), 2));
    // The visitor's full address lies under the visitor. subdomain of the server's domain, with
    // resource web.
    const QString from = visitor + QStringLiteral("@visitor.") + standIn.domain() + QStringLiteral("/web");
    if (verb == QLatin1String("sessions"))
        return QStringLiteral("ok ") + standIn.sessions().join(QLatin1Char(' '));
    if (verb == QLatin1String("stream-error")) {
        // For stream-error the second word is the condition, system-shutdown when missing, and the
        // empty jid ends every session.
        standIn.sendStreamError(visitor.isEmpty() ? QStringLiteral("system-shutdown") : visitor, QString(),
                                rest);
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("end-stream")) {
        // Any second word other than open also closes the socket.
        standIn.endStream(visitor != QLatin1String("open"));
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("drop")) {
        standIn.dropConnections();
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("receipts")) {
        // Keyed by the visitor's bare address; the rest is read as milliseconds, and text that is
        // not a number reads as 0.
        service->receiptDelays.insert(QXmppUtils::jidToBareJid(from), rest.toInt());
        return QStringLiteral("ok");
    }
    if (verb == QLatin1String("cobrowse") || verb == QLatin1String("mouse")) {
        // What the visitor's browser reports to the co-browsing page: no record, no name.
        if (visitor.isEmpty() || standIn.sessions().isEmpty())
            return QStringLiteral("error no visitor or no session");
        bool sent = true;
        // clientJid is set before each send so the message goes to that session; the send comes
        // before && so one failure does not skip later sessions.
        for (const QString& session : standIn.sessions()) {
            service->clientJid = session;
            sent = service->sendMessage(from, rest,
                                        {{QStringLiteral("content"), verb},
                                         {QStringLiteral("time"), service->serverTime()}}) &&
                   sent;
        }
        return sent ? QStringLiteral("ok") : QStringLiteral("error not sent");
    }
    if (verb == QLatin1String("say") || verb == QLatin1String("typing")) {
        if (visitor.isEmpty() || standIn.sessions().isEmpty())
            return QStringLiteral("error no visitor or no session");
        QString record;
        QString name = visitor;
        // The last visitor whose jid matches wins; without a match the name stays the raw visitor
        // word and no record is attached.
        for (const ServiceScenario::Visitor& v : qAsConst(service->visitors)) {
            if (v.value(QStringLiteral("jid")) == QXmppUtils::jidToBareJid(from)) {
                record = ServiceScenario::visitorXml(v);
                name = v.value(QStringLiteral("customName"));
            }
        }
        QMap<QString, QString> attributes{{QStringLiteral("time"), service->serverTime()}};
        // A typing preview is marked partial and carries no display name; a say carries the name
        // and the visitor's record.
        if (verb == QLatin1String("typing"))
            attributes.insert(QStringLiteral("content"), QStringLiteral("partial"));
        else
            attributes.insert(QStringLiteral("displayName"), name);
        bool sent = true;
        for (const QString& session : standIn.sessions()) {
            service->clientJid = session;
            sent = service->sendMessage(from, rest, attributes,
                                        verb == QLatin1String("say") ? record : QString()) &&
                   sent;
        }
        return sent ? QStringLiteral("ok") : QStringLiteral("error not sent");
    }
    return QStringLiteral("error unknown command");
}
