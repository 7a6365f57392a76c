#include <gtest/gtest.h>

#include <string>

#include "engine/path_lexical.h"
#include "engine/query_run.h"
#include "base/text_utf16.h"

namespace quarrow {
namespace {

TEST(NormalizePath, Rules) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/", "/"},
      {"//", "/"},
      {"/tmp/", "/tmp"},
      {"/tmp//a///b//", "/tmp/a/b"},
      {"relative/dir/", "relative/dir"},
      {"", ""},
      {"C:\\dir\\", "C:\\dir\\"},  // a backslash is an ordinary character here
  };
  for (const auto& c : cases) EXPECT_EQ(NormalizePath(c.in), c.out) << c.in;
  EXPECT_EQ(NormalizePath("/tmp", 2), "");
  EXPECT_EQ(NormalizePath("/abcdef", 4), "/ab");
}

TEST(TrimQueryInput, BlanksAndQuotePairs) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"  \t/tmp/a\r\n", "/tmp/a"},
      {" \"/tmp/with blank\" ", "/tmp/with blank"},
      {"\"/tmp/a", "\"/tmp/a"},   // a lone quote stays
      {"\"", "\""},               // one character is not a pair
      {"\"\"", ""},
      {"\" /tmp/a \"", " /tmp/a "},  // only the outer blanks are trimmed
  };
  for (const auto& c : cases) EXPECT_EQ(TrimQueryInput(c.in), c.out) << c.in;
}

TEST(JoinToDirectory, LeavesDotsAndLinksToTheKernel) {
  EXPECT_EQ(JoinToDirectory("/home/u", "docs/a.txt"), "/home/u/docs/a.txt");
  EXPECT_EQ(JoinToDirectory("/home/u", "/etc/./lnk/../hosts"), "/etc/./lnk/../hosts");
  EXPECT_EQ(JoinToDirectory("/home/u", "lnk/../f"), "/home/u/lnk/../f");
  EXPECT_EQ(JoinToDirectory("/", "C:"), "/C:");  // no drive letters on Linux
  EXPECT_EQ(JoinToDirectory("/a", "f/"), "/a/f/");  // the kernel decides what a trailing '/' means
}

}  // namespace
}  // namespace quarrow
