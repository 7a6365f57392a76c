#include "base/command_line_split.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrow {
namespace {

using Args = std::vector<std::string>;

TEST(SplitCommandLine, FollowsTheDocumentedRules) {
  struct Case {
    std::string text;
    Args expected;
  };
  const Case cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"--ui query --paths x", {"--ui", "query", "--paths", "x"}},
      {"a  \t b\t", {"a", "b"}},                        // runs of blanks; trailing blanks ignored
      {"  a b", {"", "a", "b"}},                         // leading blanks: empty first argument
      {"p \"a b\" c", {"p", "a b", "c"}},
      {"p a\"b c\"d e", {"p", "ab cd", "e"}},            // a quoted run inside an argument
      {"p \"\" x", {"p", "", "x"}},                      // an empty quoted argument
      {"p \"ab\\\"c\" \"\\\\\" d", {"p", "ab\"c", "\\", "d"}},
      {"p a\\\\\\b d\"e f\"g h", {"p", "a\\\\\\b", "de fg", "h"}},
      {"p a\\\\\\\"b c d", {"p", "a\\\"b", "c", "d"}},   // 3 backslashes + quote
      {"p a\\\\\\\\\"b c\" d e", {"p", "a\\\\b c", "d", "e"}},  // 4 backslashes + quote
      {"p \"C:\\dir\\\\\" next", {"p", "C:\\dir\\", "next"}},   // doubled trailing backslash
      {"p \"C:\\dir\\\" next", {"p", "C:\\dir\" next"}},       // unquoted trailing backslash
      {"p a\\b\\\\c", {"p", "a\\b\\\\c"}},               // backslashes not before a quote
      {"p \"a\"\"b\"", {"p", "a\"b"}},                   // "" inside quotes: literal, run ends
      {"p \"a\"\"b c\"", {"p", "a\"b", "c"}},
      {"p a\"b\"\" c d", {"p", "ab\"", "c", "d"}},
      {"p \"\"\"a\"\"\"", {"p", "\"a\""}},
      {"p \"open end", {"p", "open end"}},               // unterminated quote ends with the text
      {"p \"中文 路径\" é", {"p", "中文 路径", "é"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.expected) << c.text;
}

TEST(SplitCommandLine, FirstArgumentIsAProgramName) {
  struct Case {
    std::string text;
    Args expected;
  };
  const Case cases[] = {
      {"\"C:\\Program Files\\q.exe\" x", {"C:\\Program Files\\q.exe", "x"}},
      {"C:\\dir\\\"a b\" x", {"C:\\dir\\a b", "x"}},  // no backslash escaping in argument 0
      {"\"a\\\\\" b", {"a\\\\", "b"}},
      {"pre\"fix a\"post x", {"prefix apost", "x"}},
      {"\"--ui\" state", {"--ui", "state"}},
      {"\"unterminated name", {"unterminated name"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitCommandLine(c.text), c.expected) << c.text;
}

TEST(SplitCommandLine, TextEndsAtFirstNul) {
  EXPECT_EQ(SplitCommandLine(std::string("--ui state\0 extra", 17)), (Args{"--ui", "state"}));
}

TEST(SplitCommandLine, InvalidUtf8PassesThrough) {
  EXPECT_EQ(SplitCommandLine("p \"\xFF\xFE x\" \xC3"), (Args{"p", "\xFF\xFE x", "\xC3"}));
}

}  // namespace
}  // namespace quarrow
