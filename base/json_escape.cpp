/*
 * Escapes text for a JSON string body by one of two routes. Under the Copy rule the UTF-8 bytes
 * are walked directly; otherwise plain ASCII is appended whole, and anything else is converted to
 * UTF-16 and handled unit by unit. Both walks ask AppendSpecial first, so quotes, backslashes and
 * control characters are settled before the rule for characters beyond ASCII applies.
 */
#include "base/json_escape.h"

#include "base/text_utf16.h"

namespace quarrow {

namespace {

void AppendUnitEscape(std::string& out, char16_t unit, bool upperCase) {
  const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
  out += "\\u";
  out += digits[(unit >> 12) & 0xF];
  out += digits[(unit >> 8) & 0xF];
  out += digits[(unit >> 4) & 0xF];
  out += digits[unit & 0xF];
}

// Writes a quote, a backslash or a control character; false for any other.
bool AppendSpecial(std::string& out, char16_t unit, JsonControlRule rule) {
  if (unit == u'"') {
    out += "\\\"";
    return true;
  }
  if (unit == u'\\') {
    out += "\\\\";
    return true;
  }
  if (unit >= 0x20) return false;
  if (rule != JsonControlRule::LowerHex) {
    switch (unit) {
      case u'\t': out += "\\t"; return true;
      case u'\n': out += "\\n"; return true;
      case u'\r': out += "\\r"; return true;
      default: break;
    }
  }
  if (rule == JsonControlRule::ShortOrBlank) {
    out += ' ';
  } else {
    AppendUnitEscape(out, unit, rule == JsonControlRule::ShortOrUpperHex);
  }
  return true;
}

bool IsPlainAscii(std::string_view utf8) {
  for (const char c : utf8) {
    const auto b = static_cast<unsigned char>(c);
    if (b < 0x20 || b >= 0x7F || c == '"' || c == '\\') return false;
  }
  return true;
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view utf8, JsonEscapeRules rules) {
  if (rules.beyondAscii == JsonBeyondAsciiRule::Copy) {
    // Every character that is escaped here is ASCII, and UTF-8 never uses
    // ASCII bytes inside a multi-byte sequence, so the bytes can be walked
    // as they are.
    for (const char ch : utf8) {
      if (!AppendSpecial(out, static_cast<unsigned char>(ch), rules.control)) out += ch;
    }
    return;
  }
  if (IsPlainAscii(utf8)) {
    out += utf8;
    return;
  }
  const std::u16string units = text::ToUtf16(utf8);
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (AppendSpecial(out, u, rules.control)) continue;
    if (rules.beyondAscii == JsonBeyondAsciiRule::Escape) {
      // A character above U+FFFF is two surrogate units here and becomes two escapes, which is how
      // JSON spells it.
      if (u > 0x7E) {
        AppendUnitEscape(out, u, false);
      } else {
        out += static_cast<char>(u);
      }
    } else if (IsHighSurrogate(u) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
      // Joins the pair into one code point: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 =
      // 0x1F600. Encoding the halves separately would not be valid UTF-8.
      text::AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                                (static_cast<char32_t>(units[i + 1]) - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      // A surrogate without its partner has no valid UTF-8 form, so it can only be written as an
      // escape.
      AppendUnitEscape(out, u, false);
    } else {
      text::AppendUtf8(out, u);
    }
  }
}

}  // namespace quarrow
