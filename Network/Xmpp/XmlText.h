#pragma once

#include <QString>

// Text that goes into the XML stream. XML 1.0 has no way to carry most C0 controls, lone
// surrogates, U+FFFE or U+FFFF, not even as character references: one of them in a stanza
// makes the stream ill-formed and the server ends it. Everything the console writes passes
// through here first.
namespace XmlText {

// text without the characters XML 1.0 does not allow (tab, line feed, carriage return and
// well-formed surrogate pairs stay); a clean text comes back as it is, without a copy.
QString withoutInvalidCharacters(const QString& text);

} // namespace XmlText
