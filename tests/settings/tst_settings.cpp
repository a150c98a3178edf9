// The stored settings: every key under its exact name in the console's own store, with its
// default while it is not stored.

#include "Base/Settings.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

#include <functional>

namespace {
// One key of the table, seen through QVariant so that the rows of every type share a table.
struct AnyKey
{
    // Each member wraps one method of a typed key, with values passed as QVariant so that keys of
    // every T fit a single table column.
    std::function<QVariant()> defaultValue;
    std::function<QVariant()> value;
    std::function<void(const QVariant&)> setValue;
    std::function<bool()> isSet;
    std::function<void()> remove;
};

// The lambdas capture the key by reference, so the key passed in must outlive every use of the
// returned AnyKey.
template <typename T> AnyKey any(const Settings::Key<T>& key)
{
    // For example, a row holding QVariant(25) reaches an int key's setValue as 25 through
    // value<T>().
    return {[&key] { return QVariant::fromValue(key.defaultValue()); },
            [&key] { return QVariant::fromValue(key.value()); },
            [&key](const QVariant& v) { key.setValue(v.value<T>()); }, [&key] { return key.isSet(); },
            [&key] { key.remove(); }};
}

// The store as the platform keeps it, named as start-up names the application.
QSettings consoleStore()
{
    // The names are given explicitly so that the store does not depend on whether QCoreApplication
    // has been named yet.
    return QSettings(QStringLiteral("Vantorell"), QStringLiteral("Vantorell Desktop Application"));
}
} // namespace

// This registration is needed because addColumn and QFETCH carry each cell inside a QVariant.
Q_DECLARE_METATYPE(AnyKey)

class TestSettings : public QObject
{
    Q_OBJECT

    static void table();

private slots:
    // init runs before each test function and each data row, so every row starts from an empty
    // store.
    void init() { consoleStore().clear(); }

    void defaultWhileNotStored_data() { table(); }
    void defaultWhileNotStored();
    void storedUnderItsName_data() { table(); }
    void storedUnderItsName();

    // Slots run in declaration order, so this test runs last; it names the application for the
    // rest of the process, which changes what a default QSettings opens.
    void storeIsTheOneStartUpNames();
};

void TestSettings::table()
{
    QTest::addColumn<AnyKey>("setting");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("fallback");
    // sample is always a value other than the default, so a write of it can be told apart from the
    // fallback.
    QTest::addColumn<QVariant>("sample");

    // The default folder is platform-dependent, so it is computed at run time rather than fixed in
    // the table.
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QTest::newRow("user") << any(Settings::user) << "user" << QVariant(QString()) << QVariant("anna");
    QTest::newRow("autologin") << any(Settings::autologin) << "autologin" << QVariant(false)
                               << QVariant(true);
    QTest::newRow("useTestServer") << any(Settings::useTestServer) << "useTestServer" << QVariant(false)
                                   << QVariant(true);
    QTest::newRow("customServer") << any(Settings::customServer) << "customServer" << QVariant(QString())
                                  << QVariant("chat.example:5222");
    QTest::newRow("language") << any(Settings::language) << "language" << QVariant("ru") << QVariant("en");
    QTest::newRow("enableSounds") << any(Settings::enableSounds) << "enableSounds" << QVariant(true)
                                  << QVariant(false);
    QTest::newRow("minimizeButClose")
        << any(Settings::minimizeButClose) << "minimizeButClose" << QVariant(false) << QVariant(true);
    QTest::newRow("alwaysShowNotifications")
        << any(Settings::alwaysShowNotifications) << "alwaysShowNotifications" << QVariant(false)
        << QVariant(true);
    // The stored name differs from the member name here, which is exactly what the row checks.
    QTest::newRow("autoofline") << any(Settings::autoOffline) << "autoofline" << QVariant(false)
                                << QVariant(true);
    QTest::newRow("autoofline_time") << any(Settings::autoOfflineMinutes) << "autoofline_time" << QVariant(10)
                                     << QVariant(25);
    QTest::newRow("autoofline_status")
        << any(Settings::autoOfflineState) << "autoofline_status" << QVariant(1) << QVariant(2);
    QTest::newRow("downloadsFolder") << any(Settings::downloadsFolder) << "downloadsFolder"
                                     << QVariant(downloads) << QVariant("/tmp/elsewhere");
    QTest::newRow("customFields") << any(Settings::customFields) << "customFields" << QVariant(QString())
                                  << QVariant("Order;Cart");
    // The length is given explicitly because the literal starts with a null byte, which would
    // otherwise end the array at zero bytes.
    QTest::newRow("filesCache") << any(Settings::filesCache) << "filesCache" << QVariant(QByteArray())
                                << QVariant(QByteArray("\x00\x01qbjs", 6));
    // Here too the key is stored under a name unlike the member's, and the row uses that name as
    // it stands.
    QTest::newRow("udpateVisitorListInterval")
        << any(Settings::visitorListInterval) << "udpateVisitorListInterval" << QVariant(30) << QVariant(5);
    QTest::newRow("bugReportServer") << any(Settings::bugReportServer) << "bugReportServer"
                                     << QVariant(QString()) << QVariant("smtp.example");
    QTest::newRow("bugReportUser") << any(Settings::bugReportUser) << "bugReportUser" << QVariant(QString())
                                   << QVariant("reports@example");
    QTest::newRow("bugReportRecipient") << any(Settings::bugReportRecipient) << "bugReportRecipient"
                                        << QVariant(QString()) << QVariant("support@example");
}

