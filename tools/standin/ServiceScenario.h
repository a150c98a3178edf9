#pragma once

#include <QDomDocument>
#include <QList>
#include <QMap>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QXmppPresence.h>
#include <QXmppServerExtension.h>

// The chat service's side of the console's protocol, for the stand-in server, and the
// scenario it plays: its operators (the accounts that may sign in, and the operator list),
// visitors, histories and quick responses. It echoes each operator's presence to the
// resource that sent it (the console counts as online only after that echo), answers every
// "consultant:" query from the scenario, stores saved quick responses, takes the console's
// messages (answering receipt requests on time, late or never) and sends visitor and
// operator messages with the service's attributes.
//
// Plain members, read on every request, so that a test can change them while a session
// runs. Everything the console sends is kept, in order of arrival, for the tests to look at.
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
    // An operator of the service: listed in the operator list, and able to sign in when it
    // has a password.
    struct Operator
    {
        QString login, displayName, avatar, status, description, onDesktop, departments;
        QString password = QString(); // none: listed only
    };
    struct QuickResponse
    {
        QString uuid, text, category;
    };

    ServiceScenario();

    QString extensionName() const override { return QStringLiteral("service-scenario"); }
    bool handleStanza(const QDomElement& stanza) override;

    // The scenario.
    QList<Operator> operators;
    // Adds an operator who can sign in (or gives an existing one that password and name).
    void addOperator(const QString& login, const QString& password, const QString& displayName);
    const Operator* findOperator(const QString& login) const;

    // Every sign-in fails with not-authorized while set.
    bool refuseLogin = false;
    // Whether an operator's presence is echoed to the resource that sent it.
    bool echoPresence = true;
    // How far the service's clock is behind the local one, in seconds (negative: ahead): in
    // the sign-in reply and in serverTime().
    int clockLagSeconds = 0;
    // The visitor-list interval that the sign-in reply names.
    int visitorListInterval = 30;

    qlonglong revision = 1;
    QList<Visitor> visitors;
    QMap<QString, QList<HistoryItem>> histories;        // by visitor id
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
    // The ids of the console's results to requests of the server's own (a ping, ...).
    QStringList answered;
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
    // Every presence an operator sent to the service, as received.
    void presenceReceived(const QXmppPresence& presence);
    // Every "consultant:" query the console sent, before it is answered.
    void queryReceived(const QString& ns, const QDomElement& iq);
    void messageReceived(const QDomElement& message);

private:
    bool echo(const QDomElement& stanza);
    void answer(const QDomElement& iq, const QString& ns);
    QString content(const QDomElement& iq, const QString& ns);
    void sendReceipt(const QString& from, const QString& id);

    QSet<QString> receiptsScheduled;
    int nextId = 0;
};
