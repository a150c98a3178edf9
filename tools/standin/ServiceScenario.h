#pragma once

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QXmppServerExtension.h>

// The chat service's side of the console's protocol, for the stand-in server: answers every
// "consultant:" query but the sign-in (StandInChatService's) from a scenario that a test or the demo sets,
// stores saved quick responses, takes the console's messages (answering receipt requests on time, late or
// never) and sends visitor and operator messages with the service's attributes.
//
// Everything the console sends is kept, in order of arrival, for the tests to look at.
class ServiceScenario : public QXmppServerExtension
{
    Q_OBJECT

public:
    // One visitor record: its elements by name (jid, chatState, os, ...) and its custom
    // fields; a record goes into a difference when its revision is newer than asked for.
    struct Visitor
    {
        QList<QPair<QString, QString>> elements;
        QList<QPair<QString, QString>> keys;
        qlonglong revision = 1;
        bool online = true;
        QString value(const QString& name) const;
    };
    // One history item as the service stores it.
    struct HistoryItem
    {
        QString from, to, content, displayName, time, mid, body, replaceId;
    };
    struct Operator
    {
        QString login, displayName, avatar, status, description, onDesktop, departments;
    };
    struct QuickResponse
    {
        QString uuid, text, category;
    };

    ServiceScenario();

    QString extensionName() const override { return QStringLiteral("service-scenario"); }
    bool handleStanza(const QDomElement& stanza) override;

    // The scenario. Plain members: set them before the console asks.
    // How far the server's clock is behind the local one, in seconds (negative: ahead), for
    // serverTime().
    int clockBehind = 0;
    qlonglong revision = 1;
    QList<Visitor> visitors;
    QMap<QString, QList<HistoryItem>> histories; // by visitor id
    QList<Operator> operators;
    QMap<QString, QList<QuickResponse>> quickResponses; // by login
    QMap<QString, QString> seizeAnswers;                // by visitor id; "ok" when absent
    // Replaces the scenario's answer to a namespace with this content of the query element.
    QMap<QString, QString> rawReplies;
    QSet<QString> unanswered; // namespaces left without a reply
    QSet<QString> refused;    // namespaces answered with an error
    // Receipt answers by the visitor's bare address: delay in ms, -1 never; 0 when absent.
    QMap<QString, int> receiptDelays;

    // What arrived from the console.
    QList<QDomDocument> stanzas;
    QList<QDomElement> queries(const QString& ns) const;
    // The console's messages, optionally only those to one bare address.
    QList<QDomElement> messages(const QString& to = QString()) const;
    // The console's session, the address the scenario sends to.
    QString clientJid;

    // Sending to the console.
    bool sendXml(const QString& xml);
    // A chat message from `from` with the given attributes on the message element, the
    // body text (escaped here) and more child elements as raw XML.
    bool sendMessage(const QString& from, const QString& body, const QMap<QString, QString>& attributes = {},
                     const QString& childrenXml = QString(), const QString& type = QStringLiteral("chat"));
    // The `visitor` element of a record.
    static QString visitorXml(const Visitor& visitor);
    // The service's time format, on the server's clock.
    QString serverTime() const;
    QString domain() const;

signals:
    void queryReceived(const QString& ns, const QDomElement& iq);
    void messageReceived(const QDomElement& message);

private:
    void answer(const QDomElement& iq, const QString& ns);
    QString content(const QDomElement& iq, const QString& ns);
    void sendReceipt(const QString& from, const QString& id);

    QSet<QString> receiptsScheduled;
    int nextId = 0;
};
