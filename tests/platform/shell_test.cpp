/*
 * Checks the path helpers on plain strings: escaping a path into a file URI, making it absolute
 * against a given folder, and finding its parent.
 */
#include <gtest/gtest.h>

#include "platform/shell.h"

namespace quarrow::platform {
namespace {

TEST(ShellPaths, FileUriPercentEncodesEverythingButUnreservedBytes) {
  struct Case {
    std::string path;
    std::string uri;
  };
  // Escaping goes byte by byte and leaves slashes alone, so 中 becomes its three UTF-8 bytes, and
  // \xFF, not valid UTF-8, still becomes %FF.
  const Case cases[] = {
      {"/tmp/plain-file_1.txt~", "file:///tmp/plain-file_1.txt~"},
      {"/tmp/a b#c?d%e", "file:///tmp/a%20b%23c%3Fd%25e"},
      {"/tmp/$(touch x);'\"`", "file:///tmp/%24%28touch%20x%29%3B%27%22%60"},
      {"/tmp/中", "file:///tmp/%E4%B8%AD"},
      {"/tmp/\xFF\n", "file:///tmp/%FF%0A"},
  };
  for (const auto& c : cases) EXPECT_EQ(FileUriFromPath(c.path), c.uri) << c.path;
}

TEST(ShellPaths, AbsoluteAndParent) {
  EXPECT_EQ(AbsolutePath("/abs", "/cwd"), "/abs");
  EXPECT_EQ(AbsolutePath("-rf", "/cwd"), "/cwd/-rf");  // never starts with '-'
  EXPECT_EQ(AbsolutePath("x", "/"), "/x");
  EXPECT_EQ(ParentFolder("/a/b/c.txt"), "/a/b");
  // A trailing slash does not count as an empty last name.
  EXPECT_EQ(ParentFolder("/a/b/"), "/a");
  EXPECT_EQ(ParentFolder("/a"), "/");
  EXPECT_EQ(ParentFolder("/"), "/");
  EXPECT_EQ(ParentFolder("/a//b"), "/a");
}

}  // namespace
}  // namespace quarrow::platform
