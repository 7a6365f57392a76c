/*
 * Appends a text, under one of four rule sets, to a string that already holds some characters and
 * compares the whole result. One parameterised body runs for each row of a table. Four rows share
 * one mixed text, so their expected outputs differ just where the rule sets do.
 */
#include "base/json_escape.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow {
namespace {

struct EscapeCase {
  // Becomes the last part of the test's name in GoogleTest, so it must be unique and made of
  // letters and digits.
  const char* name;
  std::string input;
  JsonEscapeRules rules;
  std::string expected;
};

constexpr JsonEscapeRules kReply{JsonControlRule::ShortOrUpperHex, JsonBeyondAsciiRule::Copy};
constexpr JsonEscapeRules kDocument{JsonControlRule::ShortOrLowerHex, JsonBeyondAsciiRule::EscapeStrayBytes};
constexpr JsonEscapeRules kPageText{JsonControlRule::ShortOrBlank, JsonBeyondAsciiRule::Copy};
constexpr JsonEscapeRules kAscii{JsonControlRule::LowerHex, JsonBeyondAsciiRule::Escape};

// One text with every kind of character the rules tell apart: a quote, a
// backslash, TAB, a control character, DEL, a two-byte character, a stray
// byte and a character outside the basic plane.
const std::string kMixed = "\"\\\t\x1f\x7f\xc3\xa9\xff\xf0\x9f\x98\x80";

class JsonEscapeTest : public testing::TestWithParam<EscapeCase> {};

TEST_P(JsonEscapeTest, WritesEachCharacterByItsRule) {
  // With an empty start, code that overwrote the string instead of appending to it would pass too.
  std::string out = "prefix:";
  AppendJsonEscaped(out, GetParam().input, GetParam().rules);
  EXPECT_EQ(out, "prefix:" + GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Rules, JsonEscapeTest,
    testing::Values(
        EscapeCase{"ReplyCopiesBeyondAscii", kMixed, kReply,
                   "\\\"\\\\\\t\\u001F\x7f\xc3\xa9\xff\xf0\x9f\x98\x80"},
        EscapeCase{"DocumentEscapesStrayBytesOnly", kMixed, kDocument,
                   "\\\"\\\\\\t\\u001f\x7f\xc3\xa9\\udcff\xf0\x9f\x98\x80"},
        EscapeCase{"PageTextBlanksControls", kMixed, kPageText, "\\\"\\\\\\t \x7f\xc3\xa9\xff\xf0\x9f\x98\x80"},
        EscapeCase{"AsciiEscapesEverythingElse", kMixed, kAscii,
                   "\\\"\\\\\\u0009\\u001f\\u007f\\u00e9\\udcff\\ud83d\\ude00"},
        EscapeCase{"PlainAsciiUnchanged", "C:/a b~", kDocument, "C:/a b~"},
        EscapeCase{"LineBreaksShortUnlessAllHex", "\r\n", kPageText, "\\r\\n"},
        EscapeCase{"LineBreaksHexInAscii", "\r\n", kAscii, "\\u000d\\u000a"},
        EscapeCase{"EmptyText", "", kReply, ""}),
    [](const testing::TestParamInfo<EscapeCase>& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace quarrow
