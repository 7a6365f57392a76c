/*
 * Pins down the text layer of the --ui replies: how strings, numbers and arrays become JSON, how a
 * finished reply is fitted to the caller's room, and how options are read back from an argument
 * list. The reply writers take a capacity in UTF-16 units and return the exit code, which follows
 * the ok flag even when the text is dropped or replaced. The argument helpers share one
 * convention: the first two arguments are the marker and the subcommand, so options are looked up
 * from index 2.
 */
#include "uiservice/json_out.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace quarrow::ui {
namespace {

TEST(ReplyText, EscapesControlCharactersOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {std::string("\t\n\r\"\\\x01\x1F"), "\\t\\n\\r\\\"\\\\\\u0001\\u001F"},
      {std::string("\b\f"), "\\u0008\\u000C"},
      {std::string("a\0b", 3), "a\\u0000b"},
      {"/tmp/中文 \x7F", "/tmp/中文 \x7F"},  // slash, Chinese and DEL pass unchanged
      {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},  // a surrogate pair in UTF-16
      {"bad\xFF\xC3", "bad\xFF\xC3"},            // stray bytes are kept
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(EscapeReplyText(c.in), c.out) << c.in;
}

// An empty optional and a null pointer both give a pair of quotes, so a reply field keeps its
// string type when there is no text.
TEST(ReplyText, QuoteTreatsMissingTextAsEmpty) {
  EXPECT_EQ(QuoteReplyText(std::optional<std::string>()), "\"\"");
  EXPECT_EQ(QuoteReplyText(static_cast<const char*>(nullptr)), "\"\"");
  EXPECT_EQ(QuoteReplyText(std::string("a\"b")), "\"a\\\"b\"");
}

TEST(ReplyText, NumbersAndArrays) {
  EXPECT_EQ(ReplyNumber(0), "0");
  EXPECT_EQ(ReplyNumber(-42), "-42");
  EXPECT_EQ(ReplyNumber(std::numeric_limits<int64_t>::min()), "-9223372036854775808");
  // Unsigned 32-bit values are widened without sign.
  EXPECT_EQ(ReplyNumber(std::numeric_limits<uint32_t>::max()), "4294967295");
  EXPECT_EQ(ReplyStringArray({}), "[]");
  EXPECT_EQ(ReplyStringArray({"a", "b\\c"}), "[\"a\",\"b\\\\c\"]");
}

// The old content of out is replaced, not appended to. An empty payload leaves no comma after the
// ok field.
TEST(WriteReply, BuildsObjectAndReportsOutcome) {
  std::string out = "old";
  EXPECT_EQ(WriteReply(out, 100, false, ""), 1);
  EXPECT_EQ(out, "{\"ok\":false}");
  EXPECT_EQ(WriteOkReply(out, 100, "\"a\":1"), 0);
  EXPECT_EQ(out, "{\"ok\":true,\"a\":1}");
}

TEST(WriteReply, AReplyThatDoesNotFitIsNotWritten) {
  // {"ok":true,"t":"中中😀"}: the Chinese characters are one unit each, the
  // emoji two; capacity counts one unit for a terminating NUL.
  const std::string payload = "\"t\":\"中中\xF0\x9F\x98\x80\"";
  const std::string full = "{\"ok\":true," + payload + "}";
  ASSERT_EQ(full.size(), 28u);  // 22 UTF-16 units
  // At 22 the text alone would fit, but with the terminating NUL it needs 23. The error reply for
  // oversized results cannot step in here either: its opening up to the message text already takes
  // 23 units.
  for (const std::size_t capacity : {1u, 2u, 17u, 21u, 22u}) {
    std::string out = "old";
    EXPECT_EQ(WriteOkReply(out, capacity, payload), 0) << "capacity " << capacity;
    EXPECT_EQ(out, "") << "capacity " << capacity << ": a cut reply would be no JSON";
  }
  for (const std::size_t capacity : {23u, 1000u}) {
    std::string out;
    EXPECT_EQ(WriteOkReply(out, capacity, payload), 0);
    EXPECT_EQ(out, full) << "capacity " << capacity;
  }
  // With no room at all the string is not even cleared, yet the exit code still reports the
  // failure.
  std::string untouched = "keep";
  EXPECT_EQ(WriteReply(untouched, 0, false, payload), 1);
  EXPECT_EQ(untouched, "keep");
}

// The text turns into an error while the exit code keeps the command's own outcome, so a caller
// may see 0 beside "ok":false.
TEST(WriteReply, AReplyTooLargeForTheRoomBecomesAnErrorReply) {
  const std::string payload = "\"rows\":\"" + std::string(5000, 'x') + "\"";
  for (const bool ok : {true, false}) {
    std::string out;
    EXPECT_EQ(WriteReply(out, 1000, ok, payload), ok ? 0 : 1);
    EXPECT_EQ(out, "{\"ok\":false,\"message\":\"结果过大，超出了回复上限，未能送出；请缩小查询范围后重试。\"}");
  }
}

TEST(Args, FindArgAndArgValue) {
  const ArgList args = {"--ui", "kill", "--PID", "--path", "x", "--pid"};
  // The search ignores letter case, so from index 2 it meets "--PID" first; from index 3 the next
  // match is the last argument, index 5.
  EXPECT_EQ(FindArg(args, "--pid", 2), 2);
  EXPECT_EQ(FindArg(args, "--pid", 3), 5);
  EXPECT_EQ(FindArg(args, "--nope", 0), -1);
  EXPECT_EQ(ArgValue(args, "--pid"), "--path");  // the next option name is the value
  EXPECT_EQ(ArgValue(args, "--path"), "x");
  EXPECT_EQ(ArgValue({"--ui", "kill", "--pid"}, "--pid"), "");  // last argument
  // Arguments 0 and 1 are never options.
  EXPECT_EQ(ArgValue({"--pid", "kill", "x"}, "--pid"), "");
}

// Leading white space and a sign are accepted, reading stops at the first non-digit and values
// beyond 32 bits stop at the nearest limit. The fallback -7 comes back only when no digit was
// read: "0x10" gives 0, since the "0" counts before the "x" ends it.
TEST(Args, ArgIntReadsLikeWcstol) {
  struct Case {
    const char* text;
    int32_t expected;
  };
  const Case cases[] = {
      {"", -7},
      {"  12abc", 12},
      {"\t\n+5", 5},
      {"-3", -3},
      {"abc", -7},
      {"-", -7},
      {"+ 1", -7},
      {"12345678901", 2147483647},
      {"-99999999999", -2147483647 - 1},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"0x10", 0},
      {"007", 7},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgInt(c.text, -7), c.expected) << '"' << c.text << '"';
}

// Stricter than ArgInt, since a misread number would name another process: the text must be digits
// from end to end and lie between 1 and 2147483647, otherwise the result is -1. Leading zeros are
// allowed.
TEST(Args, ArgPidTakesOnlyAWholeNumberInRange) {
  const struct {
    const char* text;
    int32_t expected;
  } cases[] = {
      {"12", 12},       {"007", 7},   {"2147483647", 2147483647},
      {"12x", -1},      {" 12", -1},  {"+12", -1},
      {"-12", -1},      {"0", -1},    {"2147483648", -1},
      {"99999999999", -1}, {"", -1},  {"1 2", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ArgPid(c.text), c.expected) << '"' << c.text << '"';
}

}  // namespace
}  // namespace quarrow::ui
