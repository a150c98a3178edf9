#pragma once

#include <QtGlobal>

// A TCP port on 127.0.0.1 that nothing listens on right now (the system picks it), for a
// server that a test or a tool starts; tests run in parallel, so ports are never fixed.
quint16 freeLoopbackPort();
