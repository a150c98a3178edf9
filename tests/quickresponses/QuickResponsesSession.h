#pragma once

// A signed-in console core for the quick-response widgets: the stand-in of the chat service
// on loopback, the network service signed in to it, and the real quick-response store fed
// by the stand-in's answers. Each login of the scenario has its own list, so signing in
// under another login gives the store (and every widget on it) a fresh own list.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Network/Network.h"
#include "state/StateTestSupport.h"
#include "support/FreePort.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDomElement>
#include <QMessageBox>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace QuickResponsesTest {

using Response = ServiceScenario::QuickResponse;

inline QString passwordOf(const QString& login)
{
    return QStringLiteral("Pw-") + login + QStringLiteral("-9x!");
}

class Session
{
public:
    // Before any widget: the stand-in with these operators (each may sign in), the core.
    bool start(const QStringList& logins)
    {
        StateTest::prepareApplication();
        standIn = std::make_unique<StandInServer>();
        for (const QString& login : logins) {
            standIn->scenario().addOperator(login, passwordOf(login), QStringLiteral("Operator ") + login);
            ServiceScenario::Operator op;
            op.login = login;
            op.displayName = QStringLiteral("Operator ") + login;
            op.status = QStringLiteral("online");
            standIn->service()->operators.append(op);
        }
        if (!standIn->listen(QHostAddress::LocalHost, freeLoopbackPort()))
            return false;
        Core::initialize();
        return QTest::qWaitFor([] { return Core::network()->isInitialized(); }, 30000);
    }

    void stop()
    {
        emit Core::network()->goOffline();
        (void)QTest::qWaitFor([] { return !Core::network()->isConnected(); }, 10000);
        Core::stopWorkers();
        standIn.reset();
    }

    ServiceScenario* service() const { return standIn->service(); }

    // Signs in (again) under login and waits until the store holds that login's own list.
    bool signIn(const QString& login, bool awaitList = true)
    {
        QSignalSpy loaded(Core::quickResponses(), SIGNAL(loaded()));
        Network* network = Core::network();
        const quint16 port = standIn->port();
        network->editLoginFields([&](Network::LoginFields& fields) {
            fields.user = login;
            fields.password = passwordOf(login);
            fields.host = QStringLiteral("127.0.0.1");
            fields.port = port;
        });
        emit network->login();
        if (!QTest::qWaitFor(
                [network, login] { return network->state() == Network::Online && signedInAs(login); }, 30000))
            return false;
        return !awaitList || QTest::qWaitFor([&loaded] { return loaded.count() > 0; }, 20000);
    }

    // The save requests the stand-in received, oldest first.
    QList<QDomElement> saves() const
    {
        QList<QDomElement> found;
        for (const QDomElement& iq : service()->queries(QStringLiteral("consultant:quickresponse")))
            if (iq.attribute(QStringLiteral("type")) == QLatin1String("set"))
                found.append(iq);
        return found;
    }

    static QStringList deletedIn(const QDomElement& save)
    {
        QStringList ids;
        const QDomElement deleted =
            save.firstChildElement(QStringLiteral("query")).firstChildElement(QStringLiteral("deleted"));
        for (QDomElement r = deleted.firstChildElement(QStringLiteral("response")); !r.isNull();
             r = r.nextSiblingElement(QStringLiteral("response")))
            ids << r.attribute(QStringLiteral("uuid"));
        return ids;
    }

    std::unique_ptr<StandInServer> standIn;

private:
    static bool signedInAs(const QString& login)
    {
        Network* network = Core::network();
        return network->loginFields().user == login && network->isConnected();
    }
};

// Answers the next message box with button once it is open, and keeps its text.
class BoxAnswer : public QObject
{
public:
    explicit BoxAnswer(QMessageBox::StandardButton inButton) : button(inButton)
    {
        timer.setInterval(10);
        QObject::connect(&timer, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            timer.stop();
            text = box->text();
            title = box->windowTitle();
            if (QAbstractButton* b = box->button(button))
                b->click();
            ++answered;
        });
        timer.start();
    }

    QMessageBox::StandardButton button;
    QString text;
    QString title;
    int answered = 0;

private:
    QTimer timer;
};

inline Response response(const QString& text, const QString& category, const QString& uuid = QString())
{
    return Response{uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid, text,
                    category};
}

} // namespace QuickResponsesTest
