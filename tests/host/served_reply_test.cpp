/*
 * Checks the steps a big reply goes through on its way out: bad bytes are escaped, the size and
 * outer braces decide whether it is served by address, and the result message then carries the
 * address instead of the text. For replies that list owners, a start made of whole lines travels
 * in the message too. Most checks call plain functions on hand-built texts; only the last one
 * works with an object that keeps state, where order matters because each text can be fetched
 * once.
 */
#include "host/served_reply.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace quarrow::host {
namespace {

TEST(ServedReply, StrayBytesBecomeTheEscapesOfTheirSurrogates) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {R"({"a":"plain"})", R"({"a":"plain"})"},
      {"{\"a\":\"\xC3\xA9\xF0\x9D\x84\x9E\x7F\"}", "{\"a\":\"\xC3\xA9\xF0\x9D\x84\x9E\x7F\"}"},
      {"{\"a\":\"x\xFFy\"}", R"({"a":"x\udcffy"})"},
      // A sequence cut short, an overlong form and an encoded surrogate are
      // stray bytes one by one; a valid character after them stays.
      {"{\"a\":\"\xC3\"}", R"({"a":"\udcc3"})"},
      {"{\"a\":\"\xC0\xAF\xC3\xA9\"}", "{\"a\":\"\\udcc0\\udcaf\xC3\xA9\"}"},
      {"{\"a\":\"\xED\xA0\x80\"}", R"({"a":"\udced\udca0\udc80"})"},
  };
  for (const Case& c : cases) EXPECT_EQ(ServableReplyText(c.in), c.out) << c.in;
}

TEST(ServedReply, OnlyLargeJsonObjectsAreServed) {
  // The filler alone has the minimum size, so the one-brace texts fail for the missing brace and
  // not for their length. The inside is not parsed: a row of x between braces counts as an object.
  const std::string filler(kServedReplyMinBytes, 'x');
  EXPECT_TRUE(ServedByAddress("{" + filler + "}"));
  EXPECT_FALSE(ServedByAddress(R"({"ok":true})"));
  EXPECT_FALSE(ServedByAddress(filler + "}"));
  EXPECT_FALSE(ServedByAddress("{" + filler));
  EXPECT_FALSE(ServedByAddress(""));
}

TEST(ServedReply, MessageKeepsItsMembersAndAddsTheAddressLast) {
  detail::TaskResult result{.id = "h\"7", .out = "{\"big\":1}", .code = -2, .canceled = true};
  EXPECT_EQ(ServedResultMessageJson(result, "reply/3"),
            R"({"type":"result","id":"h\"7","code":-2,"out":"","canceled":true,"outUrl":"reply/3"})");
}

// A query reply as the --ui query command lays it out: one owner a line.
std::string OwnerLines(std::size_t count, std::size_t lineBytes = 20) {
  std::string text = "{\"ok\":true,\"owners\":[\n";
  for (std::size_t i = 0; i < count; ++i) {
    std::string line = "{\"pid\":" + std::to_string(i) + ",\"file\":\"";
    // Pads the line to lineBytes, counting the two closing characters: for owner 0 the prefix has
    // 17 bytes, so one f gives 20. The comparison keeps the unsigned subtraction from wrapping
    // once the prefix is already too long.
    line += std::string(lineBytes > line.size() + 2 ? lineBytes - line.size() - 2 : 0, 'f') + "\"}";
    text += line + (i + 1 < count ? ",\n" : "\n");
  }
  return text + "],\"ownerCount\":" + std::to_string(count) + "}";
}

// The index just past the line break that ends the given owner line (0 for
// the first line).
std::size_t AfterLine(std::string_view text, std::size_t line) {
  std::size_t at = 0;
  // Line n needs n + 1 breaks, because the reply's first line counts as 0. The line must exist: a
  // failed find gives npos, and adding 1 wraps to 0.
  for (std::size_t n = 0; n <= line; ++n) at = text.find('\n', at) + 1;
  return at;
}

TEST(ServedReply, TheStartCarriesTheFirstLineAndTheFirstWholeOwnerLines) {
  const std::string few = OwnerLines(3);
  const std::string many = OwnerLines(kReplyStartOwnerLines + 5);
  // Lines so long that only a few fit in the start's bytes.
  const std::size_t longLine = kReplyStartMaxBytes / 4;
  // Four of these lines already use up the byte limit before the first line and the separators are
  // added, so three fit.
  const std::string wide = OwnerLines(9, longLine);
  struct Case {
    const char* what;
    std::string reply;
    std::size_t end;
  };
  // An end of 0 means that there is no start to send.
  const Case cases[] = {
      {"every owner when fewer than the start holds", few, AfterLine(few, 3)},
      {"the first owners when there are more", many, AfterLine(many, kReplyStartOwnerLines)},
      {"as many whole lines as fit in the bytes", wide, AfterLine(wide, 3)},
      {"no owner line fits", OwnerLines(2, kReplyStartMaxBytes), 0},
      {"no owners", R"({"ok":true,"owners":[)" "\n" R"(],"ownerCount":0})", 0},
      {"no owners and no tail line", "{\"owners\":[\n", 0},
      {"one line", R"({"ok":true,"owners":[{"pid":1}]})", 0},
      {"first line without the owners", "{\"ok\":true,\n\"owners\":[\n{}\n]}", 0},
      {"an owner line cut off", "{\"owners\":[\n{\"pid\":1}", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ReplyStartEnd(c.reply), c.end) << c.what;
}

TEST(ServedReply, MessageCarriesTheStartBeforeTheAddress) {
  detail::TaskResult result{.id = "h1", .out = "", .code = 0};
  EXPECT_EQ(ServedResultMessageJson(result, "reply/4", "{\"owners\":[\n{\"file\":\"\xC3\xA9\"},\n"),
            R"({"type":"result","id":"h1","code":0,"out":"","outStart":"{\"owners\":[\n{\"file\":\")"
            "\xC3\xA9"
            R"(\"},\n","outUrl":"reply/4"})");
}

TEST(ServedReply, EachTextIsHandedOverOnceAndTheOldestMakesRoom) {
  // The second text is taken first, so the first is still held when the loop adds enough newer
  // texts to push it out.
  ServedReplies replies;
  const std::string first = replies.Keep("one");
  const std::string second = replies.Keep("two");
  EXPECT_NE(first, second);
  EXPECT_TRUE(first.starts_with(kServedReplyFolder));
  EXPECT_EQ(replies.Take(second), "two");
  EXPECT_EQ(replies.Take(second), std::nullopt);
  EXPECT_EQ(replies.Take("reply/none"), std::nullopt);

  for (std::size_t n = 0; n < kServedRepliesKept; ++n) replies.Keep("later");
  EXPECT_EQ(replies.Take(first), std::nullopt);
  const std::string last = replies.Keep("last");
  EXPECT_EQ(replies.Take(last), "last");
  replies.Clear();
}

}  // namespace
}  // namespace quarrow::host
