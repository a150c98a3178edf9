#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// The console's stored settings, each key once with its type and its default. They live in
// the platform's settings store under the organisation and application names below, which
// start-up also gives the application; every layer and every thread reads and writes them
// here (the store is safe to open from any thread).
//
//     if (Settings::enableSounds.value()) ...
//     Settings::language.setValue(QStringLiteral("en"));
namespace Settings {

QString organizationName();
QString applicationName();

namespace Store {
QVariant value(const char* key, const QVariant& fallback);
void setValue(const char* key, const QVariant& value);
bool contains(const char* key);
void remove(const char* key);
// Counts the writes and removals made here: a reader that keeps a value it reads often (at
// every message) reads it again only when this has changed.
quint64 writes();
} // namespace Store

template <typename T> class Key
{
public:
    constexpr Key(const char* name, T (*fallback)()) : name(name), fallback(fallback) {}

    T defaultValue() const { return fallback(); }
    // The stored value, or the default while the key is not stored.
    T value() const { return Store::value(name, QVariant::fromValue(fallback())).template value<T>(); }
    // Stores value and writes the store through at once.
    void setValue(const T& value) const { Store::setValue(name, QVariant::fromValue(value)); }
    bool isSet() const { return Store::contains(name); }
    // Forgets the stored value: the default applies again.
    void remove() const { Store::remove(name); }

private:
    const char* name;
    T (*fallback)();
};

// Sign-in (the network service keeps "user"; the login dialog the rest).
extern const Key<QString> user;
extern const Key<bool> autologin;
extern const Key<bool> useTestServer;
// Host, optionally ":" and a port.
extern const Key<QString> customServer;

// Interface: "en" or "ru".
extern const Key<QString> language;
extern const Key<bool> enableSounds;
extern const Key<bool> minimizeButClose;
extern const Key<bool> alwaysShowNotifications;

// The idle switch: on or off, after how many minutes, to which `Network::OnlineState`.
extern const Key<bool> autoOffline;       // "autoofline"
extern const Key<int> autoOfflineMinutes; // "autoofline_time"
extern const Key<int> autoOfflineState;   // "autoofline_status"

// Where "Save file as" proposes to save; the platform's download folder by default.
extern const Key<QString> downloadsFolder;
// The shown custom fields' names, joined by ";".
extern const Key<QString> customFields;
// The file-transfer cache in the toolkit's binary JSON form; empty: no cache.
extern const Key<QByteArray> filesCache;
// Seconds between two visitor-list requests.
extern const Key<int> visitorListInterval; // "udpateVisitorListInterval"

// The bug-report mail account (its password lives in the secret service).
extern const Key<QString> bugReportServer;
extern const Key<QString> bugReportUser;
extern const Key<QString> bugReportRecipient;

} // namespace Settings
