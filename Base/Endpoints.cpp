/*
 * Gives the service's addresses, each from an environment variable or else a default fixed by the
 * build. Also tells whether a host is the local machine and whether a link points at one of the
 * two file servers. That test drops trailing slashes from the server and matches the address's
 * prefix only up to a path, query or fragment boundary. When that fails, it tries again with the
 * other of http and https.
 */
#include "Base/Endpoints.h"

#include <QHostAddress>
#include <QUrl>
#include <QtGlobal>

namespace {
// An empty variable counts as unset, so the default is used.
QString value(const char* variable, const char* fallback)
{
    const QString v = qEnvironmentVariable(variable);
    return v.isEmpty() ? QString::fromUtf8(fallback) : v;
}

bool startsWithServer(const QString& address, const QString& server)
{
    if (server.isEmpty() || !address.startsWith(server))
        return false;
    if (address.size() == server.size())
        return true;
    const QChar next = address.at(server.size());
    return next == QLatin1Char('/') || next == QLatin1Char('?') || next == QLatin1Char('#');
}

bool onServer(const QString& address, QString server)
{
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    if (startsWithServer(address, server))
        return true;
    // The service's links name its file servers with http, and the files are fetched over
    // https all the same: either scheme names the same server.
    const QString http = QStringLiteral("http://");
    const QString https = QStringLiteral("https://");
    if (server.startsWith(https))
        return startsWithServer(address, http + server.mid(https.size()));
    if (server.startsWith(http))
        return startsWithServer(address, https + server.mid(http.size()));
    return false;
}
} // namespace

namespace Endpoints {
QString chatDomain() { return value("VANTORELL_CHAT_DOMAIN", VANTORELL_DEFAULT_CHAT_DOMAIN); }
QString visitorDomain() { return QStringLiteral("visitor.") + chatDomain(); }
QString testChatHost() { return value("VANTORELL_TEST_CHAT_HOST", VANTORELL_DEFAULT_TEST_CHAT_HOST); }
QString webFrontEnd() { return value("VANTORELL_WEB_FRONTEND", VANTORELL_DEFAULT_WEB_FRONTEND); }
QString dataFileServer() { return value("VANTORELL_DATA_FILES", VANTORELL_DEFAULT_DATA_FILES); }
QString mediaFileServer() { return value("VANTORELL_MEDIA_FILES", VANTORELL_DEFAULT_MEDIA_FILES); }
QString configService() { return value("VANTORELL_CONFIG_SERVICE", VANTORELL_DEFAULT_CONFIG_SERVICE); }
QString productWebsite() { return value("VANTORELL_WEBSITE", VANTORELL_DEFAULT_WEBSITE); }
// Built on productWebsite, so that site's variable moves the feed as well.
QString updateFeed() { return productWebsite() + QStringLiteral("/updates/mac.xml"); }
QString version() { return QStringLiteral(VANTORELL_VERSION); }

bool isLoopbackHost(const QString& host)
{
    QString name = host.trimmed();
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    if (name.startsWith(QLatin1Char('[')) && name.endsWith(QLatin1Char(']')))
        name = name.mid(1, name.size() - 2);
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

bool isLocalWebFrontEnd()
{
    return isLoopbackHost(QUrl(webFrontEnd()).host());
}

bool isFileLink(const QString& address)
{
    return onServer(address, dataFileServer()) || onServer(address, mediaFileServer());
}
} // namespace Endpoints
