#pragma once

#include <QString>

// The service's addresses. Each has a build-time default and can be replaced at run time
// through an environment variable, so that tests and the local demo can point the console
// at stand-ins on loopback without a rebuild:
//   VANTORELL_CHAT_DOMAIN     production chat server host and XMPP domain
//   VANTORELL_TEST_CHAT_HOST  test chat server host
//   VANTORELL_WEB_FRONTEND    web front end (co-browsing and online-help pages), a URL
//   VANTORELL_DATA_FILES      data file server, a URL
//   VANTORELL_MEDIA_FILES     media file server, a URL
//   VANTORELL_CONFIG_SERVICE  configuration service, a URL
//   VANTORELL_WEBSITE         product website (organisation domain, update feed), a URL
namespace Endpoints {
QString chatDomain();
// The domain of the visitors' addresses: "visitor." and the chat domain.
QString visitorDomain();
QString testChatHost();
QString webFrontEnd();
QString dataFileServer();
QString mediaFileServer();
QString configService();
QString productWebsite();
// The update feed on the product website.
QString updateFeed();
// The application's version as built.
QString version();
// Whether host names the own machine literally: "localhost" or a loopback address
// (127.0.0.0/8, ::1). Only such a server may be spoken to without TLS; a name that merely
// resolves to loopback does not count.
bool isLoopbackHost(const QString& host);
// Whether the web front end is on this machine by isLoopbackHost. Only then do its pages and
// the upload go over plain http (the local stand-in, tests, the demo); elsewhere over https.
bool isLocalWebFrontEnd();
// Whether address lies on the data or the media file server. The host must end where the
// server's address ends: "http://files.example.com.other.org/" names somebody else's
// server, which the file transfers would otherwise fetch from. An unset server matches
// nothing. A link with http where the server has https, or the other way round, counts.
bool isFileLink(const QString& address);
} // namespace Endpoints
