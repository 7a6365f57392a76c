// UTF-8 text inside the program, measured in UTF-16 units wherever a limit
// or an escape is counted that way: the page, the replies and the fixed
// field sizes all count UTF-16 units, so the visible cuts land in the same
// place whatever the encoding inside.
//
// Invalid UTF-8 is never lost: each byte that does not start a valid
// sequence counts as one unit and converts to the lone surrogate
// U+DC00 + byte ("surrogate escape"), which FromUtf16 turns back into the
// original byte. File names on Linux are bytes, so a path with stray bytes
// survives a round trip through the UTF-16 form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace quarrow::text {

struct DecodedChar {
  char32_t value = 0;   // the code point, or 0xDC00 + byte for an invalid byte
  std::size_t bytes = 0;  // bytes consumed (1 for an invalid byte)
  bool valid = false;
};

// Decodes the character that starts at `pos` (pos < s.size()).
DecodedChar DecodeUtf8(std::string_view s, std::size_t pos);

// UTF-16 units of one decoded character: 2 above U+FFFF, else 1.
inline std::size_t Utf16Units(const DecodedChar& c) { return c.value > 0xFFFF ? 2 : 1; }

std::size_t Utf16Length(std::string_view utf8);

// The longest prefix of whole characters that fits in `maxUnits` UTF-16
// units. A surrogate pair that would be split is dropped whole.
std::string CutUtf16(std::string_view utf8, std::size_t maxUnits);

std::u16string ToUtf16(std::string_view utf8);
std::string FromUtf16(std::u16string_view utf16);

// Appends the UTF-8 form of a code point (surrogate-escaped bytes come back
// as their original byte).
void AppendUtf8(std::string& out, char32_t cp);

// ASCII-only case folding, for option names and keys that are compared
// ignoring case (users type --PATH as readily as --path).
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// Fixed-capacity text field: holds at most Capacity - 1 UTF-16 units and
// cuts longer text silently on assignment, so every face shows a field cut
// at the same length.
template <std::size_t Capacity>
class BoundedText {
 public:
  static_assert(Capacity >= 1);
  static constexpr std::size_t kCapacity = Capacity;

  BoundedText() = default;
  BoundedText(std::string_view s) { assign(s); }  // NOLINT: implicit on purpose
  BoundedText& operator=(std::string_view s) {
    assign(s);
    return *this;
  }
  void assign(std::string_view s) { text_ = CutUtf16(s, Capacity - 1); }
  void clear() { text_.clear(); }
  bool empty() const { return text_.empty(); }
  const std::string& str() const { return text_; }
  operator std::string_view() const { return text_; }  // NOLINT
  bool operator==(std::string_view other) const { return text_ == other; }

 private:
  std::string text_;
};

}  // namespace quarrow::text
