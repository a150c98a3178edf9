#pragma once

#include <QString>

// The message stanza writes its body raw, so every body the console sends goes in escaped
// as XML text, and the peer's parser gives back the text. The console reads a body of its
// own back only when it reports a message it could not deliver. Both directions sit here
// so that each stays the other's inverse.
namespace BodyEscaping {

// "&", "<" and ">" as entities, in this order, so that no entity is escaped twice.
QString escape(QString text);
// The text of a body made by escape(): there every "&" begins one of its three entities,
// so "&amp;" is undone last, after the entities it could otherwise make.
QString unescape(QString body);

} // namespace BodyEscaping
