/*
 * Tests the console's record types (visitors, operators, quick responses and the notification
 * classes) with Qt Test data-driven slots: each `_data` slot builds a table that its paired slot
 * reads row by row with QFETCH. Most checks go through the meta-object system (setProperty,
 * property, invokeMethod, QMetaEnum), so what views reach by name is covered as well as plain
 * member access. QSignalSpy counts change signals, which pins down which writes notify and which
 * stay silent. Each slot builds its own records, except that copyHasEveryMember_data allocates
 * heap records and copyHasEveryMember takes ownership of each one.
 */
#include "Network/Notifications/NotificationCopy.h"
#include "Network/Notifications/Notifications.h"
#include "Network/Operator.h"
#include "Network/QuickResponse.h"
#include "Network/Visitor.h"

#include <QJsonArray>
#include <QMetaEnum>
#include <QMetaProperty>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

// QTest runs these private slots in declaration order, and a slot whose name ends in _data
// supplies the rows for the slot of the same name without the suffix.
class TestRecords : public QObject
{
    Q_OBJECT
private slots:
    void displayName_data();
    void displayName();
    void shownName_data();
    void shownName();
    void vid_data();
    void vid();
    void vidKeepsFirstValue();
    void osIcon_data();
    void osIcon();
    void browserIcon_data();
    void browserIcon();
    void placeByLanguage_data();
    void placeByLanguage();
    void copyFromKeepsConsoleMembers();
    void copyFromEmitsEvenWhenEqual();
    void visitorWriteNotifiesOnChange_data();
    void visitorWriteNotifiesOnChange();
    void lastMessageCarriesValue();
    void lastMessageTimeWritesSilently();
    void displayNameFollowsCustomName();
    void redirectBookkeeping();

    void redirectStartsAsRedirect();
    void invitationFlagsNotifyOnChange_data();
    void invitationFlagsNotifyOnChange();
    void kindsAreDistinct();
    void recordsHaveNoParent();
    void copyHasEveryMember_data();
    void copyHasEveryMember();

    void operatorProperties();
    void shortText_data();
    void shortText();
    void quickResponseNotifiesOnChange_data();
    void quickResponseNotifiesOnChange();
};

// A nonempty custom name wins for every flag combination; with an empty custom name and id "123",
// the visitor flag gives "Visitor #123" and takes precedence when the hash flag is also set.
void TestRecords::displayName_data()
{
    QTest::addColumn<QString>("customName");
    QTest::addColumn<bool>("appendVisitor");
    QTest::addColumn<bool>("appendHash");
    QTest::addColumn<QString>("expected");

    QTest::newRow("custom, plain") << "Anna" << false << false << "Anna";
    QTest::newRow("custom, visitor") << "Anna" << true << false << "Anna";
    QTest::newRow("custom, hash") << "Anna" << false << true << "Anna";
    QTest::newRow("custom, both") << "Anna" << true << true << "Anna";
    QTest::newRow("plain") << "" << false << false << "123";
    QTest::newRow("visitor") << "" << true << false << "Visitor #123";
    QTest::newRow("hash") << "" << false << true << "#123";
    QTest::newRow("visitor wins over hash") << "" << true << true << "Visitor #123";
}

void TestRecords::displayName()
{
    QFETCH(QString, customName);
    QFETCH(bool, appendVisitor);
    QFETCH(bool, appendHash);
    QFETCH(QString, expected);

    Visitor visitor;
    visitor.id = QStringLiteral("123");
    visitor.customName = customName;
    QCOMPARE(visitor.DisplayName(appendVisitor, appendHash), expected);
    // Only the row with both flags false can check the defaults, so this proves that DisplayName()
    // means DisplayName(false, false).
    if (!appendVisitor && !appendHash) {
        QCOMPARE(visitor.DisplayName(), expected);
        // The property gives the "#" form.
        QCOMPARE(visitor.property("displayName").toString(), visitor.DisplayName(false, true));
        QCOMPARE(visitor.DisplayNameWithSharp(), visitor.DisplayName(false, true));
    }
    // A single argument must leave the hash flag at false, so this is checked only on the
    // visitor-only row.
    if (appendVisitor && !appendHash)
        QCOMPARE(visitor.DisplayName(true), expected);

    // The invokable forms the views call by name, default arguments included.
    QString invoked;
    // invokeMethod returns false unless DisplayName is invokable through the meta-object with this
    // exact signature, which makes the QVERIFY fail.
    QVERIFY(QMetaObject::invokeMethod(&visitor, "DisplayName", Q_RETURN_ARG(QString, invoked),
                                      Q_ARG(bool, appendVisitor), Q_ARG(bool, appendHash)));
    QCOMPARE(invoked, expected);
}

