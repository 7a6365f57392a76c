/*
 * Tests how a media URL path becomes a folder key and a relative file path, and how that path is
 * joined to a folder and checked to lie within it. ParseMediaRequestPath expects token, key and
 * file path in that order, and reports any mismatch through its valid flag.
 */
#include "host/media_request.h"

#include <gtest/gtest.h>

#include <string>

namespace quarrow::host {
namespace {

constexpr const char* kToken = "0123456789abcdef0123456789abcdef";

// Builds a request path with the right token, so a case can vary the rest alone.
std::string Url(const std::string& rest) { return std::string("/") + kToken + "/" + rest; }

TEST(MediaRequestPath, SplitsKeyAndDecodesRelativePath) {
  const MediaRequestTarget t = ParseMediaRequestPath(Url("12/sub%20dir/%E4%B8%AD.mp4"), kToken);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.key, "12");
  EXPECT_EQ(t.relativePath, "sub dir/\xE4\xB8\xAD.mp4");  // U+4E2D
}

TEST(MediaRequestPath, QueryStaysPartOfTheFileName) {
  // A question mark is legal in a file name, so the path is not cut there.
  const MediaRequestTarget t = ParseMediaRequestPath(Url("1/a.mp4?x=1"), kToken);
  ASSERT_TRUE(t.valid);
  EXPECT_EQ(t.relativePath, "a.mp4?x=1");
}

TEST(MediaRequestPath, RejectsWhatMustBeAnswered404) {
  // Index 31 is the last of the 32 characters, so this token differs only at its very end and a
  // prefix comparison would miss it.
  const std::string wrongToken = std::string(kToken).replace(31, 1, "0");
  // The encoded cases show that the checks apply to the decoded text: "..%2Fetc/passwd" holds no
  // plain ".." segment until %2F becomes a slash.
  const struct {
    std::string path;
    const char* why;
  } cases[] = {
      {"/1/a.mp4", "no token"},
      {"/" + wrongToken + "/1/a.mp4", "wrong token"},
      {std::string("/") + kToken + "x/1/a.mp4", "token with extra text"},
      {Url("1"), "no slash after the key"},
      {Url("1/"), "empty relative path"},
      {Url("/a.mp4"), "empty key"},
      {Url("1/a/../b.mp4"), "dot-dot segment"},
      {Url("1/%2E%2E/b.mp4"), "encoded dot-dot segment"},
      {Url("1/a/%2e%2e"), "encoded dot-dot at the end"},
      {Url("1/..%2Fetc/passwd"), "dot-dot before an encoded slash"},
      {Url("1/c:x.mp4"), "colon"},
      {Url("1/a%3Ab.mp4"), "encoded colon"},
      {Url("1/a%00.mp4"), "NUL byte"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(ParseMediaRequestPath(c.path, kToken).valid) << c.why << ": " << c.path;
  }
}

TEST(MediaRequestPath, AcceptsNamesThatOnlyContainDots) {
  // A name is refused only when a whole segment equals "..", so dots inside longer names are fine.
  for (const char* rest : {"1/a..b.mp4", "1/.../x", "1/..a/b", "1/a/b..", "1/.hidden"}) {
    EXPECT_TRUE(ParseMediaRequestPath(Url(rest), kToken).valid) << rest;
  }
}

TEST(MediaRequestPath, PercentDecodingRules) {
  EXPECT_EQ(PercentDecode("%41%6a%4A"), "AjJ");
  EXPECT_EQ(PercentDecode("100%"), "100%");
  EXPECT_EQ(PercentDecode("%4"), "%4");
  // A percent sign without two hex digits after it stays as it is, and decoding goes on behind it.
  EXPECT_EQ(PercentDecode("%zz%4g"), "%zz%4g");
  // A plus sign is literal in a path; it means a space only in form data.
  EXPECT_EQ(PercentDecode("a+b"), "a+b");
  EXPECT_EQ(PercentDecode("%FF"), "\xFF");  // bytes that are no UTF-8 survive
}

TEST(MediaRequestPath, JoinAndContainment) {
  EXPECT_EQ(JoinMediaPath("/media", "a/b.mp4"), "/media/a/b.mp4");
  EXPECT_EQ(JoinMediaPath("/", "b.mp4"), "/b.mp4");

  EXPECT_TRUE(IsWithinFolder("/media/a/b", "/media/a"));
  EXPECT_TRUE(IsWithinFolder("/media/a", "/media/a"));
  EXPECT_TRUE(IsWithinFolder("/etc/passwd", "/"));
  // Containment goes by whole segments: "/media/ab" starts with "/media/a" as text but is a
  // sibling folder.
  EXPECT_FALSE(IsWithinFolder("/media/ab", "/media/a"));
  EXPECT_FALSE(IsWithinFolder("/media", "/media/a"));
  // An empty folder contains nothing, so a folder that could not be determined does not match
  // every path.
  EXPECT_FALSE(IsWithinFolder("/x", ""));
}

}  // namespace
}  // namespace quarrow::host
