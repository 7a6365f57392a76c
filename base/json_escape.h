// The one JSON string escaper. Its callers differ only in how they write
// control characters and characters beyond ASCII, and each of them keeps
// the exact text it has always written, so those two choices are named
// rules. The quote and the backslash are always written as \" and \\.
#pragma once

#include <string>
#include <string_view>

namespace quarrow {

// Characters below U+0020.
enum class JsonControlRule {
  ShortOrUpperHex,  // TAB, LF, CR as \t \n \r; the others as \u001F
  ShortOrLowerHex,  // TAB, LF, CR as \t \n \r; the others as \u001f
  ShortOrBlank,     // TAB, LF, CR as \t \n \r; the others as a blank
  LowerHex,         // every one as \u00xx
};

// Characters from U+007F up.
enum class JsonBeyondAsciiRule {
  // Copied byte for byte, stray bytes included.
  Copy,
  // Valid UTF-8 copied; a byte that is not valid UTF-8 (a file name on
  // Linux is just bytes) written as the escape of its surrogate U+DC80 +
  // byte - 0x80, so the document stays valid UTF-8 and the byte can be
  // recovered ("surrogate escape").
  EscapeStrayBytes,
  // Every UTF-16 unit as \uxxxx (lower-case hex), U+007F included: the
  // result is pure ASCII.
  Escape,
};

struct JsonEscapeRules {
  JsonControlRule control;
  JsonBeyondAsciiRule beyondAscii;
};

// Appends the escaped body of a JSON string (no quotes) to out.
void AppendJsonEscaped(std::string& out, std::string_view utf8, JsonEscapeRules rules);

}  // namespace quarrow
