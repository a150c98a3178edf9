/*
 * Every read and write opens a fresh settings object under the console's two names. Each write or
 * removal syncs at once and counts itself in a process-wide counter. Each key pairs its stored
 * name with a function that makes its default, so the default is made at every read of an unset
 * key and is never itself stored. The stored names, not the C++ names, decide which stored values
 * are found.
 */
#include "Base/Settings.h"

#include <QSettings>
#include <QStandardPaths>

#include <atomic>

namespace Settings {

QString organizationName()
{
    return QStringLiteral("Vantorell");
}

QString applicationName()
{
    return QStringLiteral("Vantorell Desktop Application");
}

namespace {
// Named explicitly rather than default-constructed, so that a program or test that never
// set the application's names still reads the console's own store.
QSettings open()
{
    return QSettings(organizationName(), applicationName());
}

// Defaults for the keys below, as plain functions because Key takes a function pointer; the
// capture-less lambdas further down convert to the same type.
QString none()
{
    return QString();
}
bool no()
{
    return false;
}
bool yes()
{
    return true;
}
} // namespace

namespace Store {
namespace {
// Atomic, since the store is written from several threads.
std::atomic<quint64> writeCount{0};
}

quint64 writes()
{
    return writeCount.load();
}

QVariant value(const char* key, const QVariant& fallback)
{
    return open().value(QLatin1String(key), fallback);
}

void setValue(const char* key, const QVariant& value)
{
    QSettings store = open();
    store.setValue(QLatin1String(key), value);
    // Written through at once, so the value reaches the platform's store without waiting.
    store.sync();
    // Counted only after the sync, so a reader that sees the count change and reads again gets the
    // value just written.
    ++writeCount;
}

bool contains(const char* key)
{
    return open().contains(QLatin1String(key));
}

void remove(const char* key)
{
    QSettings store = open();
    store.remove(QLatin1String(key));
    store.sync();
    ++writeCount;
}
} // namespace Store

const Key<QString> user{"user", none};
const Key<bool> autologin{"autologin", no};
const Key<bool> useTestServer{"useTestServer", no};
const Key<QString> customServer{"customServer", none};

const Key<QString> language{"language", [] { return QStringLiteral("ru"); }};
const Key<bool> enableSounds{"enableSounds", yes};
const Key<bool> minimizeButClose{"minimizeButClose", no};
const Key<bool> alwaysShowNotifications{"alwaysShowNotifications", no};

// The stored names keep their spelling; renaming them would leave values already stored unread,
// and the defaults would apply again.
const Key<bool> autoOffline{"autoofline", no};
const Key<int> autoOfflineMinutes{"autoofline_time", [] { return 10; }};
const Key<int> autoOfflineState{"autoofline_status", [] { return 1; }}; // away

// Asked of the platform at each read while the key is unset, not fixed at start-up.
const Key<QString> downloadsFolder{
    "downloadsFolder", [] { return QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); }};
const Key<QString> customFields{"customFields", none};
// An empty array by default, which the file cache reads as no cache.
const Key<QByteArray> filesCache{"filesCache", [] { return QByteArray(); }};
const Key<int> visitorListInterval{"udpateVisitorListInterval", [] { return 30; }};

const Key<QString> bugReportServer{"bugReportServer", none};
const Key<QString> bugReportUser{"bugReportUser", none};
const Key<QString> bugReportRecipient{"bugReportRecipient", none};

} // namespace Settings
