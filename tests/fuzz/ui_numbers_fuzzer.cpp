// The --ui commands read numbers and named arguments from texts the page
// or a command line supplies, and cut every reply to the caller's buffer.
// Properties: numbers read as the C library reads base 10 (saturated to
// 32 bits) and printed numbers read back; the argument lookup finds the
// first match; a reply never exceeds its capacity and escaped text reads
// back unchanged.
#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "base/text_utf16.h"
#include "tests/fuzz/fuzz_check.h"
#include "uiservice/json_out.h"

namespace ui = quarrow::ui;
using quarrow::fuzz::AsText;

namespace {

// strtol in the "C" locale, saturated to the 32-bit range.
ui::ParsedInt ReferenceParse(const std::string& text) {
  char* end = nullptr;
  errno = 0;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (end == text.c_str()) return {};
  const long clamped = std::min<long>(std::max<long>(value, std::numeric_limits<int32_t>::min()),
                                      std::numeric_limits<int32_t>::max());
  return {static_cast<int32_t>(clamped), true};
}

// Reads the body of a JSON string as the page would; false when it is not
// one (a bare control character or quote, or a broken escape).
bool ReadJsonStringBody(std::string_view body, std::string& out) {
  out.clear();
  for (std::size_t i = 0; i < body.size(); ++i) {
    const auto c = static_cast<unsigned char>(body[i]);
    if (c < 0x20 || c == '"') return false;
    if (c != '\\') {
      out += body[i];
      continue;
    }
    if (++i >= body.size()) return false;
    switch (body[i]) {
      case '"': out += '"'; break;
      case '\\': out += '\\'; break;
      case 't': out += '\t'; break;
      case 'n': out += '\n'; break;
      case 'r': out += '\r'; break;
      case 'u': {
        if (i + 4 >= body.size()) return false;
        const std::string hex(body.substr(i + 1, 4));
        char* end = nullptr;
        const unsigned long unit = std::strtoul(hex.c_str(), &end, 16);
        if (end != hex.c_str() + 4 || unit >= 0x80) return false;
        out += static_cast<char>(unit);
        i += 4;
        break;
      }
      default: return false;
    }
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  const std::string_view text = AsText(data, size);
  const std::string copy(text.substr(0, text.find('\0')));

  const ui::ParsedInt parsed = ui::ParseLeadingInt(text);
  const ui::ParsedInt expected = ReferenceParse(copy);
  FUZZ_CHECK(parsed.digits == expected.digits);
  FUZZ_CHECK(parsed.value == expected.value);
  FUZZ_CHECK(ui::ArgInt(text, -7) == (text.empty() || !parsed.digits ? -7 : parsed.value));

  // A printed number reads back, whatever non-digit text follows it.
  if (size >= 4) {
    int32_t number = 0;
    std::memcpy(&number, data, sizeof number);
    const std::string printed = ui::ReplyNumber(number) + "," + std::string(text.substr(4));
    const ui::ParsedInt back = ui::ParseLeadingInt(" \t" + printed);
    FUZZ_CHECK(back.digits && back.value == number);
  }

  // Arguments separated by NUL; the last one is the name looked for.
  const ui::ArgList args = quarrow::fuzz::SplitAt(text, '\0');
  const std::string& name = args.back();
  const int start = static_cast<int>(size % 5) - 1;
  const int found = ui::FindArg(args, name, start);
  const int from = std::max(start, 0);
  for (int i = from; i < (found < 0 ? static_cast<int>(args.size()) : found); ++i) {
    FUZZ_CHECK(!quarrow::text::EqualsIgnoreAsciiCase(args[static_cast<std::size_t>(i)], name));
  }
  if (found >= 0) {
    FUZZ_CHECK(found >= from);
    FUZZ_CHECK(quarrow::text::EqualsIgnoreAsciiCase(args[static_cast<std::size_t>(found)], name));
  }
  const int named = ui::FindArg(args, name, 2);
  const std::string value = ui::ArgValue(args, name);
  if (named < 0 || static_cast<std::size_t>(named) + 1 >= args.size()) {
    FUZZ_CHECK(value.empty());
  } else {
    FUZZ_CHECK(value == args[static_cast<std::size_t>(named) + 1]);
  }

  // Escaped text is a JSON string body that reads back as the text.
  const std::string escaped = ui::EscapeReplyText(text);
  std::string unescaped;
  FUZZ_CHECK(ReadJsonStringBody(escaped, unescaped));
  FUZZ_CHECK(unescaped == text);

  // A reply is a prefix of the whole reply within capacity - 1 UTF-16 units.
  const std::size_t capacity = size == 0 ? 0 : data[0] % 48;
  std::string payload;
  ui::AddMember(payload, "text", ui::QuoteReplyText(text));
  std::string full;
  ui::WriteReply(full, std::numeric_limits<std::size_t>::max(), true, payload);
  std::string reply = "untouched";
  FUZZ_CHECK(ui::WriteReply(reply, capacity, true, payload) == 0);
  if (capacity == 0) {
    FUZZ_CHECK(reply == "untouched");
  } else {
    FUZZ_CHECK(quarrow::text::Utf16Length(reply) <= capacity - 1);
    FUZZ_CHECK(full.starts_with(reply));
  }
  return 0;
}
