#pragma once

#include "Network/Network.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Visitor.h"

#include "tools/standin/ServiceScenario.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <QXmppPasswordChecker.h>
#include <QXmppServer.h>

#include <memory>

// Everything the network service hands back, caught on the test's thread (the connections
// are queued, as they are for the console's own receivers).
class Recorder : public QObject
{
    Q_OBJECT
public:
    explicit Recorder(Network* network);
    ~Recorder() override;
    void clear();

    QList<QPair<QString, QVector<BaseNotification*>*>> histories;
    QList<QVector<Operator*>*> operatorLists;
    QStringList seizedByYou;
    QList<Visitor*> infos;
    QList<QList<QuickResponse*>*> ownResponses;
    QList<QPair<QString, QList<QuickResponse*>*>> otherResponses;
    struct Difference
    {
        qlonglong revision;
        QVector<Visitor*> visitors;
        QStringList ids;
        QStringList customFields;
    };
    QList<Difference> differences;
    // Every notification in order of arrival, with the signal that carried it.
    QList<QPair<QString, QObject*>> received;
    QList<Visitor*> visitorUpdates;
    QList<QPair<QString, QString>> seized;
    QStringList order; // names of the signals, in order of arrival

    int count(const char* signal) const { return order.count(QLatin1String(signal)); }
    template <typename T> T* last(const char* signal) const
    {
        for (int i = received.size() - 1; i >= 0; --i) {
            if (received.at(i).first == QLatin1String(signal))
                return qobject_cast<T*>(received.at(i).second);
        }
        return nullptr;
    }
};

class FixedPasswords : public QXmppPasswordChecker
{
public:
    QXmppPasswordReply::Error getPassword(const QXmppPasswordRequest& request, QString& password) override;
    bool hasGetPassword() const override { return true; }
    QMap<QString, QString> passwords;
};

// A loopback stand-in of the chat service and a signed-in network service. The console's
// own domain is pointed at the stand-in through the environment.
class ProtocolSession
{
public:
    static QString domain() { return QStringLiteral("chat.test"); }
    static QString login() { return QStringLiteral("anna"); }

    ProtocolSession();
    ~ProtocolSession();

    bool startServer();
    // Signs in and waits for the sign-in reply.
    bool signIn();
    // The visitor's address on the stand-in.
    static QString visitor(const QString& id) { return id + QStringLiteral("@visitor.") + domain(); }
    static QString operatorAddress(const QString& login) { return login + QLatin1Char('@') + domain(); }

    FixedPasswords passwords;
    std::unique_ptr<QXmppServer> server;
    ServiceScenario* scenario = nullptr;
    Network* network = nullptr;
    std::unique_ptr<Recorder> recorder;
    quint16 port = 0;
};