// Expected cleaning: bidirectional controls are dropped, while line breaks, separators, tab and
// escape become single spaces. For example, in the second row the override and its pop disappear
// and both separators turn into spaces, giving "Annexe.gpj SECOND LINE".
void TestRecords::shownName_data()
{
    QTest::addColumn<QString>("customName");
    QTest::addColumn<QString>("shown");

    QTest::newRow("plain") << "Anna"
                           << "Anna";
    QTest::newRow("override, separators")
        << QStringLiteral("Ann\u202Eexe.gpj\u202C\u2028SECOND\u2029LINE") << "Annexe.gpj SECOND LINE";
    QTest::newRow("embeddings and pop")
        << QStringLiteral("\u202BMal\u202Alory\u202C\u202D\u202C") << "Mallory";
    QTest::newRow("isolates") << QStringLiteral("\u2066Eve\u2069 \u2067x\u2068\u2069") << "Eve x";
    QTest::newRow("marks") << QStringLiteral("\u200FBob\u200E\u061C") << "Bob";
    QTest::newRow("line feed") << "Eve\nMallory"
                               << "Eve Mallory";
    // A carriage return followed by a line feed collapses to one space, not two, while a carriage
    // return on its own still yields one space.
    QTest::newRow("carriage return and line feed") << "Eve\r\nMallory"
                                                   << "Eve Mallory";
    QTest::newRow("carriage return alone") << "Eve\rMallory"
                                           << "Eve Mallory";
    QTest::newRow("next line, vertical tab, form feed")
        << QStringLiteral("a\u0085b\u000Bc\u000Cd") << "a b c d";
    // The tab and the escape character each become a space, and the printable "[2J" after the
    // escape is kept.
    QTest::newRow("tab and escape") << "a\tb\x1b[2J"
                                    << "a b [2J";
    // The override is dropped and the separator becomes a space, so a name made only of controls
    // leaves a single space, not an empty string.
    QTest::newRow("only controls") << QStringLiteral("\u202E\u2028") << " ";
    // Right-to-left letters, a joiner and a no-break space survive, so cleaning removes only
    // controls and separators, not every non-Latin character.
    QTest::newRow("right-to-left letters kept")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 42") << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 42");
    QTest::newRow("joiners kept") << QStringLiteral("a\u200Db\u00A0c") << QStringLiteral("a\u200Db\u00A0c");
}

void TestRecords::shownName()
{
    QFETCH(QString, customName);
    QFETCH(QString, shown);

    Visitor visitor;
    visitor.id = QStringLiteral("123");
    visitor.customName = customName;
    QCOMPARE(visitor.shownName(), shown);
    // Every form, the custom name standing for all of them.
    QCOMPARE(visitor.shownName(true, false), shown);
    QCOMPARE(visitor.shownName(false, true), shown);
    QCOMPARE(visitor.customName, customName); // the record keeps what the service sent

    // An identifier is cleaned like a name.
    visitor.customName.clear();
    // The custom name is cleared so the id is shown; the raw row text becomes the id, and the hash
    // form must be "#" followed by the same cleaned text.
    visitor.id = customName;
    QCOMPARE(visitor.shownName(false, true), QStringLiteral("#") + shown);
}

// The identifier is the part of the address before the first "@", lowercased; an address without
// "@" is taken whole, and an empty address gives an empty identifier.
void TestRecords::vid_data()
{
    QTest::addColumn<QString>("jid");
    QTest::addColumn<QString>("expected");
    QTest::newRow("visitor address") << "123@visitor.chat.example/res"
                                     << "123";
    QTest::newRow("no at") << "123"
                           << "123";
    QTest::newRow("two ats") << "a@b@c"
                             << "a";
    QTest::newRow("empty") << ""
                           << "";
    // Nodes compare without regard to case: one identifier for every spelling.
    QTest::newRow("capitals") << "V1@VISITOR.LOCALHOST/Web"
                              << "v1";
    QTest::newRow("capitals, no at") << "V1"
                                     << "v1";
    // Lowercasing follows Unicode and not only ASCII, so Cyrillic capitals fold as well.
    QTest::newRow("cyrillic capitals")
        << QStringLiteral("\u0412\u0418\u0422@visitor.example") << QStringLiteral("\u0432\u0438\u0442");
}

void TestRecords::vid()
{
    QFETCH(QString, jid);
    QFETCH(QString, expected);
    Visitor visitor;
    visitor.jid = jid;
    // The second call reads the cached value and must agree with the first.
    QCOMPARE(visitor.vid(), expected);
    QCOMPARE(visitor.vid(), expected);
    // The identifier of a record is the same.
    QCOMPARE(Visitor::idOf(jid), expected);
}

// The identifier is cached on the first vid() call, and copyFrom does not refresh that cache even
// though it replaces jid.
void TestRecords::vidKeepsFirstValue()
{
    Visitor visitor;
    visitor.jid = QStringLiteral("123@visitor.example");
    QCOMPARE(visitor.vid(), QStringLiteral("123"));
    Visitor newer;
    newer.jid = QStringLiteral("456@visitor.example");
    visitor.copyFrom(&newer);
    QCOMPARE(visitor.jid, newer.jid);
    QCOMPARE(visitor.vid(), QStringLiteral("123"));

    // Without an address nothing is cached: a later address is still read.
    Visitor bare;
    // An empty address yields a null string and stores nothing, so the later jid is still parsed.
    QCOMPARE(bare.vid(), QString());
    bare.jid = QStringLiteral("789@visitor.example");
    QCOMPARE(bare.vid(), QStringLiteral("789"));
}

