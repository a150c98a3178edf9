#pragma once

#include "Network/Network.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Visitor.h"

#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QStringList>

#include <memory>

// Everything the network service hands back, caught on the test's thread (the connections
// are queued, as they are for the console's own receivers).
class ProtocolRecorder : public QObject
{
    Q_OBJECT
public:
    explicit ProtocolRecorder(Network* network);
    ~ProtocolRecorder() override;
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

// A loopback stand-in of the chat service and a signed-in network service. The console's
// own domain is pointed at the stand-in through the environment.
class ProtocolSession
{
public:
    static QString domain() { return QStringLiteral("chat.test"); }
    static QString login() { return QStringLiteral("anna"); }

    ProtocolSession();
    ~ProtocolSession();

    // The operator's display name in the sign-in reply, and how far the service's clock lags.
    bool startServer(const QString& displayName = QStringLiteral("Operator"), int clockLag = 0);
    // Signs in and waits for the sign-in reply.
    bool signIn();
    // The visitor's address on the stand-in.
    static QString visitor(const QString& id) { return id + QStringLiteral("@visitor.") + domain(); }
    static QString operatorAddress(const QString& login) { return login + QLatin1Char('@') + domain(); }

    std::unique_ptr<StandInServer> standIn;
    ServiceScenario* scenario = nullptr;
    QStringList queries; // namespaces of the queries the stand-in got
    Network* network = nullptr;
    std::unique_ptr<ProtocolRecorder> recorder;
    quint16 port = 0;
};
