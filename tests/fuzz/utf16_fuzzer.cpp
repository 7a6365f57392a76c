// Every outside text (paths with stray bytes, names, page texts) is
// measured, cut and converted by the UTF-16 helpers, and cut to fixed
// capacities by the bounded formatter. Properties: any bytes survive the
// trip to UTF-16 and back; the length agrees with the conversion; a cut is
// the longest whole-character prefix within the limit; valid characters
// re-encode to the bytes they came from; formatted text never exceeds its
// capacity, whatever the format and arguments.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "base/format_text.h"
#include "base/text_utf16.h"
#include "tests/fuzz/fuzz_check.h"

namespace text = quarrow::text;
using quarrow::fuzz::AsText;

namespace {

void CheckText(std::string_view s, std::size_t limit) {
  const std::u16string units = text::ToUtf16(s);
  FUZZ_CHECK(text::FromUtf16(units) == s);
  FUZZ_CHECK(text::Utf16Length(s) == units.size());

  std::size_t pos = 0;
  std::size_t unitsBefore = 0;
  while (pos < s.size()) {
    const text::DecodedChar c = text::DecodeUtf8(s, pos);
    FUZZ_CHECK(c.bytes >= 1 && pos + c.bytes <= s.size());
    std::string again;
    text::AppendUtf8(again, c.value);
    if (c.valid) {
      FUZZ_CHECK(again == s.substr(pos, c.bytes));
    } else {
      FUZZ_CHECK(c.bytes == 1 && static_cast<unsigned char>(s[pos]) >= 0x80 && again == s.substr(pos, 1));
    }
    // The cut at this character boundary keeps exactly what lies before it.
    if (unitsBefore <= limit) {
      const std::string cut = text::CutUtf16(s, unitsBefore);
      FUZZ_CHECK(cut == s.substr(0, pos));
    }
    unitsBefore += text::Utf16Units(c);
    pos += c.bytes;
  }

  const std::string cut = text::CutUtf16(s, limit);
  FUZZ_CHECK(s.starts_with(cut));
  FUZZ_CHECK(text::Utf16Length(cut) <= limit);
  if (cut.size() < s.size()) {
    FUZZ_CHECK(text::Utf16Length(cut) + text::Utf16Units(text::DecodeUtf8(s, cut.size())) > limit);
  }
  const text::BoundedText<16> bounded(s);
  FUZZ_CHECK(bounded.str() == text::CutUtf16(s, 15));

  std::string upper(s);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  FUZZ_CHECK(text::EqualsIgnoreAsciiCase(s, upper));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size) {
  FuzzedDataProvider input(data, size);
  const std::size_t capacity = input.ConsumeIntegralInRange<std::size_t>(0, 300);
  const uint64_t number = input.ConsumeIntegral<uint64_t>();
  const char16_t unit = input.ConsumeIntegral<char16_t>();
  const std::string format = input.ConsumeRandomLengthString(64);
  const std::string s = input.ConsumeRemainingBytesAsString();

  CheckText(s, capacity);
  CheckText(AsText(data, size), capacity);

  // Whatever UTF-16 arrives, converting it gives text that round-trips.
  std::u16string units(s.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    const auto low = static_cast<unsigned char>(s[2 * i]);
    const auto high = static_cast<unsigned char>(s[2 * i + 1]);
    units[i] = static_cast<char16_t>(low | (high << 8));
  }
  CheckText(text::FromUtf16(units), capacity);

  // Formatted text stays within capacity - 1 units; a path through %ls is
  // cut like CutUtf16; appending keeps what was there.
  const std::string formatted =
      quarrow::FormatText(capacity, format, {s, number, static_cast<int64_t>(number), unit, s.c_str(), s});
  FUZZ_CHECK(capacity == 0 ? formatted.empty() : text::Utf16Length(formatted) <= capacity - 1);
  if (capacity > 0) FUZZ_CHECK(quarrow::FormatText(capacity, "%ls", {s}) == text::CutUtf16(s, capacity - 1));
  std::string appended = "前缀";
  quarrow::AppendFormatText(appended, capacity, format, {s, number, static_cast<int64_t>(number), unit, s.c_str(), s});
  FUZZ_CHECK(appended == "前缀" + formatted);
  return 0;
}
