#include "host/served_reply.h"

#include <gtest/gtest.h>

#include <string>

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

TEST(ServedReply, EachTextIsHandedOverOnceAndTheOldestMakesRoom) {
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
