#include "tools/standin/DemoVisitors.h"

#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QDateTime>
#include <QTimer>

void addDemoVisitors(StandInServer& server, int messagePeriodMs)
{
    ServiceScenario* service = server.service();
    // By value: the timer below keeps a copy of this for as long as the server runs.
    const auto address = [domain = server.domain()](const QString& id) {
        return id + QStringLiteral("@visitor.") + domain;
    };

    const QStringList names{QStringLiteral("Vera"), QString(), QStringLiteral("Oleg")};
    const QStringList pages{QStringLiteral("Pricing"), QStringLiteral("Contacts"),
                            QStringLiteral("Shop & deals")};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("demo%1").arg(i + 1);
        ServiceScenario::Visitor visitor;
        visitor.elements = {
            {QStringLiteral("jid"), address(id)},
            {QStringLiteral("customName"), names.at(i)},
            {QStringLiteral("chatState"), i == 0 ? QStringLiteral("chat") : QStringLiteral("browse")},
            {QStringLiteral("browserName"), QStringLiteral("Firefox")},
            {QStringLiteral("os"), QStringLiteral("Linux")},
            {QStringLiteral("city_en"), QStringLiteral("Moscow")},
            {QStringLiteral("country_en"), QStringLiteral("Russia")},
            {QStringLiteral("country_code"), QStringLiteral("RU")},
            {QStringLiteral("currentPageTitle"), pages.at(i)},
            {QStringLiteral("currentUrl"), QStringLiteral("https://shop.example/") + id},
            {QStringLiteral("timeOnSite"), QString::number(60 * (i + 1))},
            {QStringLiteral("visits"), QString::number(i + 1)}};
        visitor.keys = {{QStringLiteral("Order"), QString::number(1000 + i)}};
        visitor.revision = i + 1;
        service->visitors.append(visitor);
    }
    service->revision = names.size();
    service->operators = {{QStringLiteral("boris"), QStringLiteral("Boris"), QString(),
                           QStringLiteral("online"), QStringLiteral("Sales"), QStringLiteral("true"),
                           QStringLiteral("1 2")}};
    const QList<ServiceScenario::QuickResponse> responses{
        {QStringLiteral("6f1c2d3e-0000-4000-8000-000000000001"), QStringLiteral("Hello! How can I help you?"),
         QStringLiteral("greeting")},
        {QStringLiteral("6f1c2d3e-0000-4000-8000-000000000002"),
         QStringLiteral("Thank you, have a nice day."), QStringLiteral("bye")}};
    for (const QString& login : server.scenario().operators.keys())
        service->quickResponses.insert(login, responses);
    service->quickResponses.insert(QStringLiteral("boris"), responses);

    // The first visitor talks to every session now and then.
    auto* timer = new QTimer(&server);
    QObject::connect(timer, &QTimer::timeout, &server, [&server, service, address] {
        const QString from = address(QStringLiteral("demo1")) + QStringLiteral("/web");
        const QString time = service->serverTime();
        for (const QString& session : server.sessions()) {
            service->clientJid = session;
            service->sendMessage(
                from, QStringLiteral("Do you ship to Kazan?"),
                {{QStringLiteral("content"), QStringLiteral("partial")}, {QStringLiteral("time"), time}});
            service->sendMessage(
                from, QStringLiteral("Do you ship to Kazan? <asking for a friend>"),
                {{QStringLiteral("time"), time}, {QStringLiteral("displayName"), QStringLiteral("Vera")}},
                ServiceScenario::visitorXml(service->visitors.first()));
        }
    });
    timer->start(messagePeriodMs);
}
