#pragma once

#include <QXmppPresence.h>
#include <QXmppServerExtension.h>

struct StandInScenario;

// The service's side of a session: echoes each operator's presence back to the resource
// that sent it (the console counts as online only after that echo) and answers the
// service's queries from the scenario ("consultant:init" so far).
class StandInChatService : public QXmppServerExtension
{
    Q_OBJECT
public:
    explicit StandInChatService(const StandInScenario& scenario);

    QString extensionName() const override;
    bool handleStanza(const QDomElement& stanza) override;

signals:
    // Every presence an operator sent to the service, as received.
    void presenceReceived(const QXmppPresence& presence);
    // Every service query ("consultant:..." namespace) that arrived, by namespace.
    void queryReceived(const QString& xmlns, const QString& from);

private:
    void answerInit(const QDomElement& iq);

    const StandInScenario& scenario;
};
