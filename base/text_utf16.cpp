/*
 * Walks UTF-8 one character at a time through DecodeUtf8 to measure, cut or convert it by UTF-16
 * units, and goes back through AppendUtf8. Both directions share one escape base: the decoder
 * turns a bad byte into a lone low surrogate, and the encoder turns that surrogate into the byte
 * again. Each decode consumes at least one byte, so the loops built on it always end.
 */
#include "base/text_utf16.h"

namespace quarrow::text {

namespace {

// Only bytes from 0x80 up can be invalid, so the escapes in use are U+DC80 to U+DCFF.
constexpr char32_t kEscapeBase = 0xDC00;

bool IsContinuation(unsigned char b) { return (b & 0xC0) == 0x80; }

}  // namespace

DecodedChar DecodeUtf8(std::string_view s, std::size_t pos) {
  const auto b0 = static_cast<unsigned char>(s[pos]);
  // Every failure consumes one byte, and decoding starts afresh at the next: E4 B8 41 gives DCE4,
  // DCB8 and then 'A'.
  const DecodedChar invalid{kEscapeBase + b0, 1, false};
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  // The smallest code point that needs this length; C0 80 decodes to 0, below 0x80, and is refused
  // as overlong.
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return invalid;
  }
  // Must come before the loop, which reads up to s[pos + len - 1].
  if (pos + len > s.size()) return invalid;
  for (std::size_t i = 1; i < len; ++i) {
    const auto b = static_cast<unsigned char>(s[pos + i]);
    if (!IsContinuation(b)) return invalid;
    // E4 B8 AD goes from 0x4 to 0x138 to 0x4E2D.
    cp = (cp << 6) | (b & 0x3F);
  }
  // Overlong forms, UTF-16 surrogates and values past U+10FFFF are invalid.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return invalid;
  return {cp, len, true};
}

std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[pos]);
    if (b0 < 0x80) {  // ASCII: one byte, one unit
      ++units;
      ++pos;
      continue;
    }
    // Three-byte forms led by E1..EC or EE..EF are well formed with any two
    // continuation bytes (no overlong or surrogate values): most CJK text.
    if (((b0 >= 0xE1 && b0 <= 0xEC) || b0 >= 0xEE) && b0 <= 0xEF && pos + 2 < utf8.size() &&
        IsContinuation(static_cast<unsigned char>(utf8[pos + 1])) &&
        IsContinuation(static_cast<unsigned char>(utf8[pos + 2]))) {
      ++units;
      pos += 3;
      continue;
    }
    // All other leads, and malformed or truncated input, get the full check, so the count equals
    // the length of ToUtf16's result.
    const DecodedChar c = DecodeUtf8(utf8, pos);
    units += Utf16Units(c);
    pos += c.bytes;
  }
  return units;
}

std::string CutUtf16(std::string_view utf8, std::size_t maxUnits) {
  std::size_t units = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const DecodedChar c = DecodeUtf8(utf8, pos);
    // Stops at the first character that does not fit, even if a narrower one follows: "a" plus
    // U+1F600 cut to 2 units leaves "a".
    if (units + Utf16Units(c) > maxUnits) break;
    units += Utf16Units(c);
    pos += c.bytes;
  }
  return std::string(utf8.substr(0, pos));
}

std::u16string ToUtf16(std::string_view utf8) {
  std::u16string out;
  // Enough for any input, as no character yields more units than it has bytes.
  out.reserve(utf8.size());
  for (std::size_t pos = 0; pos < utf8.size();) {
    const DecodedChar c = DecodeUtf8(utf8, pos);
    pos += c.bytes;
    if (c.value > 0xFFFF) {
      const char32_t v = c.value - 0x10000;
      // U+1F600 leaves v = 0xF600, which splits into D83D and DE00.
      out.push_back(static_cast<char16_t>(0xD800 + (v >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c.value));
    }
  }
  return out;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Tested before the general surrogate range, which contains these values and would turn them
  // into U+FFFD.
  if (cp >= kEscapeBase + 0x80 && cp <= kEscapeBase + 0xFF) {
    out.push_back(static_cast<char>(cp - kEscapeBase));  // an escaped raw byte
  } else if (cp >= 0xD800 && cp <= 0xDFFF) {
    out += "\xEF\xBF\xBD";  // any other lone surrogate: U+FFFD
  } else if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string FromUtf16(std::u16string_view utf16) {
  std::string out;
  out.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t u = utf16[i];
    // A real pair wins over an escape: D83D DC80 becomes U+1F480, not a raw byte 0x80.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      const char32_t cp = 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(utf16[i + 1]) - 0xDC00);
      AppendUtf8(out, cp);
      ++i;
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

// Bytes outside A to Z must match exactly, so accented letters that differ in case compare
// unequal.
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace quarrow::text
