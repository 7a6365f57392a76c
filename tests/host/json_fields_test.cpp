#include "host/json_fields.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::host {
namespace {

TEST(JsonFieldString, MatchesTheRawPatternOnly) {
  const struct {
    const char* message;
    const char* key;
    std::string expected;
  } cases[] = {
      {R"({"type":"run","id":"7"})", "id", "7"},
      {R"({"type":"run","id":"7"})", "args", ""},
      {R"({"id": "7"})", "id", ""},                       // space after the colon
      {R"({"id" :"7"})", "id", ""},                       // space before it
      {R"({"xid":"1","id":"2"})", "id", "2"},             // "xid" is not "id"
      {R"({"a":{"id":"x"},"id":"y"})", "id", "x"},        // first occurrence wins
      {R"({"ID":"1"})", "id", ""},                        // case-sensitive
      {R"({"id":"cut off)", "id", "cut off"},             // no closing quote
      {R"({"id":"")", "id", ""},
      {R"({"id":5})", "id", ""},                          // not a string
      {R"("id":")", "id", ""},
      {"", "id", ""},
      {R"({"path":"/tmp/中文 dir","x":1})", "path", "/tmp/中文 dir"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonFieldString(c.message, c.key), c.expected) << c.message << " key " << c.key;
  }
}

TEST(JsonFieldString, Escapes) {
  const struct {
    const char* value;  // the raw text between the quotes
    std::string expected;
  } cases[] = {
      {R"(a\"b\\c\nd\re\tf\u4e2d)", "a\"b\\c\nd\re\tf\xe4\xb8\xad"},
      {R"(\/)", "/"},
      {R"(\b\f)", "bf"},                                  // unknown escapes drop the backslash
      {R"(\ud83d\ude00)", "\xf0\x9f\x98\x80"},            // a surrogate pair gives one character
      {R"(\u0041BC)", "ABC"},
      {R"(\u41)", "A"},                                   // text ends: the digits there count
      {R"(\u41zz!)", "A!"},                               // six characters consumed whatever they were
      {R"(\uzzzzA)", std::string("\0A", 2)},              // no digits: unit 0
      {R"(x\)", "x\\"},                                   // a trailing backslash stays
      {R"(\"")", "\""},
  };
  for (const auto& c : cases) {
    const std::string message = std::string(R"({"v":")") + c.value;
    const std::string closed = message + "\"}";
    // A trailing backslash only exists in the unterminated form.
    const std::string& text = std::string(c.value).back() == '\\' ? message : closed;
    EXPECT_EQ(JsonFieldString(text, "v"), c.expected) << c.value;
  }
}

TEST(JsonFieldInt, ReadsLeadingDigits) {
  const struct {
    const char* message;
    int64_t expected;
  } cases[] = {
      {R"({"timeoutMs":15000})", 15000},
      {R"({"timeoutMs":-5})", -5},
      {R"({"timeoutMs": 	42,"x":1})", 42},
      {R"({"timeoutMs":2.5})", 2},
      {R"({"timeoutMs":1e3})", 1},
      {R"({"timeoutMs":007})", 7},
      {R"({"timeoutMs":"15000"})", -1},
      {R"({"timeoutMs":+5})", -1},
      {R"({"timeoutMs":-})", -1},
      {R"({"timeoutMs":- 5})", -1},
      {R"({"timeoutMs":)", -1},
      {R"({"timeoutMs":   )", -1},
      {"{\"timeoutMs\":\n5}", -1},                        // only spaces and tabs are skipped
      {R"({"timeoutMs" :5})", -1},
      {R"({"other":5})", -1},
      {R"({"timeoutMs":9223372036854775807})", INT64_MAX},
      {R"({"timeoutMs":9223372036854775808})", INT64_MIN},  // wraps, no overflow check
  };
  for (const auto& c : cases) EXPECT_EQ(JsonFieldInt(c.message, "timeoutMs", -1), c.expected) << c.message;
}

TEST(JsonFieldBool, PrefixTestAfterSpaces) {
  const struct {
    const char* message;
    bool fallback;
    bool expected;
  } cases[] = {
      {R"({"savePos":true})", false, true},
      {R"({"savePos": true})", false, true},
      {R"({"savePos":	false})", true, false},
      {R"({"savePos":trueX})", false, true},
      {R"({"savePos":"true"})", false, false},
      {R"({"savePos":"true"})", true, true},
      {R"({"savePos":0})", true, true},
      {R"({"savePos":1})", false, false},
      {R"({"savePos":tru)", false, false},
      {R"({"savePos":fals)", true, true},
      {"{\"savePos\":\r\ntrue}", false, false},
      {R"({"saveSize":true})", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(JsonFieldBool(c.message, "savePos", c.fallback), c.expected) << c.message;
  }
}

TEST(JsonQuoteAscii, ProducesAnAsciiLiteral) {
  EXPECT_EQ(JsonQuoteAscii("C:\\a \"b\"\xe4\xb8\xad"), R"("C:\\a \"b\"\u4e2d")");
  EXPECT_EQ(JsonQuoteAscii(""), R"("")");
  EXPECT_EQ(JsonQuoteAscii("\t\n\x1f\x7f~ "), R"("\u0009\u000a\u001f\u007f~ ")");
  EXPECT_EQ(JsonQuoteAscii("\xf0\x9f\x98\x80"), R"("\ud83d\ude00")");  // each half of the pair
  // A stray byte in a path keeps its escaped form and reads back unchanged.
  const std::string path = "/tmp/a\x80z";
  EXPECT_EQ(JsonQuoteAscii(path), R"("/tmp/a\udc80z")");
  EXPECT_EQ(JsonFieldString(R"({"p":)" + JsonQuoteAscii(path) + "}", "p"), path);
}

TEST(JsonEscapeText, EscapesAndBlanksControlCharacters) {
  EXPECT_EQ(JsonEscapeText("\xe4\xb8\xad\f\t"), "\xe4\xb8\xad \\t");
  EXPECT_EQ(JsonEscapeText("a\"b\\c\nd\re"), R"(a\"b\\c\nd\re)");
  EXPECT_EQ(JsonEscapeText(std::string("\0\x01\x1f\x7f", 4)), "   \x7f");
  EXPECT_EQ(JsonEscapeText(""), "");
  // What the escaper writes, the reader gives back (control characters aside).
  const std::string text = "q\"b\\s\nr\rt\t\xe4\xb8\xad/";
  EXPECT_EQ(JsonFieldString(R"({"out":")" + JsonEscapeText(text) + "\"}", "out"), text);
}

}  // namespace
}  // namespace quarrow::host
