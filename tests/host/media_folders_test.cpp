/*
 * Covers the table that gives shared folders short numeric keys, and the text-only path helpers.
 * The table maps both ways: KeyOf finds a folder's key, FolderOf the folder behind a key.
 */
#include "host/media_folders.h"

#include <gtest/gtest.h>

namespace quarrow::host {
namespace {

TEST(MediaFolders, KeysCountFromOneAndFoldersKeepTheirKey) {
  MediaFolderTable table;
  EXPECT_EQ(table.KeyOf("/videos"), "");
  EXPECT_EQ(table.Add("/videos"), "1");
  EXPECT_EQ(table.Add("/music"), "2");
  EXPECT_EQ(table.KeyOf("/videos"), "1");
  EXPECT_EQ(table.KeyOf("/Videos"), "");  // case-sensitive file names
  ASSERT_NE(table.FolderOf("2"), nullptr);
  EXPECT_EQ(*table.FolderOf("2"), "/music");
  EXPECT_EQ(table.FolderOf("3"), nullptr);
  EXPECT_EQ(table.FolderOf("01"), nullptr);  // keys match exactly

  table.Clear();
  EXPECT_EQ(table.FolderOf("1"), nullptr);
  // Clear drops the folders but not the counter, so an old key "1" cannot come to mean another
  // folder.
  EXPECT_EQ(table.Add("/videos"), "3");  // keys are never reused in a run
}

TEST(MediaFolders, PathSteps) {
  EXPECT_EQ(LexicalAbsolutePath("/home/u", "clips"), "/home/u/clips");
  EXPECT_EQ(LexicalAbsolutePath("/home/u", "./a//b/../c/"), "/home/u/a/c");
  // Steps above the root are discarded, so the result stays absolute.
  EXPECT_EQ(LexicalAbsolutePath("/home/u", "/x/../../y"), "/y");
  EXPECT_EQ(LexicalAbsolutePath("/", ".."), "/");
  // Only whole "." and ".." segments are special; other names with dots pass unchanged.
  EXPECT_EQ(LexicalAbsolutePath("/home/u", "a..b/..."), "/home/u/a..b/...");

  EXPECT_EQ(TrimTrailingSlashes("/videos///"), "/videos");
  EXPECT_EQ(TrimTrailingSlashes("/"), "/");
  EXPECT_EQ(TrimTrailingSlashes("//"), "/");

  EXPECT_EQ(ParentFolderOf("/videos/a.mp4"), "/videos");
  EXPECT_EQ(ParentFolderOf("/a.mp4"), "/");
}

}  // namespace
}  // namespace quarrow::host
