/*
 * Checks the text form of a value set without touching the disk: SerializeValues turns a ValueMap
 * into a header, one line per value and a counted trailer, and ParseValues reads it back. Parsing
 * is expected to be all or nothing: the output map ends up with the complete set or empty, and
 * what it held before does not remain.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/typed_store.h"

namespace quarrow::platform {
namespace {

std::string Dword(uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), sizeof v); }

TEST(TypedStoreFormat, EveryKindOfValueSurvivesARoundTrip) {
  ValueMap values;
  values["IncludeHandles"] = {4, Dword(1)};
  values["Max"] = {4, Dword(0xFFFFFFFFu)};
  // Type and size need not agree: 8 or 2 bytes do not fit a 32-bit number, yet type and bytes must
  // come back unchanged.
  values["Wide"] = {4, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8)};  // DWORD type, 8 bytes
  values["Short"] = {4, std::string("\x01\x02", 2)};
  // Space, percent and newline have a role in the text form, and \xff is not valid UTF-8.
  values["Text"] = {1, "a b%c\n\t\"\\ 中文 \xff"};
  values["Expand"] = {2, "$HOME/x"};
  values["Empty text"] = {1, ""};
  // The explicit length keeps the leading NUL, which would otherwise end the string at once.
  values["Blob"] = {3, std::string("\0\xff\x10", 3)};
  values["NoBytes"] = {3, ""};
  values["Odd type"] = {77, "z"};
  values[""] = {1, "default value"};
  values["名 with\nnewline%"] = {4, Dword(7)};

  const std::string text = SerializeValues(values);
  EXPECT_EQ(text.rfind("quarrow-typed-store 1\n", 0), 0u);
  EXPECT_NE(text.find("\ndword IncludeHandles 1\n"), std::string::npos) << text;

  ValueMap back;
  ASSERT_TRUE(ParseValues(text, back)) << text;
  ASSERT_EQ(back.size(), values.size());
  for (const auto& [name, value] : values) {
    ASSERT_EQ(back.count(name), 1u) << name;
    EXPECT_EQ(back[name].type, value.type) << name;
    EXPECT_EQ(back[name].data, value.data) << name;
  }
}

TEST(TypedStoreFormat, AnEmptyStoreIsHeaderAndTrailer) {
  // The old entry shows that a successful parse replaces the map instead of adding to it.
  ValueMap back{{"stale", {4, Dword(1)}}};
  ASSERT_TRUE(ParseValues(SerializeValues({}), back));
  EXPECT_TRUE(back.empty());
}

TEST(TypedStoreFormat, DamagedOrForeignTextIsRejectedWhole) {
  const std::string good = "quarrow-typed-store 1\ndword A 1\nsz B x\nend 2\n";
  ValueMap values;
  // The base text has to parse, so that the cases cut from it fail because of the cut alone.
  ASSERT_TRUE(ParseValues(good, values));

  // The text in good ends in "end 2\n": 3 bytes less stops after "end", 1 byte less loses just the
  // LF. 4294967296 is one more than 32 bits can hold.
  const struct {
    const char* why;
    std::string text;
  } cases[] = {
      {"empty file", ""},
      {"other format", "[Settings]\nA=1\n"},
      {"newer version", "quarrow-typed-store 2\ndword A 1\nend 1\n"},
      {"cut before the trailer", "quarrow-typed-store 1\ndword A 1\nsz B x\n"},
      {"cut inside the trailer", good.substr(0, good.size() - 3)},
      {"cut before the last LF", good.substr(0, good.size() - 1)},
      {"lines lost", "quarrow-typed-store 1\ndword A 1\nend 2\n"},
      {"unknown kind", "quarrow-typed-store 1\nqword A 1\nend 1\n"},
      {"missing field", "quarrow-typed-store 1\ndword A\nend 1\n"},
      {"extra field", "quarrow-typed-store 1\ndword A 1 2\nend 1\n"},
      {"signed dword", "quarrow-typed-store 1\ndword A -1\nend 1\n"},
      {"dword overflow", "quarrow-typed-store 1\ndword A 4294967296\nend 1\n"},
      {"bad escape", "quarrow-typed-store 1\nsz A %G1\nend 1\n"},
      {"cut escape", "quarrow-typed-store 1\nsz A ab%4\nend 1\n"},
      {"raw control byte", "quarrow-typed-store 1\nsz A a\rb\nend 1\n"},
      {"odd hex", "quarrow-typed-store 1\nhex(3) A abc\nend 1\n"},
      {"bad type", "quarrow-typed-store 1\nhex(x) A ab\nend 1\n"},
      {"duplicate name", "quarrow-typed-store 1\ndword A 1\ndword A 2\nend 2\n"},
      {"CR LF lines", "quarrow-typed-store 1\r\ndword A 1\r\nend 1\r\n"},
      {"text after the trailer", good + "dword C 3\n"},
  };
  for (const auto& c : cases) {
    // Refilled for each case, so the map is empty afterwards only if the failed parse cleared it.
    values = {{"left over", {1, "x"}}};
    EXPECT_FALSE(ParseValues(c.text, values)) << c.why;
    EXPECT_TRUE(values.empty()) << c.why;
  }
}

}  // namespace
}  // namespace quarrow::platform
