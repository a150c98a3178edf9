/*
 * Defines the network and XMPP logging categories that the header declares.
 */
#include "Network/LogCategories.h"

Q_LOGGING_CATEGORY(lcNetwork, "vantorell.network")
Q_LOGGING_CATEGORY(lcXmpp, "vantorell.xmpp")
