#pragma once

// A signed-in console core for the quick-response widgets: the stand-in of the chat service
// on loopback, the network service signed in to it, and the real quick-response store fed
// by the stand-in's answers. Each login of the scenario has its own list, so signing in
// under another login gives the store (and every widget on it) a fresh own list.

#include "Business/Core.h"
#include "Business/QuickResponsesHelper.h"
#include "Network/Network.h"
#include "support/ConsoleSession.h"
#include "support/ModalDialogs.h"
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

// The shared console session, with the quick-response store's own list awaited at sign-in.
class Session : public ConsoleSession
{
public:
    // Before any widget: the stand-in with these operators (each may sign in, each listed as
    // online), the core.
    bool start(const QStringList& logins)
    {
        QList<Account> accounts;
        for (const QString& login : logins)
            accounts.append(
                {login, QuickResponsesTest::passwordOf(login), QStringLiteral("Operator ") + login});
        if (!ConsoleSession::start(accounts))
            return false;
        for (ServiceScenario::Operator& op : scenario().operators)
            op.status = QStringLiteral("online");
        // Every save the widgets ask for, counted as it is asked for (on this thread).
        QObject::connect(Core::network(), &Network::saveQuickResponses, &counter, [this] { ++savesAsked; });
        return true;
    }

    // Waits until the stand-in has received every save asked for so far, so that a save of
    // an earlier window cannot be taken for the one awaited.
    bool awaitSaves(int timeout = 10000)
    {
        return QTest::qWaitFor([this] { return saves().size() >= savesAsked; }, timeout);
    }
    int savesAsked = 0;

    // Signs in (again) under login and waits until the store holds that login's own list.
    bool signIn(const QString& login, bool awaitList = true)
    {
        QSignalSpy loaded(Core::quickResponses(), SIGNAL(loaded()));
        if (!ConsoleSession::signIn(login))
            return false;
        return !awaitList || loaded.count() > 0 || loaded.wait(20000);
    }

    // The save requests the stand-in received, oldest first.
    QList<QDomElement> saves() const
    {
        QList<QDomElement> found;
        for (const QDomElement& iq : scenario().queries(QStringLiteral("consultant:quickresponse")))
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

private:
    QObject counter;
};

inline Response response(const QString& text, const QString& category, const QString& uuid = QString())
{
    return Response{uuid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : uuid, text,
                    category};
}

} // namespace QuickResponsesTest
