// The host's JSON text helpers. The host parses no JSON: it reads the few
// fields of a web message by searching the raw text for "key":, and builds
// everything it sends by concatenation around two escapers.
//
// Text is UTF-8; matching, \u escapes and the ASCII quoting work on the
// UTF-16 form (base/text_utf16.h), one "character" being one UTF-16 unit.
// None of these throws or reports an error.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::host {

// The unescaped value of the first "key":" in message, or "" when the key
// is missing. No white space is allowed inside "key":". The value runs to
// the first unescaped quote or the end of the text.
std::string JsonFieldString(std::string_view message, std::string_view key);

// The integer after the first "key": (spaces and tabs skipped, optional
// '-', decimal digits, anything after them ignored), or fallback.
int64_t JsonFieldInt(std::string_view message, std::string_view key, int64_t fallback);

// true/false after the first "key": (spaces and tabs skipped; a prefix
// test, so trueX counts), or fallback.
bool JsonFieldBool(std::string_view message, std::string_view key, bool fallback);

// A complete, pure-ASCII JSON and JavaScript string literal, quotes
// included: " and \ escaped, every unit outside U+0020..U+007E as \uxxxx.
std::string JsonQuoteAscii(std::string_view text);

// The body of a JSON string, without quotes: TAB, LF, CR, " and \ escaped,
// every other control character turned into a space, the rest unchanged.
std::string JsonEscapeText(std::string_view text);

}  // namespace quarrow::host
