/*
 * Reads single fields from a message by text search and escapes text for sending. Each reader
 * converts the message to UTF-16, has FindValueStart locate the key, then scans from there by the
 * rules of its value type. The search knows no nesting, so the first match counts at whatever
 * depth it stands. No state is kept between calls.
 */
#include "host/json_fields.h"

#include "base/json_escape.h"
#include "base/text_utf16.h"

namespace quarrow::host {

namespace {

using quarrow::text::FromUtf16;
using quarrow::text::ToUtf16;

// Position just after the first occurrence of "key" + tail, or npos.
std::size_t FindValueStart(const std::u16string& text, std::string_view key,
                           std::u16string_view tail) {
  // The opening quote is part of the pattern, so the key id does not match inside "grid":.
  std::u16string pattern = u"\"";
  pattern += ToUtf16(key);
  pattern += tail;
  if (text.size() < pattern.size()) return std::u16string::npos;
  const std::size_t at = text.find(pattern);
  return at == std::u16string::npos ? at : at + pattern.size();
}

// The result can equal text.size(), so a caller must check it before reading a unit there.
std::size_t SkipSpacesAndTabs(const std::u16string& text, std::size_t pos) {
  while (pos < text.size() && (text[pos] == u' ' || text[pos] == u'\t')) ++pos;
  return pos;
}

int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

std::string JsonFieldString(std::string_view message, std::string_view key) {
  const std::u16string text = ToUtf16(message);
  // The tail includes the value's opening quote, so a field holding a number or true reads as
  // missing and gives an empty string.
  std::size_t pos = FindValueStart(text, key, u"\":\"");
  if (pos == std::u16string::npos) return {};
  std::u16string value;
  while (pos < text.size()) {
    const char16_t c = text[pos];
    // An escaped quote never gets here as a terminator: the backslash branch below consumes both
    // units together.
    if (c == u'"') break;
    if (c != u'\\') {
      value.push_back(c);
      ++pos;
      continue;
    }
    if (pos + 1 >= text.size()) {  // a trailing backslash stays
      value.push_back(u'\\');
      break;
    }
    const char16_t e = text[pos + 1];
    switch (e) {
      case u'"': value.push_back(u'"'); pos += 2; break;
      case u'\\': value.push_back(u'\\'); pos += 2; break;
      case u'n': value.push_back(u'\n'); pos += 2; break;
      case u'r': value.push_back(u'\r'); pos += 2; break;
      case u't': value.push_back(u'\t'); pos += 2; break;
      case u'u': {
        // Up to four characters; the leading hex digits give the unit.
        const std::size_t start = pos + 2;
        const std::size_t end = start + 4 < text.size() ? start + 4 : text.size();
        uint32_t unit = 0;
        for (std::size_t i = start; i < end; ++i) {
          const int d = HexDigit(text[i]);
          if (d < 0) break;
          unit = unit * 16 + static_cast<uint32_t>(d);
        }
        // Halves of a surrogate pair are pushed one at a time and stand side by side in value,
        // which is why UTF-8 is made only once the whole value is read.
        value.push_back(static_cast<char16_t>(unit));
        pos += 6;
        break;
      }
      // This is how \/ becomes a plain slash.
      default: ++pos; break;  // drop the backslash, read the next as plain
    }
  }
  return FromUtf16(value);
}

int64_t JsonFieldInt(std::string_view message, std::string_view key, int64_t fallback) {
  const std::u16string text = ToUtf16(message);
  std::size_t pos = FindValueStart(text, key, u"\":");
  if (pos == std::u16string::npos) return fallback;
  pos = SkipSpacesAndTabs(text, pos);
  if (pos >= text.size()) return fallback;
  const bool negative = text[pos] == u'-';
  if (negative && ++pos >= text.size()) return fallback;
  // An over-long number wraps around in 64 bits (the page never sends one;
  // a hostile one must not crash the host), computed unsigned to avoid the
  // undefined behaviour of signed overflow.
  uint64_t value = 0;
  bool anyDigit = false;
  for (; pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9'; ++pos) {
    value = value * 10 + static_cast<uint64_t>(text[pos] - u'0');
    anyDigit = true;
  }
  // Tells a real 0 from no number at all: "n":0 gives 0, while "n":null gives the fallback.
  if (!anyDigit) return fallback;
  // For -12 the loop leaves 12; 0 - 12 wraps to 2^64 - 12, which converts to -12.
  return static_cast<int64_t>(negative ? 0 - value : value);
}

bool JsonFieldBool(std::string_view message, std::string_view key, bool fallback) {
  const std::u16string text = ToUtf16(message);
  std::size_t pos = FindValueStart(text, key, u"\":");
  if (pos == std::u16string::npos) return fallback;
  pos = SkipSpacesAndTabs(text, pos);
  // pos is at most text.size(), which substr accepts; the empty rest then matches neither word and
  // the fallback is returned.
  const std::u16string_view rest = std::u16string_view(text).substr(pos);
  if (rest.substr(0, 4) == u"true") return true;
  if (rest.substr(0, 5) == u"false") return false;
  return fallback;
}

std::string JsonQuoteAscii(std::string_view text) {
  std::string out = "\"";
  quarrow::AppendJsonEscaped(out, text, {quarrow::JsonControlRule::LowerHex, quarrow::JsonBeyondAsciiRule::Escape});
  out += '"';
  return out;
}

std::string JsonEscapeText(std::string_view text) {
  std::string out;
  out.reserve(text.size() + 8);
  quarrow::AppendJsonEscaped(out, text, {quarrow::JsonControlRule::ShortOrBlank, quarrow::JsonBeyondAsciiRule::Copy});
  return out;
}

}  // namespace quarrow::host
