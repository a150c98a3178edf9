#pragma once

#include <QLoggingCategory>

// The debug-stream categories of the network library, so that one area can be quieted on its
// own (QT_LOGGING_RULES="vantorell.xmpp.debug=false"). The file log does not go through them.
// The service, its queries, messages, transfers and the notification parser.
Q_DECLARE_LOGGING_CATEGORY(lcNetwork)
// The XMPP stream: the lines the XMPP library logs, the read gate and the stream guard.
Q_DECLARE_LOGGING_CATEGORY(lcXmpp)