// Matching is exact and case-sensitive. The bare family names and the oldest release map to one
// icon, three later releases share another, and capitalised spellings or an unlisted release such
// as "windows 10" pass through unchanged; an empty string stays empty.
void TestRecords::osIcon_data()
{
    QTest::addColumn<QString>("os");
    QTest::addColumn<QString>("expected");
    QTest::newRow("windows") << "windows"
                             << "xp";
    QTest::newRow("windows xp") << "windows xp"
                                << "xp";
    QTest::newRow("windows 7") << "windows 7"
                               << "win7";
    QTest::newRow("windows 8") << "windows 8"
                               << "win7";
    QTest::newRow("windows 8.1") << "windows 8.1"
                                 << "win7";
    QTest::newRow("Windows 7 capitals") << "Windows 7"
                                        << "Windows 7";
    QTest::newRow("linux") << "linux"
                           << "linux";
    QTest::newRow("mac") << "mac"
                         << "mac";
    QTest::newRow("iOS") << "iOS"
                         << "mac";
    QTest::newRow("ios") << "ios"
                         << "mac";
    QTest::newRow("IOS") << "IOS"
                         << "IOS";
    QTest::newRow("android") << "android"
                             << "android";
    QTest::newRow("windows 10") << "windows 10"
                                << "windows 10";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecords::osIcon()
{
    QFETCH(QString, os);
    QFETCH(QString, expected);
    Visitor visitor;
    visitor.os = os;
    QCOMPARE(visitor.OsIcon(), expected);
}

// Keywords are found as substrings regardless of case, and the order of the checks decides ties:
// the explorer keyword beats opera and chrome beats safari. A name with no keyword comes back
// unchanged.
void TestRecords::browserIcon_data()
{
    QTest::addColumn<QString>("browser");
    QTest::addColumn<QString>("expected");
    QTest::newRow("explorer any case") << "Internet EXPLORER 11"
                                       << "ie";
    QTest::newRow("chrome before safari") << "Mozilla Safari Chrome"
                                          << "chrome";
    QTest::newRow("firefox") << "Firefox"
                             << "firefox";
    QTest::newRow("safari") << "Mobile Safari"
                            << "safari";
    QTest::newRow("android") << "Android Browser"
                             << "android";
    QTest::newRow("opera") << "Opera Mini"
                           << "opera";
    QTest::newRow("explorer before opera") << "opera explorer"
                                           << "ie";
    QTest::newRow("none of the words") << "Lynx 2.8"
                                       << "Lynx 2.8";
    QTest::newRow("empty") << ""
                           << "";
}

void TestRecords::browserIcon()
{
    QFETCH(QString, browser);
    QFETCH(QString, expected);
    Visitor visitor;
    visitor.browserName = browser;
    QCOMPARE(visitor.BrowserIcon(), expected);
}

// Only the exact lowercase "en" selects the English country and city; "EN" and an empty language
// both fall back to the localized fields.
void TestRecords::placeByLanguage_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("country");
    QTest::addColumn<QString>("city");
    QTest::newRow("en") << "en"
                        << "Russia"
                        << "Moscow";
    QTest::newRow("ru") << "ru" << QString::fromUtf8("Россия") << QString::fromUtf8("Москва");
    QTest::newRow("EN capitals") << "EN" << QString::fromUtf8("Россия") << QString::fromUtf8("Москва");
    QTest::newRow("empty") << "" << QString::fromUtf8("Россия") << QString::fromUtf8("Москва");
}

void TestRecords::placeByLanguage()
{
    QFETCH(QString, language);
    QFETCH(QString, country);
    QFETCH(QString, city);
    Visitor visitor;
    // Both the English and the localized fields are filled so the test can tell which of the two
    // each language picks.
    visitor.countryEn = QStringLiteral("Russia");
    visitor.country = QString::fromUtf8("Россия");
    visitor.cityEn = QStringLiteral("Moscow");
    visitor.city = QString::fromUtf8("Москва");
    QCOMPARE(visitor.Country(language), country);
    QCOMPARE(visitor.City(language), city);
}

