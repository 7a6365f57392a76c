/*
 * Feeds argument lists to the parser and checks the result it returns: a success flag with the
 * options read, or an error line with a flag for showing the usage text. Refused lists are
 * compared with the exact message, line end included. The accepted ones show defaults, repeated
 * options, letter case and the limits of numbers and paths.
 */
#include "cli/options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quarrow::cli {
namespace {

using Args = std::vector<std::string>;

TEST(ParseOptions, ErrorTable) {
  // Both ends are allowed: 499 and 120001 are refused here, while 500 and 120000 pass in
  // AcceptedValues. Signs, blanks, units and numbers too big for 64 bits get the same message.
  const std::string timeoutRange = "[错误] --timeout 范围 500-120000 毫秒\n";
  // Zero is refused, and so is 4294967296, one more than 32 bits can hold.
  const std::string badPid = "[错误] --kill-pid 需要有效的 PID\n";
  const struct {
    Args args;
    std::string error;
    // True in the rows with an unknown argument; a missing or bad value gives the error line
    // alone.
    bool usageAfter;
  } cases[] = {
      {{"--path"}, "[错误] --path 缺少参数\n", false},
      {{"-p", "/a", "-P"}, "[错误] --path 缺少参数\n", false},
      {{"--timeout"}, "[错误] --timeout 缺少参数\n", false},
      {{"--timeout", "499"}, timeoutRange, false},
      {{"--timeout", "120001"}, timeoutRange, false},
      {{"--timeout", "8s"}, timeoutRange, false},
      {{"--timeout", ""}, timeoutRange, false},
      {{"--timeout", "+600"}, timeoutRange, false},
      {{"--timeout", " 600"}, timeoutRange, false},
      {{"--timeout", "99999999999999999999"}, timeoutRange, false},
      {{"--kill-pid"}, "[错误] --kill-pid 缺少参数\n", false},
      {{"--kill-pid", "0"}, badPid, false},
      {{"--kill-pid", "-5"}, badPid, false},
      {{"--kill-pid", "4294967296"}, badPid, false},
      {{"--kill-pid", "12ab"}, badPid, false},
      {{"/gui"}, "[错误] 未知参数: /gui\n", true},
      {{"--bogus", "--help"}, "[错误] 未知参数: --bogus\n", true},  // stops before the help option
      {{"--path", "/a", "stray"}, "[错误] 未知参数: stray\n", true},
      {{"-x\n[错误] fake\x1b"}, "[错误] 未知参数: -x\\n[错误] fake\\x1b\n", true},  // cannot fake a line
  };
  for (const auto& c : cases) {
    const ParseResult r = ParseOptions(c.args);
    // The last argument labels a failure, so each row needs at least one: back() on an empty
    // vector is undefined.
    EXPECT_FALSE(r.ok) << c.args.back();
    EXPECT_EQ(r.error, c.error) << c.args.back();
    EXPECT_EQ(r.usageAfterError, c.usageAfter) << c.args.back();
  }
}

TEST(ParseOptions, AcceptedValues) {
  // A leading zero does not mean octal: "0500" is 500.
  for (const char* good : {"500", "0500", "120000"}) {
    const ParseResult r = ParseOptions({"--timeout", good});
    ASSERT_TRUE(r.ok) << good;
    EXPECT_EQ(r.options.timeoutMs, static_cast<uint32_t>(std::stoul(good)));
  }
  const ParseResult pid = ParseOptions({"--KILL-PID", "7", "--kill-pid", "4294967295", "--Yes"});
  ASSERT_TRUE(pid.ok);
  EXPECT_TRUE(pid.options.killRequested);
  EXPECT_EQ(pid.options.killPid, 4294967295u);  // the last value wins
  EXPECT_TRUE(pid.options.yes);

  // Here "--json" is the value of the second --path, so the json option stays off, and the later
  // timeout of 1000 replaces 900.
  const ParseResult all = ParseOptions({"-P", "/a", "--path", "--json", "--HANDLES", "--handles", "--timeout", "900",
                                        "--timeout", "1000", "-h"});
  ASSERT_TRUE(all.ok);
  EXPECT_EQ(all.options.paths, (Args{"/a", "--json"}));  // a value is taken whatever it looks like
  EXPECT_FALSE(all.options.json);
  EXPECT_TRUE(all.options.handles);
  EXPECT_EQ(all.options.timeoutMs, 1000u);
  EXPECT_TRUE(all.options.help);
  EXPECT_TRUE(ParseOptions({"/?"}).options.help);
  EXPECT_EQ(ParseOptions({}).options.timeoutMs, 8000u);
}

// --timeout given or not decides whether a wait has a limit at all.
TEST(ParseOptions, WaitAndEndingInSteps) {
  const Options defaults = ParseOptions({"--path", "/a", "--wait"}).options;
  EXPECT_TRUE(defaults.wait);
  // timeoutMs is 8000 by default, so the number alone could not tell an unset limit from one given
  // as 8000.
  EXPECT_FALSE(defaults.timeoutGiven);
  EXPECT_EQ(defaults.graceMs, 3000u);
  EXPECT_FALSE(defaults.force);

  const ParseResult r = ParseOptions({"--TIMEOUT", "500", "--End-Pid", "9", "--grace", "0", "--force", "--yes"});
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(r.options.timeoutGiven);
  EXPECT_TRUE(r.options.endRequested);
  EXPECT_EQ(r.options.endPid, 9u);
  // Zero is a valid grace time and must not be mistaken for an absent one, which would give 3000.
  EXPECT_EQ(r.options.graceMs, 0u);
  EXPECT_TRUE(r.options.force);
  // Ending a process in steps and killing it are separate requests with separate PIDs.
  EXPECT_FALSE(r.options.killRequested);
}

TEST(ParseOptions, SixtyFourPathsAtMost) {
  Args args;
  for (int i = 0; i < 64; ++i) args.insert(args.end(), {"--path", "/p" + std::to_string(i)});
  const ParseResult ok = ParseOptions(args);
  ASSERT_TRUE(ok.ok);
  EXPECT_EQ(ok.options.paths.size(), 64u);
  // Adds a 65th path to the list that was just accepted, so the count alone causes the refusal.
  args.insert(args.end(), {"--path", "/one-more"});
  const ParseResult over = ParseOptions(args);
  EXPECT_FALSE(over.ok);
  EXPECT_EQ(over.error, "[错误] 路径数量超过上限\n");
}

}  // namespace
}  // namespace quarrow::cli
