#include "base/format_text.h"

#include <gtest/gtest.h>

#include <string>

#include "base/text_utf16.h"

namespace quarrow {
namespace {

struct FormatCase {
  const char* label;
  std::string format;
  std::initializer_list<FormatArg> args;
  std::string expected;
};

TEST(FormatText, Conversions) {
  const std::string missing;
  const FormatCase cases[] = {
      {"plain text and %%", "100%% 完成", {}, "100% 完成"},
      {"signed", "%d|%i", {int32_t{-42}, int32_t{7}}, "-42|7"},
      {"unsigned 32-bit wraps a negative", "%u", {int32_t{-1}}, "4294967295"},
      {"width pads with blanks", "[%5d]", {int32_t{42}}, "[   42]"},
      {"zero flag", "[%05u]", {uint32_t{42}}, "[00042]"},
      {"minus sign is outside the width", "[%04d]", {int32_t{-5}}, "[-0005]"},
      {"blank padding after the sign", "[%3d]", {int32_t{-5}}, "[-  5]"},
      {"width capped at 31 digits", "%040d", {int32_t{1}}, std::string(30, '0') + "1"},
      {"ll is 64-bit", "%lld %llu", {int64_t{-5000000000}, uint64_t{18446744073709551615ull}},
       "-5000000000 18446744073709551615"},
      {"single l is ignored", "%lu ms", {uint32_t{12}}, "12 ms"},
      {"32-bit takes the low half of the slot", "%d", {int64_t{0x100000005}}, "5"},
      {"string and wide string", "%s/%ls", {"a", std::string_view("路径")}, "a/路径"},
      {"width does not apply to strings", "[%10s]", {"ab"}, "[ab]"},
      {"missing string writes nothing", "[%s]", {static_cast<const char*>(nullptr)}, "[]"},
      {"missing arguments", "%d %s", {}, "0 "},
      {"char", "%c%c", {char16_t{u'中'}, char16_t{'!'}}, "中!"},
      {"ll then a non-number", "%llx", {int32_t{1}}, "%x"},
      {"unknown conversion is text", "%q", {}, "%q"},
      {"lone percent at the end", "50%", {}, "50%"},
      {"most negative 64-bit", "%lld", {int64_t{INT64_MIN}}, "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatText(64, c.format, c.args), c.expected) << c.label;
  }
}

TEST(FormatText, CutsToCapacityInUtf16Units) {
  EXPECT_EQ(FormatText(0, "abc"), "");
  EXPECT_EQ(FormatText(1, "abc"), "");
  EXPECT_EQ(FormatText(4, "abcdef"), "abc");
  EXPECT_EQ(FormatText(4, "%d", {int32_t{123456}}), "123");
  // Three Chinese characters are three units; a character outside the
  // basic plane is two and is dropped whole rather than split.
  EXPECT_EQ(FormatText(4, "中文字符"), "中文字");
  // Text copied whole still counts in units, not bytes, toward the cut.
  EXPECT_EQ(FormatText(8, "中%s", {"abcdefgh"}), "中abcdef");
  EXPECT_EQ(FormatText(8, "%s%s", {"\xFF\xFE", "abcdefgh"}), "\xFF\xFE" "abcde");
  EXPECT_EQ(FormatText(3, "a\xF0\x9F\x98\x80"), "a");
  EXPECT_EQ(FormatText(4, "a\xF0\x9F\x98\x80"), "a\xF0\x9F\x98\x80");
  // Nothing after the cut point comes back, even a short ASCII tail.
  EXPECT_EQ(FormatText(3, "a%sb", {"\xF0\x9F\x98\x80"}), "a");
  // Invalid bytes in an argument count one unit each and survive.
  const std::string raw = "x\xFFy";
  EXPECT_EQ(FormatText(64, "[%s]", {raw}), "[" + raw + "]");
  const std::string longName(600, 'n');
  EXPECT_EQ(text::Utf16Length(FormatText(512, "%s", {longName})), 511u);
  // Long CJK text: more bytes than the limit, fewer units.
  const std::string han = "中文字符中文字符";  // 8 units, 24 bytes
  EXPECT_EQ(FormatText(12, "%s%s", {han, han}), han + "中文字");
}

TEST(FormatText, AppendKeepsWhatIsThereAndCountsOnlyItsOwnText) {
  std::string out = std::string(600, 'x');
  AppendFormatText(out, 4, "%d-%s", {int32_t{12}, "abc"});
  EXPECT_EQ(out, std::string(600, 'x') + "12-");
  AppendFormatText(out, 0, "ignored");
  EXPECT_EQ(out.size(), 603u);
}

}  // namespace
}  // namespace quarrow