void TestRecords::copyFromKeepsConsoleMembers()
{
    Visitor visitor;
    visitor.jid = QStringLiteral("1@visitor.example");
    visitor.customFields.insert(QStringLiteral("order"), QStringLiteral("17"));
    visitor.lastMessage = QStringLiteral("hello");
    visitor.lastMessageTime = QTime(10, 0);
    visitor.unreadCount = 3;
    visitor.isTyping = true;
    visitor.redirect(QStringLiteral("bob"));
    // Reading vid() here fills the cache before the copy, and the final check shows that copyFrom
    // leaves the cache alone.
    QCOMPARE(visitor.vid(), QStringLiteral("1"));

    Visitor newer;
    // Every record member of the source gets a value that differs from the target's, so any member
    // that is not copied shows up as a mismatch.
    newer.browserName = QStringLiteral("Firefox");
    newer.browserType = QStringLiteral("desktop");
    newer.browserVersion = QStringLiteral("120");
    newer.state = QStringLiteral("chat");
    newer.cityEn = QStringLiteral("Moscow");
    newer.city = QStringLiteral("Moskva");
    newer.companyId = QStringLiteral("c1");
    newer.countryEn = QStringLiteral("Russia");
    newer.country = QStringLiteral("Rossiya");
    newer.countryCode = QStringLiteral("ru");
    newer.currentOperator = QStringLiteral("alice");
    newer.currentPageTitle = QStringLiteral("Prices");
    newer.currentUrl = QStringLiteral("http://127.0.0.1/prices");
    newer.customName = QStringLiteral("Anna");
    newer.id = QStringLiteral("2");
    newer.inviteState = QStringLiteral("shown");
    newer.ip = QStringLiteral("127.0.0.1");
    newer.jid = QStringLiteral("2@visitor.example");
    newer.operatorDisplayName = QStringLiteral("Alice");
    newer.keywords = QStringLiteral("shoes");
    newer.name = QStringLiteral("Anna K.");
    newer.organization = QStringLiteral("Org");
    newer.os = QStringLiteral("linux");
    newer.referrer = QStringLiteral("http://127.0.0.1/");
    newer.timeOnSite = QTime(0, 5, 0);
    newer.trigger = QStringLiteral("t");
    newer.viewedPages = QStringLiteral("4");
    newer.visits = QStringLiteral("2");
    newer.customFields.insert(QStringLiteral("order"), QStringLiteral("99"));
    newer.customFields.insert(QStringLiteral("other"), QStringLiteral("x"));
    newer.lastMessage = QStringLiteral("other");
    newer.lastMessageTime = QTime(11, 0);
    newer.unreadCount = 9;
    newer.isTyping = false;

    QSignalSpy modified(&visitor, &Visitor::modified);
    QSignalSpy lastMessage(&visitor, &Visitor::lastMessageChanged);
    QSignalSpy typing(&visitor, &Visitor::isTypingChanged);
    visitor.copyFrom(&newer);
    // One modified signal covers the whole copy, whatever the number of changed members, and the
    // console-only members are untouched, so their own signals stay silent.
    QCOMPARE(modified.count(), 1);
    QCOMPARE(lastMessage.count(), 0);
    QCOMPARE(typing.count(), 0);

    // Every record member is taken over...
    for (const char* member : {"browserName",
                               "browserType",
                               "state",
                               "city",
                               "country",
                               "countryCode",
                               "currentOperator",
                               "currentPageTitle",
                               "currentUrl",
                               "customName",
                               "id",
                               "ip",
                               "jid",
                               "operatorDisplayName",
                               "keywords",
                               "name",
                               "organization",
                               "os",
                               "referrer",
                               "timeOnSite",
                               "viewedPages",
                               "visits"})
        QCOMPARE(visitor.property(member), newer.property(member));
    // These members are compared directly because they are not reached through the property loop
    // above.
    QCOMPARE(visitor.browserVersion, newer.browserVersion);
    QCOMPARE(visitor.cityEn, newer.cityEn);
    QCOMPARE(visitor.countryEn, newer.countryEn);
    QCOMPARE(visitor.companyId, newer.companyId);
    QCOMPARE(visitor.inviteState, newer.inviteState);
    QCOMPARE(visitor.trigger, newer.trigger);

    // ...and what only the console keeps stays.
    QCOMPARE(visitor.customFields.size(), 1);
    QCOMPARE(visitor.customFields.value(QStringLiteral("order")), QStringLiteral("17"));
    QCOMPARE(visitor.lastMessage, QStringLiteral("hello"));
    QCOMPARE(visitor.lastMessageTime, QTime(10, 0));
    QCOMPARE(visitor.unreadCount, 3);
    QCOMPARE(visitor.isTyping, true);
    // The redirect started before the copy survives it.
    QCOMPARE(visitor.isRedirecting, true);
    QCOMPARE(visitor.redirectingTo, QStringLiteral("bob"));
    QCOMPARE(visitor.vid(), QStringLiteral("1"));
}

// Two default-constructed visitors are equal, yet copyFrom still emits modified once, so listeners
// are told to refresh unconditionally.
void TestRecords::copyFromEmitsEvenWhenEqual()
{
    Visitor visitor;
    Visitor same;
    QSignalSpy modified(&visitor, &Visitor::modified);
    visitor.copyFrom(&same);
    QCOMPARE(modified.count(), 1);
}

