#include "cli/control_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::cli {
namespace {

TEST(ControlEscape, ShownTable) {
  const struct {
    std::string in;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"/srv/data/a.db", "/srv/data/a.db"},
      {"/tmp/名字 with blanks", "/tmp/名字 with blanks"},
      {"C:\\dir\\name", "C:\\dir\\name"},  // a backslash stays single
      {"\\n is not a newline", "\\n is not a newline"},
      {"a\nb", "a\\nb"},
      {"\t\r\n", "\\t\\r\\n"},
      {"\x1b[31mred", "\\x1b[31mred"},
      {std::string("nul\0byte", 8), "nul\\x00byte"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {" ~", " ~"},                                        // 0x20 and 0x7E are printable
      {"bytes-\xFF\xFE-\xC3(", "bytes-\xFF\xFE-\xC3("},    // not UTF-8: kept as they are
      {"\xC3\xA9\n\x80\x9b", "\xC3\xA9\\n\x80\x9b"},      // C1 and continuation bytes are not C0
      {"evil\n[2] fake  (PID 1)\n", "evil\\n[2] fake  (PID 1)\\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shown(c.in), c.shown) << c.in;
    EXPECT_EQ(HasControlByte(c.in), c.in != c.shown) << c.in;
  }
}

// The check reads whole blocks of bytes: every byte value at every place of
// texts that end inside, on and across block bounds, between printable and
// high filler bytes, must be found exactly when it is a control byte.
TEST(ControlEscape, CheckFindsEveryControlByteAtEveryPlace) {
  for (const char filler : {'a', '\x20', '\x7e', '\x80', '\xff'}) {
    for (std::size_t length = 1; length <= 40; ++length) {
      for (std::size_t at = 0; at < length; ++at) {
        for (int value = 0; value < 256; ++value) {
          std::string text(length, filler);
          text[at] = static_cast<char>(value);
          const bool control = value < 0x20 || value == 0x7F;
          ASSERT_EQ(HasControlByte(text), control)
              << "filler " << int(static_cast<unsigned char>(filler)) << " length " << length << " at " << at
              << " value " << value;
        }
      }
    }
  }
}

TEST(ControlEscape, AppendKeepsWhatIsThere) {
  std::string out = "路径: ";
  AppendShown(out, "/tmp/a\tb");
  AppendShown(out, "/plain");
  EXPECT_EQ(out, "路径: /tmp/a\\tb/plain");
}

}  // namespace
}  // namespace quarrow::cli
