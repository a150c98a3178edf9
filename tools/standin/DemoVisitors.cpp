/*
 * Fills the server's ServiceScenario with demo visitors, or with malformed ones, plus operators, a
 * chat history and quick responses, then drives them with Qt timers parented to the server.
 * `record` turns each table row into a visitor record. `applyMove` plays the `moves` table one
 * step per tick, editing the shared `service->visitors` list and raising `service->revision` so
 * that each change carries a fresh revision. Periodic messages go through `toEverySession`, which
 * rewrites the shared `service->clientJid` before each send, so every send goes to the session
 * held in that field. Both entry points overwrite `service->revision` with their own visitor
 * count.
 */
#include "tools/standin/DemoVisitors.h"

#include "tools/standin/LoopbackHttpServer.h"
#include "tools/standin/ServiceScenario.h"
#include "tools/standin/StandInServer.h"

#include <QDateTime>
#include <QDomElement>
#include <QMap>
#include <QTimer>
#include <QXmppUtils.h>
#include <functional>
#include <iterator>

namespace {

// One row of the visitor tables, as UTF-8 C strings. An empty string means absent for
// currentOperator and fieldName.
struct DemoVisitor
{
    const char* id;
    const char* name;
    const char* state;
    // When non-empty, `record` adds currentOperator and a fixed operatorDisplayName. `applyMove`
    // adds or removes those same two names later.
    const char* currentOperator;
    const char* browser;
    const char* os;
    const char* city;
    const char* country;
    const char* countryCode;
    const char* cityRu;
    const char* countryRu;
    const char* page;
    // When non-empty, the visitor gets one custom key with fieldValue as its value. Otherwise
    // fieldValue is ignored.
    const char* fieldName;
    const char* fieldValue;
};

// One of each kind the console shows: chatting, browsing (several countries, systems and
// browsers, some with custom fields, one a link) and busy with the second operator.
const DemoVisitor demoVisitors[] = {
    {"demo1", "Vera", "chat", "", "Firefox", "Linux", "Moscow", "Russia", "RU", "Москва", "Россия", "Pricing",
     "Order", "1001"},
    {"demo2", "", "browse", "", "Chrome", "Windows", "Berlin", "Germany", "DE", "Берлин", "Германия",
     "Contacts", "", ""},
    {"demo3", "Oleg", "browse", "", "Safari", "Mac", "New York", "United States", "US", "Нью-Йорк", "США",
     "Shop & deals", "Order", "1003"},
    {"demo4", "Mei", "browse", "", "Edge", "Windows", "Tokyo", "Japan", "JP", "Токио", "Япония", "Plans",
     "Plan", "<a href='https://shop.example/plans/pro'>Pro</a>"},
    {"demo5", "Lucas", "browse", "", "Opera", "Android", "Sao Paulo", "Brazil", "BR", "Сан-Паулу", "Бразилия",
     "Delivery", "", ""},
    {"demo6", "Nina", "chat", "colleague", "Chrome", "iOS", "Paris", "France", "FR", "Париж", "Франция",
     "Checkout", "Order", "1006"},
    {"demo7", "Pavel", "chat", "", "Firefox", "Windows", "Kazan", "Russia", "RU", "Казань", "Россия",
     "Price list", "", ""},
};

// They come later, one by one (demo9 chatting with the second operator).
const DemoVisitor laterVisitors[] = {
    {"demo8", "Anna", "browse", "", "Chrome", "Linux", "Minsk", "Belarus", "BY", "Минск", "Беларусь", "Sofas",
     "", ""},
    {"demo9", "Tomás", "chat", "colleague", "Safari", "iOS", "Madrid", "Spain", "ES", "Мадрид", "Испания",
     "Returns", "Order", "1009"},
    {"demo10", "Ivan", "browse", "", "Firefox", "Linux", "Novosibirsk", "Russia", "RU", "Новосибирск",
     "Россия", "Lamps", "", ""},
};

// What happens on the sites, one step per period, round after round.
enum class Happening
{
    // Resets the visitor to its first-seen record, and appends it if it is not in the list. The
    // other happenings do nothing to a visitor that is not in the list.
    Arrives, // online again, as first seen
    Chats,   // starts a chat, no operator yet
    Browses, // the chat ends
    IsTaken, // chatting with the second operator: busy
    Leaves
};
// Played in order, wrapping back to the first entry after the twelfth. Only demo2 and the later
// visitors have a first-seen record to restore. For example, demo2 Chats (step 2), Leaves (step 5)
// and Arrives (step 9); that last step brings it back as browsing.
const struct
{
    const char* id;
    Happening what;
} moves[] = {{"demo8", Happening::Arrives}, {"demo2", Happening::Chats},   {"demo9", Happening::Arrives},
             {"demo8", Happening::Chats},   {"demo2", Happening::Leaves},  {"demo10", Happening::Arrives},
             {"demo9", Happening::Browses}, {"demo8", Happening::IsTaken}, {"demo2", Happening::Arrives},
             {"demo10", Happening::Leaves}, {"demo9", Happening::Leaves},  {"demo8", Happening::Leaves}};

// Sets the first element with this name, or appends one if none exists. Elements stay an ordered
// list of name/value pairs.
void setElement(ServiceScenario::Visitor& visitor, const QString& name, const QString& value)
{
    for (auto& e : visitor.elements) {
        if (e.first == name) {
            e.second = value;
            return;
        }
    }
    visitor.elements.append({name, value});
}

// Walks backwards so that removeAt does not shift entries still to be checked, and removes every
// entry with the name, not just the first.
void removeElement(ServiceScenario::Visitor& visitor, const QString& name)
{
    for (int i = visitor.elements.size() - 1; i >= 0; --i) {
        if (visitor.elements.at(i).first == name)
            visitor.elements.removeAt(i);
    }
}

// For example, id demo1 gives "demo1@visitor." followed by the domain. `applyMove` recovers the id
// as the whole part before '@'.
QString visitorAddress(const QString& domain, const QString& id)
{
    return id + QStringLiteral("@visitor.") + domain;
}

ServiceScenario::Visitor record(const QString& domain, const DemoVisitor& v, int index)
{
    const QString id = QString::fromUtf8(v.id);
    ServiceScenario::Visitor visitor;
    visitor.elements = {{QStringLiteral("jid"), visitorAddress(domain, id)},
                        {QStringLiteral("customName"), QString::fromUtf8(v.name)},
                        {QStringLiteral("chatState"), QString::fromUtf8(v.state)},
                        {QStringLiteral("browserName"), QString::fromUtf8(v.browser)},
                        {QStringLiteral("os"), QString::fromUtf8(v.os)},
                        {QStringLiteral("city_en"), QString::fromUtf8(v.city)},
                        {QStringLiteral("country_en"), QString::fromUtf8(v.country)},
                        {QStringLiteral("country_code"), QString::fromUtf8(v.countryCode)},
                        {QStringLiteral("city_ru"), QString::fromUtf8(v.cityRu)},
                        {QStringLiteral("country_ru"), QString::fromUtf8(v.countryRu)},
                        {QStringLiteral("currentPageTitle"), QString::fromUtf8(v.page)},
                        {QStringLiteral("currentUrl"), QStringLiteral("http://shop.example/") + id},
                        {QStringLiteral("ip"), QStringLiteral("192.0.2.%1").arg(index + 10)},
                        {QStringLiteral("timeOnSite"), QString::number(60 * (index + 1))},
                        {QStringLiteral("visits"), QString::number(index + 1)}};
    if (*v.currentOperator) {
        visitor.elements.append({QStringLiteral("currentOperator"), QString::fromUtf8(v.currentOperator)});
        visitor.elements.append({QStringLiteral("operatorDisplayName"), QStringLiteral("Second Operator")});
    }
    if (*v.fieldName)
        visitor.keys = {{QString::fromUtf8(v.fieldName), QString::fromUtf8(v.fieldValue)}};
    // The initial rows get revisions 1 to 7, and `addDemoVisitors` then sets the scenario revision
    // to 7, so the first move stamps 8.
    visitor.revision = index + 1;
    return visitor;
}

// The other operators: the accounts of the stand-in (the second one is the redirect target),
// all in the operator list, and one that is only listed.
void addOperators(ServiceScenario* service)
{
    // Marks every operator present at the call as online in department 1. Boris is added only when
    // no operator of that login exists, so a second call does not duplicate it.
    for (ServiceScenario::Operator& op : service->operators) {
        op.status = QStringLiteral("online");
        op.description = QStringLiteral("Support");
        op.onDesktop = QStringLiteral("true");
        op.departments = QStringLiteral("1");
    }
    if (!service->findOperator(QStringLiteral("boris")))
        service->operators.append({QStringLiteral("boris"), QStringLiteral("Boris"), QString(),
                                   QStringLiteral("online"), QStringLiteral("Sales"), QStringLiteral("true"),
                                   QStringLiteral("1 2")});
}

// Only operators present at this call get the list, so it must run after any operators are
// appended.
void addResponses(ServiceScenario* service, const QList<ServiceScenario::QuickResponse>& list)
{
    for (const ServiceScenario::Operator& op : qAsConst(service->operators))
        service->quickResponses.insert(op.login, list);
}

// Sends to every signed-in session.
template <typename Send> void toEverySession(StandInServer& server, ServiceScenario* service, Send send)
{
    // Afterwards, clientJid is left at the last session. With no sessions, nothing is sent and
    // clientJid stays unchanged.
    for (const QString& session : server.sessions()) {
        service->clientJid = session;
        send();
    }
}

// The first round comes soon, so that a newcomer sees messages within a minute.
void every(StandInServer& server, int periodMs, int firstMs, std::function<void()> action)
{
    // A period of 0 or less turns the action off, which is how a messagePeriodMs of 0 leaves
    // messages out.
    if (periodMs <= 0)
        return;
    // The first run comes at the sooner of firstMs and one period: period 45000 with firstMs 5000
    // runs at 5 s, 45 s, 90 s and so on. Period 2000 fires both the single shot and the timer at 2
    // s.
    QTimer::singleShot(qMin(firstMs, periodMs), &server, action);
    // Parented to the server, so the timer runs for the server's whole life and goes with it.
    auto* timer = new QTimer(&server);
    QObject::connect(timer, &QTimer::timeout, &server, action);
    timer->start(periodMs);
}

} // namespace