// Rows are split into properties whose write emits modified and properties that are written
// silently (the id, browser, place and redirect fields). Every row also requires that setProperty
// succeeds, so each listed property is writable.
void TestRecords::visitorWriteNotifiesOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<bool>("notifies");

    const QVariant text(QStringLiteral("x"));
    for (const char* name : {"state", "currentOperator", "currentPageTitle", "currentUrl", "customName", "ip",
                             "jid", "operatorDisplayName", "keywords", "name", "organization", "os",
                             "referrer", "viewedPages", "visits"})
        QTest::newRow(name) << QByteArray(name) << text << true;
    QTest::newRow("timeOnSite") << QByteArray("timeOnSite") << QVariant(QTime(0, 1, 2)) << true;
    QTest::newRow("unreadCount") << QByteArray("unreadCount") << QVariant(4) << true;
    for (const char* name :
         {"id", "browserName", "browserType", "city", "country", "countryCode", "redirectingTo"})
        QTest::newRow(name) << QByteArray(name) << text << false;
    QTest::newRow("isRedirecting") << QByteArray("isRedirecting") << QVariant(true) << false;
}

void TestRecords::visitorWriteNotifiesOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QFETCH(bool, notifies);

    Visitor visitor;
    QSignalSpy modified(&visitor, &Visitor::modified);
    QVERIFY(visitor.setProperty(property, value));
    QCOMPARE(visitor.property(property), value);
    // The first write changes the default value, so a notifying property emits exactly once.
    QCOMPARE(modified.count(), notifies ? 1 : 0);
    // The same value again changes nothing.
    QVERIFY(visitor.setProperty(property, value));
    QCOMPARE(modified.count(), notifies ? 1 : 0);
}

