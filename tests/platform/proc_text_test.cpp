// Pure text rules of the /proc readers: names that mean "this process" and
// the lines of /proc/PID/maps.
#include <gtest/gtest.h>
#include <sys/sysmacros.h>

#include <string>

#include "platform/fs.h"
#include "platform/linux/maps_line.h"

namespace quarrow::platform {
namespace {

// Checks text functions on literal input: PathForChildCheck, which rewrites names of the calling
// process so that they still mean it when another process looks them up, and ParseMapLine with
// UnescapeMapPath, which take a mapping line apart. Pid 42 and the addresses are invented, so no
// live process is involved.
TEST(PathForChildCheck, NamesOfThisProcessPointAtItsPid) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {"/proc/self/fd/3", "/proc/42/fd/3"},
      {"/proc/self", "/proc/42"},
      {"/proc/thread-self/cwd", "/proc/42/cwd"},
      {"/dev/stdin", "/proc/42/fd/0"},
      {"/dev/stdout", "/proc/42/fd/1"},
      {"/dev/stderr/x", "/proc/42/fd/2/x"},
      {"/dev/fd/7", "/proc/42/fd/7"},
      {"/proc/selfish/x", "/proc/selfish/x"},  // only whole components
      {"/dev/stdin2", "/dev/stdin2"},
      {"/proc/17/fd/3", "/proc/17/fd/3"},
      {"relative/dev/stdin", "relative/dev/stdin"},
  };
  for (const auto& c : cases) EXPECT_EQ(PathForChildCheck(c.in, 42), c.out) << c.in;
}

TEST(MapLine, FieldsPathAndEscapes) {
  const std::string line =
      "7f00a000-7f00b000 r--p 00001000 fd:01 1234567                    /usr/lib/x86_64-linux-gnu/libc.so.6";
  // Reused for each parse, so values left from an earlier line would show: the anonymous line must
  // clear the path and inode set before it.
  detail::MapLine m;
  ASSERT_TRUE(detail::ParseMapLine(line.data(), line.data() + line.size(), m));
  EXPECT_EQ(m.start, 0x7f00a000u);
  EXPECT_EQ(m.end, 0x7f00b000u);
  // The device numbers are hexadecimal, fd being 253, while the inode after them is decimal.
  EXPECT_EQ(m.dev, makedev(0xfd, 0x01));
  EXPECT_EQ(m.ino, 1234567u);
  EXPECT_EQ(m.path, "/usr/lib/x86_64-linux-gnu/libc.so.6");
  EXPECT_FALSE(m.executable);
  const std::string code = "7f00b000-7f00c000 r-xp 00002000 fd:01 1234567 /usr/lib/libc.so.6";
  ASSERT_TRUE(detail::ParseMapLine(code.data(), code.data() + code.size(), m));
  EXPECT_TRUE(m.executable);

  const std::string anonymous = "7ffd0000-7ffd1000 rw-p 00000000 00:00 0 ";
  ASSERT_TRUE(detail::ParseMapLine(anonymous.data(), anonymous.data() + anonymous.size(), m));
  EXPECT_EQ(m.ino, 0u);
  EXPECT_TRUE(m.path.empty());

  // Ends after the permissions, with no offset, device or inode.
  const std::string broken = "7ffd0000-7ffd1000 rw-p";
  EXPECT_FALSE(detail::ParseMapLine(broken.data(), broken.data() + broken.size(), m));

  // The text holds a backslash and the octal digits 012, which is 10, a newline; a backslash
  // without such digits stays as it is.
  EXPECT_EQ(detail::UnescapeMapPath("/tmp/two\\012lines (deleted)"), "/tmp/two\nlines (deleted)");
  EXPECT_EQ(detail::UnescapeMapPath("/tmp/back\\slash"), "/tmp/back\\slash");
}

}  // namespace
}  // namespace quarrow::platform
