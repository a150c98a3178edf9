#include "Desktop/Visitors/VisitorRoles.h"

#include <QFile>
#include <QHash>
#include <QRegExp>
#include <QUrl>

namespace VisitorRoles {

QString linkPattern()
{
    return QStringLiteral("<a\\s+href=[']([^']+)[']\\s*>([^<]*)</a>");
}

bool isWebAddress(const QString& address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

FieldValue fieldValue(const QString& value, QRegExp& pattern)
{
    // Every anchor starts so; most values hold none and need no search.
    if (!value.contains(QLatin1String("<a")) || pattern.indexIn(value) < 0)
        return {value, QString()};
    const QString address = pattern.cap(1);
    return {pattern.cap(2), isWebAddress(address) ? address : QString()};
}

QIcon icon(const QString& path)
{
    // Keys come from visitor records: paths with no image are remembered too, but only up
    // to a bound, so that records naming ever new keys cannot grow the cache.
    static QHash<QString, QIcon> cache;
    static int missing = 0;
    const auto it = cache.constFind(path);
    if (it != cache.constEnd())
        return it.value();
    if (!QFile::exists(path)) {
        if (missing < 256) {
            ++missing;
            cache.insert(path, QIcon());
        }
        return QIcon();
    }
    return *cache.insert(path, QIcon(path));
}

} // namespace VisitorRoles
