#pragma once

// Shared by the session tests: a relay that brings the network service's results to the
// test's thread, a recorder of the debug stream, and helpers to make, sign in and delete
// a service.

#include "Network/CredentialStore.h"
#include "Network/Diagnostics.h"
#include "Network/Network.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>

// Lives on the test's thread; every result of the service reaches it queued, so spies on
// it never race the network thread.
class Relay : public QObject
{
    Q_OBJECT
public:
    explicit Relay(Network* network)
    {
        connect(network, &Network::initialized, this, &Relay::initialized);
        connect(network, &Network::stateChanged, this, &Relay::stateChanged);
        connect(network, &Network::connectingStatusChanged, this, &Relay::connectingStatusChanged);
        connect(network, &Network::XmppError, this, &Relay::XmppError);
        connect(network, &Network::SocketError, this, &Relay::SocketError);
        connect(network, &Network::logMessage, this,
                [this](QString stanza, QTime, bool isIncoming, bool isIq, bool isMessage,
                       bool isOperatorToOperator) {
                    lines.append({stanza, isIncoming, isIq, isMessage, isOperatorToOperator});
                });
    }

    struct Line
    {
        QString stanza;
        bool isIncoming;
        bool isIq;
        bool isMessage;
        bool isOperatorToOperator;
    };
    QList<Line> lines;

    bool anyLineContains(const QString& text) const
    {
        for (const Line& line : lines) {
            if (line.stanza.contains(text))
                return true;
        }
        return false;
    }

    // A line in the given direction that starts with start and holds every one of parts.
    // All lines of one direction joined: a stanza that arrived in several reads is logged
    // as several lines.
    QString joined(bool incoming) const
    {
        QString all;
        for (const Line& line : lines)
            if (line.isIncoming == incoming)
                all += line.stanza;
        return all;
    }

    bool hasLine(bool incoming, const QString& start, const QStringList& parts) const
    {
        for (const Line& line : lines) {
            if (line.isIncoming != incoming || !line.stanza.startsWith(start))
                continue;
            bool all = true;
            for (const QString& part : parts)
                all = all && line.stanza.contains(part);
            if (all)
                return true;
        }
        return false;
    }

signals:
    void initialized();
    void stateChanged();
    void connectingStatusChanged(bool isConnecting);
    void XmppError(int error);
    void SocketError(int error);
};

// Every line of the debug stream, with the thread that wrote it.
class DebugRecorder
{
public:
    struct Entry
    {
        QThread* thread;
        QString text;
    };

    static void install() { previous() = qInstallMessageHandler(&DebugRecorder::handle); }

    static QList<Entry> entries()
    {
        QMutexLocker locker(&mutex());
        return store();
    }

    static void clear()
    {
        QMutexLocker locker(&mutex());
        store().clear();
    }

    static bool contains(const QString& text)
    {
        const auto all = entries();
        for (const Entry& e : all) {
            if (e.text.contains(text))
                return true;
        }
        return false;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        {
            QMutexLocker locker(&mutex());
            store().append({QThread::currentThread(), text});
        }
        if (previous())
            previous()(type, context, text);
    }
    static QtMessageHandler& previous()
    {
        static QtMessageHandler handler = nullptr;
        return handler;
    }
    static QMutex& mutex()
    {
        static QMutex m;
        return m;
    }
    static QList<Entry>& store()
    {
        static QList<Entry> s;
        return s;
    }
};

namespace NetworkTest {

// A fresh service, initialised (its thread is shared by every service of the process).
inline Network* makeNetwork()
{
    auto* network = new Network;
    if (!QTest::qWaitFor([network] { return network->isInitialized(); }, 15000))
        qWarning("network service did not initialise");
    return network;
}

// Deleted on its own thread, where its client lives.
inline void deleteNetwork(Network*& network)
{
    if (!network)
        return;
    Network* doomed = network;
    network = nullptr;
    QMetaObject::invokeMethod(
        doomed, [doomed] { delete doomed; }, Qt::BlockingQueuedConnection);
}

inline void setLoginFields(Network* network, const QString& login, const QString& password,
                           const QString& host, int port)
{
    network->editLoginFields([&](Network::LoginFields& fields) {
        fields.user = login;
        fields.password = password;
        fields.host = host;
        fields.port = port;
    });
}

inline void signIn(Network* network, const QString& login, const QString& password, const QString& host,
                   int port)
{
    setLoginFields(network, login, password, host, port);
    emit network->login();
}

// The password saved for login, read back from the secret service on the network thread
// (qtkeychain's job queue lives there).
inline QString savedPassword(Network* network, const QString& login)
{
    auto result = std::make_shared<QString>();
    auto done = std::make_shared<std::atomic<bool>>(false);
    QMetaObject::invokeMethod(network, [network, login, result, done] {
        CredentialStore::read(login, network, [result, done](const QString& password) {
            *result = password;
            done->store(true);
        });
    });
    if (!QTest::qWaitFor([done] { return done->load(); }, 15000))
        return QStringLiteral("<no answer from the secret service>");
    return *result;
}

inline QByteArray fileLog()
{
    QFile file(QStringLiteral("vantorell.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace NetworkTest
