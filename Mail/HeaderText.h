#pragma once

#include <QString>

// Text that goes into a header line of a mail. A line break in a header value would end the
// line and start a header (or the body) of its sender's choosing, so no value is written
// with a control character in it: text that must survive (subjects, display names, file
// names) goes out as encoded words (RFC 2047), tokens and addresses lose such characters.
namespace HeaderText {

// True when text holds a character that must not appear raw in a header: any C0 control
// but the tab (CR and LF among them), or DEL.
bool hasControls(const QString& text);

// text as UTF-8 "B" encoded words, each at most 75 characters and never splitting a
// character, joined by separator (a folding line break and blank between words of a header).
QString encodedWords(const QString& text, const QString& separator = QStringLiteral("\r\n "));

// text unchanged when it may stand raw, otherwise as encoded words.
QString safeText(const QString& text);

// text without the characters of hasControls().
QString withoutControls(const QString& text);

} // namespace HeaderText