// lastMessage has its own signal, which carries the new text and does not emit modified; isTyping
// likewise emits only when its value actually changes.
void TestRecords::lastMessageCarriesValue()
{
    Visitor visitor;
    QSignalSpy changed(&visitor, &Visitor::lastMessageChanged);
    QSignalSpy modified(&visitor, &Visitor::modified);
    visitor.setProperty("lastMessage", QStringLiteral("hi"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toString(), QStringLiteral("hi"));
    visitor.setProperty("lastMessage", QStringLiteral("hi"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(modified.count(), 0);

    QSignalSpy typing(&visitor, &Visitor::isTypingChanged);
    visitor.setProperty("isTyping", true);
    visitor.setProperty("isTyping", true);
    QCOMPARE(typing.count(), 1);
    QCOMPARE(visitor.isTyping, true);
}

// The time is writable but emits nothing on its own. Because it declares lastMessageChanged as its
// notify signal, bindings to it are re-read whenever the message signal fires.
void TestRecords::lastMessageTimeWritesSilently()
{
    Visitor visitor;
    QSignalSpy changed(&visitor, &Visitor::lastMessageChanged);
    QSignalSpy modified(&visitor, &Visitor::modified);
    QVERIFY(visitor.setProperty("lastMessageTime", QTime(12, 30)));
    QCOMPARE(visitor.lastMessageTime, QTime(12, 30));
    QCOMPARE(changed.count(), 0);
    QCOMPARE(modified.count(), 0);
    // The property declares the last message's signal.
    const QMetaProperty meta =
        visitor.metaObject()->property(visitor.metaObject()->indexOfProperty("lastMessageTime"));
    QCOMPARE(QByteArray(meta.notifySignal().name()), QByteArray("lastMessageChanged"));
}

void TestRecords::displayNameFollowsCustomName()
{
    Visitor visitor;
    visitor.id = QStringLiteral("5");
    QSignalSpy modified(&visitor, &Visitor::modified);
    // displayName has no setter, so setProperty returns false and the value is still derived from
    // id "5" as "#5".
    QVERIFY(!visitor.setProperty("displayName", QStringLiteral("nope")));
    QCOMPARE(visitor.property("displayName").toString(), QStringLiteral("#5"));
    // Setting a custom name emits modified, and the derived displayName follows it at once.
    visitor.setProperty("customName", QStringLiteral("Anna"));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(visitor.property("displayName").toString(), QStringLiteral("Anna"));
}

// redirect records the target; confirmRedirect(false) clears the flag and moves currentOperator to
// that target. None of these steps emits modified, even though currentOperator changes.
void TestRecords::redirectBookkeeping()
{
    Visitor visitor;
    visitor.currentOperator = QStringLiteral("me");
    QSignalSpy modified(&visitor, &Visitor::modified);
    visitor.redirect(QStringLiteral("bob"));
    QCOMPARE(visitor.isRedirecting, true);
    QCOMPARE(visitor.redirectingTo, QStringLiteral("bob"));
    visitor.confirmRedirect(false);
    QCOMPARE(visitor.isRedirecting, false);
    QCOMPARE(visitor.currentOperator, QStringLiteral("bob"));
    QCOMPARE(modified.count(), 0);
}

// Redirect is value 0 and the default type, with Notify 1, Ok 2 and Fail 3. The enum must be
// registered with the meta-object for QMetaEnum::fromType and for the enum-valued setProperty to
// work.
void TestRecords::redirectStartsAsRedirect()
{
    RedirectNotification redirect;
    QCOMPARE(redirect.type, RedirectNotification::Redirect);
    QCOMPARE(int(redirect.type), 0);
    const QVariant type = redirect.property("type");
    const QMetaEnum types = QMetaEnum::fromType<RedirectNotification::Types>();
    QCOMPARE(QByteArray(types.valueToKey(type.toInt())), QByteArray("Redirect"));
    QCOMPARE(types.keyToValue("Notify"), 1);
    QCOMPARE(types.keyToValue("Ok"), 2);
    QCOMPARE(types.keyToValue("Fail"), 3);
    QVERIFY(redirect.setProperty("type", QVariant::fromValue(RedirectNotification::Fail)));
    QCOMPARE(redirect.type, RedirectNotification::Fail);
}

void TestRecords::invitationFlagsNotifyOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::newRow("pending") << QByteArray("pending");
    QTest::newRow("accepted") << QByteArray("accepted");
}

// Each flag starts false and emits only its own signal, and only when its value changes: writing
// false over false or true over true emits nothing.
void TestRecords::invitationFlagsNotifyOnChange()
{
    QFETCH(QByteArray, property);
    InvitationNotification invitation;
    QCOMPARE(invitation.pending, false);
    QCOMPARE(invitation.accepted, false);
    QCOMPARE(invitation.text, QString());
    QSignalSpy pending(&invitation, &InvitationNotification::pendingChanged);
    QSignalSpy accepted(&invitation, &InvitationNotification::acceptedChanged);
    // References pick the spy for the row's flag and the spy for the other flag, so one body
    // serves both rows.
    QSignalSpy& mine = property == "pending" ? pending : accepted;
    QSignalSpy& other = property == "pending" ? accepted : pending;

    invitation.setProperty(property, false);
    QCOMPARE(mine.count(), 0);
    invitation.setProperty(property, true);
    QCOMPARE(mine.count(), 1);
    invitation.setProperty(property, true);
    QCOMPARE(mine.count(), 1);
    QCOMPARE(invitation.property(property).toBool(), true);
    QCOMPARE(other.count(), 0);
}

// FileNotification and TypingNotification are separate kinds and not subclasses of
// TextNotification; both qobject_cast and dynamic_cast must agree on this.
void TestRecords::kindsAreDistinct()
{
    FileNotification file;
    BaseNotification* base = &file;
    QVERIFY(!qobject_cast<TextNotification*>(base));
    QVERIFY(!dynamic_cast<TextNotification*>(base));
    QVERIFY(qobject_cast<FileNotification*>(base));
    TypingNotification typing;
    base = &typing;
    QVERIFY(!qobject_cast<TextNotification*>(base));

    // Operator-to-operator records point at no visitor.
    TextNotification text;
    // Setting the flag leaves vid, incoming and time at their defaults: an empty string, false and
    // a null time.
    text.operatorToOperator = true;
    QCOMPARE(text.vid, QString());
    QCOMPARE(text.incoming, false);
    QVERIFY(text.time.isNull());
}

// The declaration lets a raw BaseNotification pointer be stored in a QTest column and in a
// QVariant.
Q_DECLARE_METATYPE(BaseNotification*)

void TestRecords::copyHasEveryMember_data()
{
    // A receiver keeps copies of the service's records: every kind, with every member.
    QTest::addColumn<BaseNotification*>("record");
    // Fills every BaseNotification member with a non-default value and returns the same pointer,
    // so it can be streamed straight into a row.
    const auto base = [](BaseNotification* n) {
        n->from = QStringLiteral("v1@visitor.chat.test/web");
        n->to = QStringLiteral("anna@chat.test/Vantorell");
        n->id = QStringLiteral("m1");
        n->time = QDateTime(QDate(2026, 3, 1), QTime(14, 5, 9));
        n->operatorName = QStringLiteral("Vera");
        n->vid = QStringLiteral("v1");
        n->operatorLogin = QStringLiteral("anna");
        n->incoming = true;
        n->operatorToOperator = true;
        n->fromOperator = QStringLiteral("bob");
        n->toOperator = QStringLiteral("carl");
        return n;
    };
    // Each kind also gets non-default values in its own members; cobrowse and mouse data and the
    // desktop command members are checked by hand later because they are not properties.
    auto* text = new TextNotification;
    text->text = QStringLiteral("hello");
    auto* typing = new TypingNotification;
    typing->text = QStringLiteral("hel");
    auto* mouse = new MouseNotification;
    mouse->data = QStringLiteral("10,20");
    auto* cobrowse = new CobrowseNotification;
    cobrowse->data = QStringLiteral("<<<dom>>>");
    auto* redirect = new RedirectNotification;
    redirect->login = QStringLiteral("bob");
    redirect->message = QStringLiteral("take v1");
    redirect->type = RedirectNotification::Fail;
    auto* seize = new SeizeNotification;
    seize->login = QStringLiteral("bob");
    auto* invitation = new InvitationNotification;
    invitation->text = QStringLiteral("Need help?");
    invitation->pending = true;
    invitation->accepted = true;
    auto* replace = new ReplaceNotification;
    replace->baseId = QStringLiteral("m0");
    replace->text = QStringLiteral("fixed");
    auto* confirm = new ConfirmNotification;
    confirm->baseId = QStringLiteral("m0");
    auto* file = new FileNotification;
    file->url = QStringLiteral("http://data/x/a.pdf");
    file->fileName = QStringLiteral("a.pdf");
    file->fileSize = QStringLiteral(" (2 KB)");
    auto* command = new DesktopCommand;
    command->type = QStringLiteral("GetInvitationHistory");
    command->document = QJsonDocument(QJsonArray{1, 2});
    command->rawValue = QStringLiteral("raw");
    // Rows are named after each class, and each heap record passes to copyHasEveryMember, which
    // takes ownership of it.
    for (BaseNotification* n : std::initializer_list<BaseNotification*>{
             text, typing, mouse, cobrowse, redirect, seize, invitation, replace, confirm, file, command})
        QTest::newRow(n->metaObject()->className()) << base(n);
}

void TestRecords::copyHasEveryMember()
{
    QFETCH(BaseNotification*, record);
    // The unique_ptr takes ownership of the row's record so it is freed when the slot ends.
    std::unique_ptr<BaseNotification> original(record);
    QObject owner;
    // Giving the original a parent lets the test prove that the copy does not inherit it.
    original->setParent(&owner);
    std::unique_ptr<BaseNotification> copy(copyNotification(original.get()));
    // The parent is removed again because owner is destroyed before the unique_ptr; while still a
    // child, the original would be deleted twice.
    original->setParent(nullptr);
    QVERIFY(copy && copy.get() != original.get());
    QCOMPARE(copy->metaObject(), original->metaObject());
    QCOMPARE(copy->parent(), nullptr);
    // The copy must live in the current thread, checked together with the null parent above.
    QCOMPARE(copy->thread(), QThread::currentThread());
    const QMetaObject* meta = original->metaObject();
    // The loop starts after QObject's own properties, so only the properties the record classes
    // declare are compared; the property name is the failure message.
    for (int i = QObject::staticMetaObject.propertyCount(); i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        QVERIFY2(property.read(copy.get()) == property.read(original.get()), property.name());
    }
    // The members that are not properties.
    if (auto* mouse = qobject_cast<MouseNotification*>(original.get()))
        QCOMPARE(qobject_cast<MouseNotification*>(copy.get())->data, mouse->data);
    if (auto* cobrowse = qobject_cast<CobrowseNotification*>(original.get()))
        QCOMPARE(qobject_cast<CobrowseNotification*>(copy.get())->data, cobrowse->data);
    if (auto* command = qobject_cast<DesktopCommand*>(original.get())) {
        auto* copied = qobject_cast<DesktopCommand*>(copy.get());
        QCOMPARE(copied->type, command->type);
        QCOMPARE(copied->document, command->document);
        QCOMPARE(copied->rawValue, command->rawValue);
    }
    // The typed form gives the same kind back.
    std::unique_ptr<TextNotification> typed(
        copyNotification(qobject_cast<TextNotification*>(original.get())));
    QCOMPARE(bool(typed), bool(qobject_cast<TextNotification*>(original.get())));
}

// These constructors take a parent argument but do not keep it: each record ends up with no
// parent, and owner collects no children.
void TestRecords::recordsHaveNoParent()
{
    QObject owner;
    TextNotification text(&owner);
    TypingNotification typing(&owner);
    MouseNotification mouse(&owner);
    CobrowseNotification cobrowse(&owner);
    RedirectNotification redirect(&owner);
    FileNotification file(&owner);
    for (QObject* record :
         std::initializer_list<QObject*>{&text, &typing, &mouse, &cobrowse, &redirect, &file})
        QCOMPARE(record->parent(), nullptr);
    QVERIFY(owner.children().isEmpty());
}

// Operator declares exactly six properties of its own, in this order; departments is a member but
// not a property, and isOnDesktop starts false.
void TestRecords::operatorProperties()
{
    Operator op;
    QCOMPARE(op.isOnDesktop, false);
    QVERIFY(op.departments.isEmpty());
    const QStringList names{"login", "name", "state", "avatar", "description", "isOnDesktop"};
    const QMetaObject* meta = op.metaObject();
    // propertyOffset skips the properties inherited from QObject, so only Operator's own
    // properties are counted.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), names.size());
    for (int i = 0; i < names.size(); ++i)
        QCOMPARE(QString::fromLatin1(meta->property(meta->propertyOffset() + i).name()), names.at(i));
    op.setProperty("login", QStringLiteral("alice"));
    op.setProperty("isOnDesktop", true);
    QCOMPARE(op.login, QStringLiteral("alice"));
    QCOMPARE(op.isOnDesktop, true);
}

// Texts of up to 69 UTF-16 units are kept. Longer ones become the first 40 units, "...", then the
// last 26, which gives 69 units; line feeds are removed after the cut.
void TestRecords::shortText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    const QString digits = QStringLiteral("0123456789");
    QString seventy;
    for (int i = 0; i < 7; ++i)
        seventy += digits;
    QTest::newRow("69 kept") << seventy.left(69) << seventy.left(69);
    QTest::newRow("70 shortened") << seventy << seventy.left(40) + "..." + seventy.right(26);

    // Here 70 + 30 gives 100 units with line feeds at indexes 5 and 20, both inside the kept head,
    // so the result is 40 + 3 + 26 - 2 = 67 units.
    QString hundred = seventy + seventy.left(30);
    hundred[5] = QLatin1Char('\n');
    hundred[20] = QLatin1Char('\n');
    QString expected = hundred.left(40) + "..." + hundred.right(26);
    expected.remove(QLatin1Char('\n'));
    QTest::newRow("100 with two line feeds") << hundred << expected;

    // Line feeds are removed even when the text is short enough to keep whole.
    QTest::newRow("10 with a line feed") << "abcd\nefghi"
                                         << "abcdefghi";
    // Only the line feed is removed, so the carriage return of a CRLF pair stays in the text.
    QTest::newRow("carriage return stays") << "ab\r\ncd"
                                           << "ab\rcd";
    QTest::newRow("empty") << ""
                           << "";
    // Characters are UTF-16 code units, not bytes.
    QTest::newRow("cyrillic 69") << QString(69, QChar(0x0416)) << QString(69, QChar(0x0416));

    // A character outside the basic plane is two code units; a cut never splits one.
    const QString smile = QStringLiteral("\U0001F600");
    const QString filler = seventy + seventy;
    // Here 39 + 2 + 40 gives 81 units. A 40-unit head would end on the emoji's high surrogate, so
    // the head shrinks to 39 units.
    const QString atHead = filler.left(39) + smile + filler.left(40);
    QTest::newRow("emoji across the first cut") << atHead << atHead.left(39) + "..." + atHead.right(26);
    // Here 44 + 2 + 25 gives 71 units. The last 26 units would start at index 45, the low
    // surrogate, so the tail shrinks to 25 units.
    const QString atTail = filler.left(44) + smile + filler.left(25);
    QTest::newRow("emoji across the last cut") << atTail << atTail.left(40) + "..." + atTail.right(25);
    // Here 38 + 2 + 40 + 2 + 24 gives 106 units. The first emoji ends exactly at unit 40 and the
    // second starts at index 80, where the 26-unit tail begins, so neither cut moves.
    const QString inside = filler.left(38) + smile + filler.left(40) + smile + filler.left(24);
    QTest::newRow("emoji next to both cuts") << inside << inside.left(40) + "..." + inside.right(26);
    // This text is 82 units. A 40-unit head would split the 20th emoji, so the head keeps "x" and
    // 19 emoji (39 units); a 26-unit tail would split one too, so the tail keeps 12 emoji and "y"
    // (25 units).
    QTest::newRow("emoji on both cuts") << "x" + smile.repeated(40) + "y"
                                        << "x" + smile.repeated(19) + "..." + smile.repeated(12) + "y";
}

void TestRecords::shortText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString shortened = QuickResponse::shortTextOf(text);
    QCOMPARE(shortened, expected);
    // Scans the result for a high surrogate without a following low one, or a low surrogate
    // without a preceding high one; the failing index is the message.
    for (int i = 0; i < shortened.size(); ++i) {
        const QChar c = shortened.at(i);
        const bool paired = c.isHighSurrogate()
                                ? i + 1 < shortened.size() && shortened.at(i + 1).isLowSurrogate()
                            : c.isLowSurrogate() ? i > 0 && shortened.at(i - 1).isHighSurrogate()
                                                 : true;
        QVERIFY2(paired, qPrintable(QString::number(i)));
    }
    // Pins the arithmetic: a 70-unit input gives 69 units, and the 100-unit input with two line
    // feeds gives 67.
    if (text.size() == 70 || text.size() == 100)
        QCOMPARE(expected.size(), text.size() == 70 ? 69 : 67);
    QuickResponse response;
    response.text = text;
    // The member updater must give the same result as the static shortTextOf.
    response.updateShortText();
    QCOMPARE(response.shortText, expected);
}

// The text, id and tags properties must each be writable and emit modified once per real change.
void TestRecords::quickResponseNotifiesOnChange_data()
{
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("text") << QByteArray("text") << QVariant(QStringLiteral("Hello"));
    QTest::newRow("id") << QByteArray("id")
                        << QVariant(QStringLiteral("6f1c2a9e-0d5b-4c1e-9f67-2a4b8c3d1e0f"));
    QTest::newRow("tags") << QByteArray("tags") << QVariant(QStringList{"a", "b"});
}

void TestRecords::quickResponseNotifiesOnChange()
{
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);
    QuickResponse response;
    QSignalSpy modified(&response, &QuickResponse::modified);
    QVERIFY(response.setProperty(property, value));
    QCOMPARE(modified.count(), 1);
    QCOMPARE(response.property(property), value);
    response.setProperty(property, value);
    QCOMPARE(modified.count(), 1);
    if (property == "tags") {
        // Lists compare element by element: another order is a change.
        response.setProperty(property, QStringList{"b", "a"});
        QCOMPARE(modified.count(), 2);
    }
}

// QTEST_GUILESS_MAIN runs the slots under a QCoreApplication, so no GUI application object is
// created.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