// Applies one step to the scenario's visitors; every change gets a new revision, so the next
// difference carries it. firstSeen: each moving visitor's record as it arrives.
void applyMove(ServiceScenario* service, const QMap<QString, ServiceScenario::Visitor>& firstSeen,
               const QString& id, Happening what)
{
    // Compares the whole part before '@', which keeps demo1 from matching demo10. If several
    // visitors match, the last one wins.
    ServiceScenario::Visitor* visitor = nullptr;
    for (ServiceScenario::Visitor& v : service->visitors) {
        if (v.value(QStringLiteral("jid")).section(QLatin1Char('@'), 0, 0) == id)
            visitor = &v;
    }
    if (!visitor) {
        if (what != Happening::Arrives)
            return;
        // The pointer is taken after the append, because append may move the list's storage.
        // Nothing changes the list again in this call.
        service->visitors.append(firstSeen.value(id));
        visitor = &service->visitors.last();
    }
    // Every step that finds or adds a visitor raises the scenario revision, including Leaves, even
    // though Leaves does not stamp the new revision on the visitor.
    const qlonglong revision = ++service->revision;
    switch (what) {
    case Happening::Arrives:
        *visitor = firstSeen.value(id);
        visitor->online = true;
        break;
    case Happening::Chats:
    case Happening::Browses:
        setElement(*visitor, QStringLiteral("chatState"),
                   what == Happening::Chats ? QStringLiteral("chat") : QStringLiteral("browse"));
        // Both Chats and Browses clear the operator, so a visitor that was taken becomes
        // unassigned.
        removeElement(*visitor, QStringLiteral("currentOperator"));
        removeElement(*visitor, QStringLiteral("operatorDisplayName"));
        break;
    case Happening::IsTaken:
        setElement(*visitor, QStringLiteral("chatState"), QStringLiteral("chat"));
        setElement(*visitor, QStringLiteral("currentOperator"), QStringLiteral("colleague"));
        setElement(*visitor, QStringLiteral("operatorDisplayName"), QStringLiteral("Second Operator"));
        break;
    case Happening::Leaves:
        // The record stays in the list with its old revision.
        visitor->online = false; // gone from the ids of the next difference
        return;
    }
    visitor->revision = revision;
}

