/*
 * Checks quoting against splitting: joined arguments must split back unchanged, and plain ones
 * must not gain quotes.
 */
#include <gtest/gtest.h>

#include "base/command_line_quote.h"
#include "base/command_line_split.h"

namespace quarrow {
namespace {

TEST(CommandLineQuote, SplittingTheJoinedTextGivesTheArgumentsBack) {
  // An empty list must join to text without arguments, while {""} must come back as one empty
  // argument. Backslashes before a quote or at the end are the hard cases.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--gui"},
      {""},
      {"", "", "x"},
      {"a b", "tab\there", "line\nbreak"},
      {"q\"uote", "\"", "\"\"", "end\""},
      {"C:\\dir\\", "trail\\\\", "back\\\"quote", "\\\\\"x"},
      {"/tmp/a b/中文", "--path=/x y", "-"},
      {"\xff\xfe bytes", "semi;colon", "'single'"},
  };
  for (const auto& args : cases) {
    const std::string joined = JoinCommandLineArguments(args);
    EXPECT_EQ(SplitCommandLineArguments(joined), args) << joined;
    // A running instance or a relaunch sees the same after a program name.
    std::vector<std::string> withProgram = SplitCommandLine("quarrow " + joined);
    // The first argument is split by its own rules, without backslash escapes, so a plain name
    // takes that place and is dropped.
    withProgram.erase(withProgram.begin());
    EXPECT_EQ(withProgram, args) << joined;
  }
}

TEST(CommandLineQuote, PlainArgumentsStayReadable) {
  EXPECT_EQ(JoinCommandLineArguments({"--gui", "/tmp/a.txt"}), "--gui /tmp/a.txt");
  EXPECT_EQ(QuoteCommandLineArgument("a b"), "\"a b\"");
  EXPECT_EQ(QuoteCommandLineArgument(""), "\"\"");
  EXPECT_EQ(QuoteCommandLineArgument("x\\y"), "x\\y");
}

}  // namespace
}  // namespace quarrow
