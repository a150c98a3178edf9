#pragma once

#include <QByteArray>

// The stand-in's co-browsing page, served at "/desktop3/index.html": it speaks the console's
// `qvDesktop` contract and posts every statement it receives, as JSON, to
// "/desktop3/record", so that the server's request list shows what reached the page.
namespace CobrowsePage {
QByteArray html();
const char* const path = "/desktop3/index.html";
const char* const recordPath = "/desktop3/record";
} // namespace CobrowsePage
