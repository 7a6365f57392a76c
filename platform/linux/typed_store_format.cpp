// The value file's text form; see platform/typed_store.h.
#include <charconv>
#include <cstring>

#include "platform/typed_store.h"

namespace quarrow::platform {

namespace {

constexpr std::string_view kHeader = "quarrow-typed-store 1";
constexpr std::string_view kTrailer = "end ";
constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeExpandSz = 2;
constexpr uint32_t kTypeDword = 4;
constexpr char kHex[] = "0123456789ABCDEF";

// The blank separates the fields of a line, LF ends it and '%' starts an escape, so none of them
// may appear raw in a name or text. Bytes from 0x7F up are escaped too, which keeps the file
// printable ASCII.
bool KeepsAsIs(unsigned char b) { return b > 0x20 && b < 0x7F && b != '%'; }

void AppendEscaped(std::string& out, std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (KeepsAsIs(b)) {
      out.push_back(ch);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0xF]);
    }
  }
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Strict inverse of AppendEscaped, except that lower-case hex digits pass too: a raw byte it would
// have escaped is refused. On false, out keeps what was decoded so far.
bool Unescape(std::string_view text, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto b = static_cast<unsigned char>(text[i]);
    if (b != '%') {
      if (!KeepsAsIs(b)) return false;
      out.push_back(text[i]);
      continue;
    }
    // Two digits must follow: "%4" has size 2, and 0 + 2 >= 2 refuses it; "%41" has size 3 and
    // gives 4 * 16 + 1 = 65, an 'A'.
    if (i + 2 >= text.size()) return false;
    const int hi = HexValue(text[i + 1]);
    const int lo = HexValue(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  return true;
}

bool ParseHexBytes(std::string_view text, std::string& out) {
  if (text.size() % 2 != 0) return false;
  out.clear();
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int hi = HexValue(text[i]);
    const int lo = HexValue(text[i + 1]);
    if (hi < 0 || lo < 0) return false;
    out.push_back(static_cast<char>(hi * 16 + lo));
  }
  return true;
}

// Digits only, no sign, no leading white space, fits in T.
template <typename T>
bool ParseDecimal(std::string_view text, T& value) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  // A number too large sets ec, so 4294967296 is refused for a uint32_t instead of wrapping to 0.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// A line is kind, name and data with exactly two blanks; an empty name or text still leaves both
// blanks in place.
bool ParseLine(std::string_view line, std::string& name, StoredValue& value) {
  const std::size_t s1 = line.find(' ');
  if (s1 == std::string_view::npos) return false;
  const std::size_t s2 = line.find(' ', s1 + 1);
  if (s2 == std::string_view::npos) return false;
  const std::string_view kind = line.substr(0, s1);
  const std::string_view data = line.substr(s2 + 1);
  if (data.find(' ') != std::string_view::npos) return false;
  if (!Unescape(line.substr(s1 + 1, s2 - s1 - 1), name)) return false;

  if (kind == "dword") {
    uint32_t number = 0;
    if (!ParseDecimal(data, number)) return false;
    value.type = kTypeDword;
    value.data.assign(sizeof number, '\0');
    // The bytes are in the machine's own order, as SerializeValues reads them back; the text holds
    // the number in decimal and does not depend on that order.
    std::memcpy(value.data.data(), &number, sizeof number);
    return true;
  }
  if (kind == "sz" || kind == "expand_sz") {
    value.type = kind == "sz" ? kTypeSz : kTypeExpandSz;
    return Unescape(data, value.data);
  }
  // The shortest form that passes is like hex(7): size 6, and substr(4, 1) leaves the 7. hex() has
  // size 5 and fails.
  if (kind.size() > 5 && kind.substr(0, 4) == "hex(" && kind.back() == ')') {
    if (!ParseDecimal(kind.substr(4, kind.size() - 5), value.type)) return false;
    return ParseHexBytes(data, value.data);
  }
  return false;
}

}  // namespace

std::string SerializeValues(const ValueMap& values) {
  std::string out(kHeader);
  out += '\n';
  for (const auto& [name, value] : values) {
    // A dword whose data is not four bytes long goes to the hex form below, as hex(4), so its
    // bytes survive a round trip unchanged.
    if (value.type == kTypeDword && value.data.size() == 4) {
      uint32_t number = 0;
      std::memcpy(&number, value.data.data(), sizeof number);
      out += "dword ";
      AppendEscaped(out, name);
      out += ' ';
      out += std::to_string(number);
    } else if (value.type == kTypeSz || value.type == kTypeExpandSz) {
      out += value.type == kTypeSz ? "sz " : "expand_sz ";
      AppendEscaped(out, name);
      out += ' ';
      AppendEscaped(out, value.data);
    } else {
      out += "hex(" + std::to_string(value.type) + ") ";
      AppendEscaped(out, name);
      out += ' ';
      for (const char ch : value.data) {
        const auto b = static_cast<unsigned char>(ch);
        out.push_back(kHex[b >> 4]);
        out.push_back(kHex[b & 0xF]);
      }
    }
    out += '\n';
  }
  out += kTrailer;
  out += std::to_string(values.size());
  out += '\n';
  return out;
}

// Fills values line by line but clears them on every failure, so the caller gets all values or
// none.
bool ParseValues(std::string_view text, ValueMap& values) {
  values.clear();
  // Every line, the trailer included, ends with LF; a file cut anywhere
  // loses its trailer or its last LF.
  if (text.empty() || text.back() != '\n') return false;
  // With the last LF gone, the trailer is the one line after which no LF is found.
  text.remove_suffix(1);
  std::size_t pos = 0;
  bool first = true;
  for (;;) {
    const std::size_t nl = text.find('\n', pos);
    const std::string_view line = text.substr(pos, nl == std::string_view::npos ? nl : nl - pos);
    if (first) {
      if (line != kHeader || nl == std::string_view::npos) break;
      first = false;
    } else if (nl == std::string_view::npos) {
      // The last line: the trailer with the number of values.
      std::size_t count = 0;
      // The count catches whole lines lost or added before the trailer.
      if (line.substr(0, kTrailer.size()) != kTrailer ||
          !ParseDecimal(line.substr(kTrailer.size()), count) || count != values.size()) {
        break;
      }
      return true;
    } else {
      std::string name;
      StoredValue value;
      // Names are compared unescaped, so A and %41 are duplicates, and a duplicate makes the whole
      // file invalid.
      if (!ParseLine(line, name, value) || values.count(name) != 0) break;
      values.emplace(std::move(name), std::move(value));
    }
    pos = nl + 1;
  }
  values.clear();
  return false;
}

}  // namespace quarrow::platform