void TestSettings::defaultWhileNotStored()
{
    QFETCH(AnyKey, setting);
    QFETCH(QString, name);
    QFETCH(QVariant, fallback);

    QCOMPARE(setting.defaultValue(), fallback);
    QVERIFY(!setting.isSet());
    // Absence is checked in the raw store as well, not only through isSet(), which the key itself
    // reports.
    QVERIFY(!consoleStore().contains(name));
    // With nothing stored, value() falls back to the same default.
    QCOMPARE(setting.value(), fallback);
}

void TestSettings::storedUnderItsName()
{
    QFETCH(AnyKey, setting);
    QFETCH(QString, name);
    QFETCH(QVariant, fallback);
    QFETCH(QVariant, sample);

    // What another part of the program (or an older console) stored is read back typed.
    consoleStore().setValue(name, sample);
    QVERIFY(setting.isSet());
    QCOMPARE(setting.value(), sample);

    // A write is in the store at once, under the same name.
    setting.setValue(fallback);
    // Writing the default still leaves that value under the name, and the store is reopened fresh
    // for each comparison.
    QCOMPARE(consoleStore().value(name), fallback);
    setting.setValue(sample);
    QCOMPARE(consoleStore().value(name), sample);

    setting.remove();
    // remove() deletes the entry outright, after which reads return the default again.
    QVERIFY(!consoleStore().contains(name));
    QCOMPARE(setting.value(), fallback);
}

void TestSettings::storeIsTheOneStartUpNames()
{
    QCOMPARE(Settings::organizationName(), QStringLiteral("Vantorell"));
    QCOMPARE(Settings::applicationName(), QStringLiteral("Vantorell Desktop Application"));

    // Before the application is named (a tool, a test) the keys already land in that store...
    Settings::language.setValue(QStringLiteral("en"));
    QCOMPARE(consoleStore().value(QStringLiteral("language")).toString(), QStringLiteral("en"));

    // ...which is the default store once start-up has named the application.
    QCoreApplication::setOrganizationName(Settings::organizationName());
    QCoreApplication::setApplicationName(Settings::applicationName());
    // A default-constructed QSettings now opens the same store, so values pass both ways between
    // it and the keys.
    QCOMPARE(QSettings().value(QStringLiteral("language")).toString(), QStringLiteral("en"));
    QSettings().setValue(QStringLiteral("enableSounds"), false);
    QCOMPARE(Settings::enableSounds.value(), false);
}

// A QCoreApplication without widgets is enough, since only settings are exercised.
QTEST_GUILESS_MAIN(TestSettings)
#include "tst_settings.moc"
