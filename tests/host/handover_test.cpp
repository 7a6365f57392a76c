/*
 * Exercises both ends of the handover message: EncodeHandover builds it, and a HandoverDecoder
 * takes it in pieces of any size. The decoder reports NeedMore until the last byte, then Complete,
 * and only then are text and folder compared here. A bad header moves it to Invalid instead.
 */
#include <gtest/gtest.h>

#include "host/handover.h"

namespace quarrow::host {
namespace {

using State = HandoverDecoder::State;

TEST(Handover, RoundTripsWhateverTheChunking) {
  for (const std::string& args : {std::string(), std::string("--gui \"a b\" 中文"), std::string(5000, 'x')}) {
    const std::string bytes = EncodeHandover(args);
    // Eight header bytes come first: a four-byte tag, then a four-byte size, low byte first. The
    // size counts the terminator, so empty arguments announce 1.
    ASSERT_EQ(bytes.size(), 8 + args.size() + 1);
    HandoverDecoder whole;
    EXPECT_EQ(whole.Feed(bytes), State::Complete);
    EXPECT_EQ(whole.text(), args);

    HandoverDecoder byByte;
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) ASSERT_EQ(byByte.Feed(bytes.substr(i, 1)), State::NeedMore);
    EXPECT_EQ(byByte.Feed(bytes.substr(bytes.size() - 1)), State::Complete);
    EXPECT_EQ(byByte.text(), args);
  }
}

TEST(Handover, EmptyArgumentsCarryTheTerminatorAlone) {
  const std::string bytes = EncodeHandover("");
  EXPECT_EQ(bytes, std::string("\x51\x56\x4b\x5a\x01\x00\x00\x00\x00", 9));
}

TEST(Handover, SenderFolderFollowsTheArgumentsAndIsOptional) {
  const std::string bytes = EncodeHandover("rel/file \"a b\"", "/home/u/work");
  HandoverDecoder decoder;
  EXPECT_EQ(decoder.Feed(bytes), State::Complete);
  EXPECT_EQ(decoder.text(), "rel/file \"a b\"");
  EXPECT_EQ(decoder.folder(), "/home/u/work");
  // Without a folder the message is byte for byte the plain one.
  EXPECT_EQ(EncodeHandover("x", ""), EncodeHandover("x"));
  HandoverDecoder plain;
  EXPECT_EQ(plain.Feed(EncodeHandover("x")), State::Complete);
  EXPECT_EQ(plain.folder(), "");
}

TEST(Handover, TextEndsAtTheFirstNul) {
  std::string bytes = EncodeHandover("abc");
  // Index 9 is the second text byte, after eight header bytes and "a". The announced size stays 4,
  // so the decoder still completes.
  bytes[9] = '\0';  // "a\0c\0"
  HandoverDecoder decoder;
  EXPECT_EQ(decoder.Feed(bytes), State::Complete);
  EXPECT_EQ(decoder.text(), "a");
}

TEST(Handover, ForeignOrOversizedMessagesAreRefused) {
  std::string wrongTag = EncodeHandover("x");
  wrongTag[0] = 'X';
  std::string empty = EncodeHandover("x");
  empty[4] = '\0';  // size 0: not even the terminator
  std::string huge = EncodeHandover("x");
  // Index 7 is the top byte of the size: 0x10 << 24 is 268435456. The refusal comes from the
  // header alone, without waiting for that much data.
  huge[7] = '\x10';  // 256 MiB announced
  for (const std::string& bytes : {wrongTag, empty, huge}) {
    HandoverDecoder decoder;
    EXPECT_EQ(decoder.Feed(bytes), State::Invalid);
    EXPECT_EQ(decoder.Feed(EncodeHandover("x")), State::Invalid) << "stays refused";
  }
}

}  // namespace
}  // namespace quarrow::host