// Order matters here. The initial rows go in first, and arrivals are appended at the end, so
// `service->visitors.first()` stays the demo1 row that the periodic messages attach.
void addDemoVisitors(StandInServer& server, int messagePeriodMs, LoopbackHttpServer* files, int movePeriodMs)
{
    ServiceScenario* service = &server.scenario();
    // By value: the timers below keep a copy for as long as the server runs.
    const QString domain = server.domain();
    int index = 0;
    for (const DemoVisitor& v : demoVisitors)
        service->visitors.append(record(domain, v, index++));
    service->revision = index;
    if (movePeriodMs > 0) {
        QMap<QString, ServiceScenario::Visitor> firstSeen;
        for (const ServiceScenario::Visitor& v : qAsConst(service->visitors)) {
            // Only the row with an empty customName, demo2, is kept for replay among the initial
            // rows.
            if (v.value(QStringLiteral("customName")).isEmpty()) // the Berlin visitor
                firstSeen.insert(v.value(QStringLiteral("jid")).section(QLatin1Char('@'), 0, 0), v);
        }
        // The index continues from 7, so the later visitors' derived values never repeat the
        // initial ones.
        for (const DemoVisitor& v : laterVisitors)
            firstSeen.insert(QString::fromUtf8(v.id), record(domain, v, index++));
        auto* timer = new QTimer(&server);
        // The lambda owns its copy of firstSeen and its step counter. After step 11, step wraps
        // back to 0 and the round starts again.
        QObject::connect(timer, &QTimer::timeout, &server, [service, firstSeen, step = 0]() mutable {
            applyMove(service, firstSeen, QString::fromLatin1(moves[step].id), moves[step].what);
            step = (step + 1) % int(std::size(moves));
        });
        timer->start(movePeriodMs);
    }
    // One earlier message from demo1, stamped ten minutes before setup in yyyy-MM-dd hh:mm:ss
    // form.
    service->histories.insert(
        QStringLiteral("demo1"),
        {{visitorAddress(domain, QStringLiteral("demo1")) + QStringLiteral("/web"), QString(),
          QStringLiteral("normal"), QStringLiteral("Vera"),
          QDateTime::currentDateTime().addSecs(-600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
          QStringLiteral("6f1c2d3e-1111-4000-8000-000000000001"), QStringLiteral("Hello, is anyone there?"),
          QString()}});
    // Called before addResponses, so boris gets the quick responses too.
    addOperators(service);
    addResponses(service, {{QStringLiteral("6f1c2d3e-0000-4000-8000-000000000001"),
                            QStringLiteral("Hello! How can I help you?"), QStringLiteral("greeting")},
                           {QStringLiteral("6f1c2d3e-0000-4000-8000-000000000002"),
                            QStringLiteral("Thank you, have a nice day."), QStringLiteral("bye")},
                           {QStringLiteral("6f1c2d3e-0000-4000-8000-000000000003"),
                            QStringLiteral("We deliver anywhere in Russia within five days."),
                            QStringLiteral("delivery,sales")},
                           {QStringLiteral("6f1c2d3e-0000-4000-8000-000000000004"),
                            QStringLiteral("One moment please, I am checking."), QString()}});

    // The demo1 visitor's bare address plus the "/web" resource, used as the sender of every
    // message below.
    const QString vera = visitorAddress(domain, QStringLiteral("demo1")) + QStringLiteral("/web");
    every(server, messagePeriodMs, 5000, [&server, service, vera] {
        // The time is read once per round, so every session gets the same stamp on both messages.
        const QString time = service->serverTime();
        toEverySession(server, service, [&] {
            // The first message carries content=partial as a typing preview. The second adds
            // displayName and the demo1 record built from visitors.first().
            service->sendMessage(
                vera, QStringLiteral("Do you ship to Kazan?"),
                {{QStringLiteral("content"), QStringLiteral("partial")}, {QStringLiteral("time"), time}});
            service->sendMessage(
                vera, QStringLiteral("Do you ship to Kazan? <asking for a friend>"),
                {{QStringLiteral("time"), time}, {QStringLiteral("displayName"), QStringLiteral("Vera")}},
                ServiceScenario::visitorXml(service->visitors.first()));
        });
    });

    // Vera answers the operator: a preview first, then the reply.
    auto* replying = new bool(false);
    // The flag lives on the heap, shared by the lambdas below, and is freed when the server emits
    // destroyed.
    QObject::connect(&server, &QObject::destroyed, [replying] { delete replying; });
    QObject::connect(service, &ServiceScenario::messageReceived, &server,
                     [service, vera, replying](const QDomElement& message) {
                         const QString to = QXmppUtils::jidToBareJid(message.attribute(QStringLiteral("to")));
                         const QString body = message.firstChildElement(QStringLiteral("body")).text();
                         // Only a normal-content message to the demo1 bare address that does not
                         // start with ':' triggers an answer, and only while no answer is pending.
                         // A second message inside the 2.5 s window is ignored.
                         if (to != QXmppUtils::jidToBareJid(vera) || *replying ||
                             body.startsWith(QLatin1Char(':')) ||
                             message.attribute(QStringLiteral("content")) != QLatin1String("normal"))
                             return;
                         *replying = true;
                         // The session is captured now because other sends may rewrite clientJid
                         // before the timers fire. Each timer restores it before sending.
                         const QString session = service->clientJid;
                         QTimer::singleShot(1000, service, [service, vera, session] {
                             service->clientJid = session;
                             service->sendMessage(vera, QStringLiteral("Great, thank"),
                                                  {{QStringLiteral("content"), QStringLiteral("partial")},
                                                   {QStringLiteral("time"), service->serverTime()}});
                         });
                         // The flag is cleared only with the final reply, so each triggering
                         // message gets one preview at 1 s and one reply at 2.5 s.
                         QTimer::singleShot(2500, service, [service, vera, session, replying] {
                             *replying = false;
                             service->clientJid = session;
                             service->sendMessage(vera, QStringLiteral("Great, thank you!"),
                                                  {{QStringLiteral("time"), service->serverTime()},
                                                   {QStringLiteral("displayName"), QStringLiteral("Vera")}});
                         });
                     });

    // Without a file server, the file route and the demo7 link messages are not set up.
    if (!files)
        return;
    LoopbackHttpServer::Route price;
    price.body = QByteArrayLiteral("Price list\n\nChair 40\nTable 120\nLamp 25\n");
    price.contentType = QByteArrayLiteral("text/plain");
    files->setRoute(QByteArrayLiteral("/files/price-list.txt"), price);
    // The demo7 visitor is the sender of the link.
    const QString pavel = visitorAddress(domain, QStringLiteral("demo7")) + QStringLiteral("/web");
    const QString link = files->url(QStringLiteral("/files/price-list.txt"));
    // Runs at twice the message period, first after at most 15 s: messagePeriodMs 45000 gives 90 s
    // rounds, the first at 15 s. A messagePeriodMs of 0 turns this off too.
    every(server, messagePeriodMs * 2, 15000, [&server, service, pavel, link] {
        toEverySession(server, service, [&] {
            // The message body is just the URL of the file route set above.
            service->sendMessage(pavel, link,
                                 {{QStringLiteral("time"), service->serverTime()},
                                  {QStringLiteral("displayName"), QStringLiteral("Pavel")}});
        });
    });
}

// Builds four visitors. Each takes one of the malformed strings as its customName, while all other
// fields share the same fixed values; the first is chatting and the rest are browsing.
void addHostileVisitors(StandInServer& server, int messagePeriodMs, LoopbackHttpServer* files)
{
    ServiceScenario* service = &server.scenario();
    const QString domain = server.domain();
    // Markup that would run or load if it were taken as markup; each sets the page's flag.
    const QString markup = QStringLiteral("<img src=x onerror=\"window.hostileRan=1\">"
                                          "<script>window.hostileRan=1</script><b>bold</b>&amp;");
    // Characters XML lets through that a careless display or file name would not survive.
    const QString controls = QStringLiteral("tab\tcr\rdel\x7f c1\u0085 rtl\u202e zw\u200b");
    // 102400 characters, each 'W'.
    const QString big(100 * 1024, QLatin1Char('W'));
    // names.at(i) picks each visitor's name: hostile1 gets the markup and hostile4 the large
    // string.
    const QStringList names{markup, controls, QStringLiteral("../../../etc/passwd"), big};
    for (int i = 0; i < names.size(); ++i) {
        const QString id = QStringLiteral("hostile%1").arg(i + 1);
        ServiceScenario::Visitor visitor;
        visitor.elements = {
            {QStringLiteral("jid"), visitorAddress(domain, id)},
            {QStringLiteral("customName"), names.at(i)},
            {QStringLiteral("chatState"), i == 0 ? QStringLiteral("chat") : QStringLiteral("browse")},
            {QStringLiteral("browserName"), markup},
            {QStringLiteral("os"), controls},
            {QStringLiteral("city_en"), big},
            {QStringLiteral("country_en"), markup},
            {QStringLiteral("country_code"), QStringLiteral("../..")},
            {QStringLiteral("currentPageTitle"), markup + controls},
            {QStringLiteral("currentUrl"), QStringLiteral("javascript:window.hostileRan=1")},
            {QStringLiteral("referrer"), big},
            {QStringLiteral("timeOnSite"), QStringLiteral("-1")},
            {QStringLiteral("visits"), controls}};
        visitor.keys = {
            {markup, markup},
            {QStringLiteral("Link"), QStringLiteral("<a href='javascript:window.hostileRan=1'>x</a>")},
            {QStringLiteral("Big"), big}};
        // Revisions 1 to 4; the scenario revision is then set to 4 after the loop.
        visitor.revision = i + 1;
        service->visitors.append(visitor);
    }
    service->revision = names.size();
    service->histories.insert(
        QStringLiteral("hostile1"),
        {{visitorAddress(domain, QStringLiteral("hostile1")) + QStringLiteral("/web"), QString(),
          QStringLiteral("normal"), markup, service->serverTime(),
          QStringLiteral("6f1c2d3e-2222-4000-8000-000000000001"), markup + controls, QString()}});
    addOperators(service);
    // An extra operator whose login and name are the markup itself. Being appended after
    // addOperators, it keeps its own fields; being appended before addResponses, it still gets the
    // quick responses.
    service->operators.append({markup, markup, QStringLiteral("javascript:window.hostileRan=1"),
                               QStringLiteral("online"), big, QStringLiteral("true"), controls});
    addResponses(
        service,
        {{QStringLiteral("6f1c2d3e-3333-4000-8000-000000000001"), markup + controls, markup},
         {QStringLiteral("6f1c2d3e-3333-4000-8000-000000000002"), big, QStringLiteral("../..,") + controls}});

    // The message texts: the three strings, then, with a file server, one link per file route.
    QStringList texts{markup, controls, big};
    if (files) {
        LoopbackHttpServer::Route route;
        route.body = QByteArrayLiteral("#!/bin/sh\necho escaped\n");
        // The route keys keep their percent escapes. `respond` looks up the raw request path after
        // cutting the query, so only a request with these exact escaped bytes matches.
        for (const QByteArray& path :
             {QByteArrayLiteral("/files/..%2F..%2F..%2Fescaped.sh"),
              QByteArrayLiteral("/files/%2Ftmp%2Fescaped.sh"),
              QByteArrayLiteral("/files/..%5C..%5Cescaped.sh"), QByteArrayLiteral("/files/.."),
              QByteArrayLiteral("/files/%3Cscript%3Ewindow.hostileRan=1%3C%2Fscript%3E.txt")}) {
            files->setRoute(path, route);
            texts << files->url(QString::fromLatin1(path));
        }
    }
    const QString from = visitorAddress(domain, QStringLiteral("hostile1")) + QStringLiteral("/web");
    // Each round sends one partial preview with the markup, then every text as a full message with
    // the markup as displayName and the record of the list's first visitor.
    every(server, messagePeriodMs, 5000, [&server, service, from, texts, markup] {
        toEverySession(server, service, [&] {
            service->sendMessage(from, markup,
                                 {{QStringLiteral("content"), QStringLiteral("partial")},
                                  {QStringLiteral("time"), service->serverTime()}});
            for (const QString& text : texts)
                service->sendMessage(from, text,
                                     {{QStringLiteral("time"), service->serverTime()},
                                      {QStringLiteral("displayName"), markup}},
                                     ServiceScenario::visitorXml(service->visitors.first()));
        });
    });
}
