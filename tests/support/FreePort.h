#pragma once

// The stand-in's free-port helper, which the tests share with the tools.
#include "tools/standin/FreePort.h"
